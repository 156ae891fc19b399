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
class OwnerMobileFloatingIcon;
class OwnerSidebarBadgedItem;
class OwnerSidebarNavItem;
class QVBoxLayout;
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
    bool prefetched() const { return m_prefetched; }

    QWidget* sidebar() const { return m_sidebar; }
    QList<OwnerSidebarNavItem*> sidebarItems() const { return m_items; }
    OwnerSidebarBadgedItem* messagesItem() const { return m_messages; }
    OwnerSidebarBadgedItem* notificationsItem() const { return m_notifications; }
    OwnerSidebarNavItem* signOutItem() const { return m_signOut; }
    OwnerMobileBottomNav* bottomNav() const { return m_bottomNav; }
    OwnerMobileFloatingIcon* floatingNotifications() const { return m_fabNotifications; }
    OwnerMobileFloatingIcon* floatingMessages() const { return m_fabMessages; }
    // The denial pop-ups still open, oldest first.
    QList<LivePopup*> popups() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuildChrome();
    void relayout();
    void openNotifications();
    void openConversations();
    void prefetch();
    void onDenialEvent();

    ProviderContainer& m_container;
    TabShell& m_shell;
    QWidget* m_sidebar;
    QVBoxLayout* m_sideItems;
    QList<OwnerSidebarNavItem*> m_items;
    OwnerSidebarBadgedItem* m_messages = nullptr;
    OwnerSidebarBadgedItem* m_notifications = nullptr;
    OwnerSidebarNavItem* m_signOut = nullptr;
    OwnerMobileBottomNav* m_bottomNav = nullptr;
    OwnerMobileFloatingIcon* m_fabNotifications = nullptr;
    OwnerMobileFloatingIcon* m_fabMessages = nullptr;
    std::shared_ptr<TimerSource> m_timers;
    std::vector<std::unique_ptr<ArmedTimer>> m_closers;
    QList<QPointer<LivePopup>> m_popups;
    qint64 m_unreadNotifications = 0;
    qint64 m_unreadMessages = 0;
    bool m_firstFrameDone = false;
    bool m_prefetched = false;
};
