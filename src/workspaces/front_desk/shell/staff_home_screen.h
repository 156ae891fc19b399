#pragma once

#include "core/platform/provider_decl.h"

#include <QPointer>
#include <QWidget>

class StaffLiveAlerts;
class TabShell;
class MobileBottomNav;
class ShellFloatingButton;
class SidebarItem;
class SidebarShell;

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

    SidebarShell* sidebar() const { return m_sidebar; }
    QList<SidebarItem*> sidebarItems() const;
    SidebarItem* messagesItem() const;
    SidebarItem* notificationsItem() const;
    SidebarItem* signOutItem() const;
    MobileBottomNav* bottomNav() const { return m_bottomNav; }
    ShellFloatingButton* floatingNotifications() const { return m_fabNotifications; }
    ShellFloatingButton* floatingMessages() const { return m_fabMessages; }
    StaffLiveAlerts* alerts() const { return m_alerts; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuildBottomNav();
    void relayout();

    ProviderContainer& m_container;
    TabShell& m_shell;
    SidebarShell* m_sidebar;
    MobileBottomNav* m_bottomNav = nullptr;
    ShellFloatingButton* m_fabNotifications;
    ShellFloatingButton* m_fabMessages;
    StaffLiveAlerts* m_alerts;
    bool m_firstFrameDone = false;
};
