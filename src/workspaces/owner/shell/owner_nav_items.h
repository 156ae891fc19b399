#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

// The owner shell's branches, in order: path, label, icon-set glyph (none for Strutture).
struct OwnerBranch {
    QString path;
    QString label;
    QString glyph;
};
const QList<OwnerBranch>& ownerBranches();

// Paints an owner shell icon: the icon-set glyph when it has one, else the shell's own drawing
// of the name ("place", "logout").
void paintOwnerShellIcon(QPainter& p, const QRectF& box, const QString& glyph, const QColor& colour);

// An item of the bottom bar: icon at 28 over the label; 9 pt and 56 wide under 380.
class OwnerNavItem : public QWidget {
    Q_OBJECT
public:
    OwnerNavItem(const QString& glyph, const QString& label, bool selected, std::function<void()> onTap,
                 QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    bool isCompact() const;
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_glyph;
    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
};

// The floating frosted bar of the narrow layout, 72 high, the five branches spread evenly.
class OwnerMobileBottomNav : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 72;
    OwnerMobileBottomNav(int currentIndex, std::function<void(int)> onTap, QWidget* parent = nullptr);
    QList<OwnerNavItem*> items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<OwnerNavItem*> m_items;
};
