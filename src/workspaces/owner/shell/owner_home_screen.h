#pragma once

#include "features/live/role_home_screen.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class ArmedTimer;
class LivePopup;
class OwnerMobileBottomNav;
class ShellFloatingButton;
class TabShell;
class TimerSource;

// The owner's unread counters, by the same names as the other roles' (one entry each).
extern const AsyncProvider<qint64> ownerUnreadNotificationsProvider;
extern const AsyncProvider<qint64> ownerUnreadMessagesProvider;
// Timers of the shell's pop-ups (tests put a manual source in).
extern const Provider<TimerSource> ownerShellTimersProvider;

// The owner's shell: five branches kept alive side by side; a sidebar above 1024, else the
// floating bottom bar and two floating buttons; the unread badges, the back rule, the
// prefetch after the first frame and the access-denied pop-up.
class OwnerHomeScreen : public RoleHomeScreen {
    Q_OBJECT
public:
    static constexpr int kDenialPopupMs = 6000;

    OwnerHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
    ~OwnerHomeScreen() override;

    // Closes the pages pushed on the branch on screen, then shows branch (its first page when
    // it is the one on screen).
    void goTo(int branch) override;
    // How much of the bottom the floating bar covers: its height and margin while narrow.
    int bottomCover() const;
    bool prefetched() const { return m_prefetched; }

    OwnerMobileBottomNav* bottomNav() const { return m_bottomNav; }
    // The denial pop-ups still open, oldest first.
    QList<LivePopup*> popups() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuildBottomNav();
    void relayout();
    void prefetch();
    void onDenialEvent();

    OwnerMobileBottomNav* m_bottomNav = nullptr;
    std::shared_ptr<TimerSource> m_timers;
    std::vector<std::unique_ptr<ArmedTimer>> m_closers;
    QList<QPointer<LivePopup>> m_popups;
    bool m_firstFrameDone = false;
    bool m_prefetched = false;
};

// The community's pills and lists keep clear of the owner's floating bar.
void installOwnerCommunityInset(ProviderContainer& container);
