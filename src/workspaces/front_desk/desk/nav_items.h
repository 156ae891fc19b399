#pragma once

#include "workspaces/front_desk/desk/desk_glyphs.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;

// The tabs of the staff shell: label, sidebar glyph and bottom-bar icon name.
struct StaffTab {
    QString label;
    DeskGlyph glyph;
    QString iconName;
};
const QList<StaffTab>& staffTabs();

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
