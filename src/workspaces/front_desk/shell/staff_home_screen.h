#pragma once

#include "features/live/role_home_screen.h"

class StaffLiveAlerts;
class TabShell;
class MobileBottomNav;
class ShellFloatingButton;

// The staff's unread counters, by the same names as the other roles' (one entry each).
extern const AsyncProvider<qint64> staffUnreadNotificationsProvider;
extern const AsyncProvider<qint64> staffUnreadMessagesProvider;

// The front desk's shell: a sidebar above 1024, else the floating bottom bar and two floating
// buttons; branches stay alive side by side; the live pop-ups and the phone poll.
class StaffHomeScreen : public RoleHomeScreen {
    Q_OBJECT
public:
    StaffHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
    ~StaffHomeScreen() override;

    MobileBottomNav* bottomNav() const { return m_bottomNav; }
    StaffLiveAlerts* alerts() const { return m_alerts; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuildBottomNav();
    void relayout();

    MobileBottomNav* m_bottomNav = nullptr;
    StaffLiveAlerts* m_alerts;
    bool m_firstFrameDone = false;
};
