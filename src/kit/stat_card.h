#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class GlassCard;
class IconsaxIcon;
class QLabel;

// A statistic tile: icon, value in the accent colour and a caption, on a base glass card.
// Highlighted, a thin frame in the accent colour surrounds it.
class StatCard : public QWidget {
    Q_OBJECT
public:
    explicit StatCard(QWidget* parent = nullptr);
    StatCard(const QString& label, const QString& value, const QString& iconName,
             std::optional<QColor> accent = std::nullopt, bool highlighted = false,
             QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const;
    void setValue(const QString& value);
    QString value() const;
    void setIconName(const QString& name);
    // No accent means the primary colour.
    void setAccentColor(std::optional<QColor> accent);
    QColor accentColor() const { return m_accent.value_or(defaultAccent()); }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

    static QColor defaultAccent();
    QColor frameColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GlassCard* m_card = nullptr;
    IconsaxIcon* m_icon = nullptr;
    QLabel* m_value = nullptr;
    QLabel* m_label = nullptr;
    std::optional<QColor> m_accent;
    bool m_highlighted = false;
};
