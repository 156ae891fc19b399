#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The small pieces the membership screens and the purchase dialogs share.
namespace checkoutui {

// A flat button of coloured text (bold when asked), full width when asked.
QPushButton* textButton(const QString& text, const QColor& color, bool bold = false,
                        QWidget* parent = nullptr);
// A rounded button outlined in a colour.
QPushButton* outlinedButton(const QString& text, const QColor& color, QWidget* parent = nullptr);
// "LABEL" in small grey capitals over a section.
QLabel* sectionHeader(const QString& title, QWidget* parent = nullptr);
// A row "label: value", the value in its colour.
QLabel* valueRow(const QString& labelText, const QString& value, const QColor& valueColor,
                 QWidget* parent = nullptr);

} // namespace checkoutui

// A rounded card on the surface colour, bordered in its accent (no border when none); with a
// tap action the whole card is clickable.
class AccentCard : public QFrame {
    Q_OBJECT
public:
    explicit AccentCard(const QColor& accent, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }
    QColor accent() const { return m_accent; }
    void setAccent(const QColor& accent);
    void setBorderless(bool borderless);
    void setTapEnabled(bool enabled);
    bool isTapEnabled() const { return m_tapEnabled; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(class QMouseEvent* event) override;

private:
    QVBoxLayout* m_column;
    QColor m_accent;
    bool m_borderless = false;
    bool m_tapEnabled = false;
};
