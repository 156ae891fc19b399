#pragma once

#include "workspaces/client/app_bottom_nav.h"

#include <QPointer>
#include <QWidget>

class ProviderContainer;
class RealtimeChannel;
class TabShell;
struct CoopInviteEvent;

// The client's gem count and the buttons of the access code (narrow windows only), the
// notifications and the messages with their unread badges.
class HomeTopBar : public QWidget {
    Q_OBJECT
public:
    HomeTopBar(ProviderContainer& container, QWidget* parent = nullptr);

    // Shown on the dashboard, the diet and (unless a profile is open over it) the community.
    void setPage(int page);
    // The access code's key shows only in windows up to 1024 wide.
    void setNarrow(bool narrow);
    static QString badgeText(qint64 count); // "" for none, "99" above 99

private:
    void refreshVisibility();

    ProviderContainer& m_container;
    int m_page = 0;
};

// The client's home shell: the page of the current tab under the top bar, and in windows up to
// 1024 wide the floating bottom bar with the four tabs and the quick actions over it. While it
// shows it answers co-op invitations, keeps the badges' realtime channels open and opens what
// an opened push left for it.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    HomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
    ~HomeScreen() override;

    // Made the first time the window is 1024 wide or less; nullptr before.
    AppBottomNav* bottomNav() const { return m_bottomNav; }
    HomeTopBar* topBar() const { return m_topBar; }
    // What a quick action (or the community tab's button) asks for.
    void onFabAction(const QString& actionKey);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitToWindow();
    void subscribeRealtime();
    void onPendingChatChanged();
    void onPendingAppointments();
    void onPendingFriends();
    void onPendingNotifications();
    void openChat(const QString& conversationId);
    void showCoopInviteDialog(const CoopInviteEvent& invite);

    ProviderContainer& m_container;
    TabShell& m_shell;
    HomeTopBar* m_topBar;
    AppBottomNav* m_bottomNav;
    QPointer<RealtimeChannel> m_notificationsChannel;
    QPointer<RealtimeChannel> m_messagesChannel;
};
