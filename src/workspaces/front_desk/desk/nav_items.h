#pragma once

#include "workspaces/front_desk/desk/desk_glyphs.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;

// The count badge's text: none for 0 or less, the number up to 99, "99" from 100 on.
std::optional<QString> staffBadgeText(int count);

// The tabs of the staff shell: label, sidebar glyph and bottom-bar icon name.
struct StaffTab {
    QString label;
    DeskGlyph glyph;
    QString iconName;
};
const QList<StaffTab>& staffTabs();

// A sidebar entry: icon and label; selected, hovered and plain looks.
class SidebarNavItem : public QWidget {
    Q_OBJECT
public:
    SidebarNavItem(DeskGlyph glyph, const QString& label, bool selected,
                   std::optional<QColor> colour, std::function<void()> onTap,
                   QWidget* parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Where the icon sits (the badge goes over it).
    QRectF iconRect() const;
    QColor itemColour() const;

private:
    DeskGlyph m_glyph;
    QString m_label;
    bool m_selected;
    std::optional<QColor> m_colour;
    std::function<void()> m_onTap;
    bool m_hover = false;
};

// A sidebar entry that is never selected, with a count badge over its icon.
class StaffSidebarBadgedItem : public SidebarNavItem {
    Q_OBJECT
public:
    StaffSidebarBadgedItem(DeskGlyph glyph, const QString& label, int count,
                           std::function<void()> onTap, QWidget* parent = nullptr);
    std::optional<QString> badge() const { return staffBadgeText(m_count); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
};

// A small round translucent button with an icon and the count badge over its top right corner.
class StaffMobileFloatingIcon : public QWidget {
    Q_OBJECT
public:
    StaffMobileFloatingIcon(const QString& iconName, int count, std::function<void()> onTap,
                            QWidget* parent = nullptr);
    std::optional<QString> badge() const { return staffBadgeText(m_count); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_icon;
    int m_count;
    std::function<void()> m_onTap;
};

// An item of the bottom bar; compact (label 9, width 56) in a window narrower than 380.
class NavItem : public QWidget {
    Q_OBJECT
public:
    using IconBuilder = std::function<void(QPainter&, const QRectF&, const QColor&)>;
    NavItem(IconBuilder icon, const QString& label, bool selected, std::function<void()> onTap,
            QWidget* parent = nullptr);
    bool isCompact() const;
    // 56 compact, 64 otherwise; the widget widens only where its label needs more.
    int itemWidth() const { return isCompact() ? 56 : 64; }
    bool isSelected() const { return m_selected; }
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    IconBuilder m_icon;
    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
};

// The floating frosted bottom bar of the phone layout.
class MobileBottomNav : public QWidget {
    Q_OBJECT
public:
    MobileBottomNav(int currentIndex, std::function<void(int)> onTap, QWidget* parent = nullptr);
    QList<NavItem*> items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<NavItem*> m_items;
};

// The shell's back button: a back press that popped a route does nothing more; off the first
// tab it goes to tab 0; on it asks "Chiudi app?" and "Sì" asks the lifecycle layer to quit.
void handleStaffBack(QWidget* context, ProviderContainer& ref, int currentIndex, bool poppedRoute,
                     const std::function<void(int)>& goToTab);
