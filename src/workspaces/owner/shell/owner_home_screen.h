#pragma once

#include "core/platform/provider_decl.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class ArmedTimer;
class LivePopup;
class OwnerMobileBottomNav;
class ShellFloatingButton;
class SidebarItem;
class SidebarShell;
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
class OwnerHomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDenialPopupMs = 6000;

    OwnerHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
    ~OwnerHomeScreen() override;

    // Closes the pages pushed on the branch on screen, then shows branch (its first page when
    // it is the one on screen).
    void goTo(int branch);
    // Off the first branch: the first at its first page; on it: "Chiudi app?".
    void handleBack();
    void signOut();
    bool isWide() const;
    // How much of the bottom the floating bar covers: its height and margin while narrow.
    int bottomCover() const;
    bool prefetched() const { return m_prefetched; }

    SidebarShell* sidebar() const { return m_sidebar; }
    QList<SidebarItem*> sidebarItems() const;
    SidebarItem* messagesItem() const;
    SidebarItem* notificationsItem() const;
    SidebarItem* signOutItem() const;
    OwnerMobileBottomNav* bottomNav() const { return m_bottomNav; }
    ShellFloatingButton* floatingNotifications() const { return m_fabNotifications; }
    ShellFloatingButton* floatingMessages() const { return m_fabMessages; }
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

    ProviderContainer& m_container;
    TabShell& m_shell;
    SidebarShell* m_sidebar;
    OwnerMobileBottomNav* m_bottomNav = nullptr;
    ShellFloatingButton* m_fabNotifications;
    ShellFloatingButton* m_fabMessages;
    std::shared_ptr<TimerSource> m_timers;
    std::vector<std::unique_ptr<ArmedTimer>> m_closers;
    QList<QPointer<LivePopup>> m_popups;
    bool m_firstFrameDone = false;
    bool m_prefetched = false;
};

// The community's pills and lists keep clear of the owner's floating bar.
void installOwnerCommunityInset(ProviderContainer& container);
