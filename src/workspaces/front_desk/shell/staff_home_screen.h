#pragma once

#include "core/platform/provider_decl.h"

#include <QPointer>
#include <QWidget>

class StaffLiveAlerts;
class TabShell;
class MobileBottomNav;
class StaffMobileFloatingIcon;
class SidebarNavItem;
class StaffSidebarBadgedItem;

// The staff's unread counters, by the same names as the other roles' (one entry each).
extern const AsyncProvider<qint64> staffUnreadNotificationsProvider;
extern const AsyncProvider<qint64> staffUnreadMessagesProvider;

// The front desk's shell: a sidebar above 1024, else the floating bottom bar and two floating
// buttons; branches stay alive side by side; the live pop-ups and the phone poll.
class StaffHomeScreen : public QWidget {
    Q_OBJECT
public:
    StaffHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
    ~StaffHomeScreen() override;

    // The branch on screen goes back to its first page; another shows where it was left.
    void goTo(int branch);
    void signOut();
    bool isWide() const;

    QWidget* sidebar() const { return m_sidebar; }
    QList<SidebarNavItem*> sidebarItems() const { return m_items; }
    StaffSidebarBadgedItem* messagesItem() const { return m_messages; }
    StaffSidebarBadgedItem* notificationsItem() const { return m_notifications; }
    SidebarNavItem* signOutItem() const { return m_signOut; }
    MobileBottomNav* bottomNav() const { return m_bottomNav; }
    StaffMobileFloatingIcon* floatingNotifications() const { return m_fabNotifications; }
    StaffMobileFloatingIcon* floatingMessages() const { return m_fabMessages; }
    StaffLiveAlerts* alerts() const { return m_alerts; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuildChrome();
    void relayout();
    void openNotifications();
    void openConversations();

    ProviderContainer& m_container;
    TabShell& m_shell;
    QWidget* m_sidebar;
    class QVBoxLayout* m_sideItems;
    QList<SidebarNavItem*> m_items;
    StaffSidebarBadgedItem* m_messages = nullptr;
    StaffSidebarBadgedItem* m_notifications = nullptr;
    SidebarNavItem* m_signOut = nullptr;
    MobileBottomNav* m_bottomNav = nullptr;
    StaffMobileFloatingIcon* m_fabNotifications = nullptr;
    StaffMobileFloatingIcon* m_fabMessages = nullptr;
    StaffLiveAlerts* m_alerts;
    qint64 m_unreadNotifications = 0;
    qint64 m_unreadMessages = 0;
    bool m_firstFrameDone = false;
};
