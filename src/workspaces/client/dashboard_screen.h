#pragma once

#include "core/models/client_profile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class ProviderContainer;
class PullRefreshArea;
class QStackedWidget;
class QVBoxLayout;

// The client's first page: his streak, gym invitations, today's workout, progress photo and
// meals, trainer and leaderboard cards, in one scrolling column; a welcome once after his
// onboarding ("welcome_seen").
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit DashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // Invalidates the client data and both unread counts (the pull to refresh).
    void refresh();
    QWidget* cards() const { return m_cards; }
    PullRefreshArea* refreshArea() const { return m_scroll; }

private:
    void showProfile(const ClientProfile& profile);
    void showFailure(const QString& message);
    void checkWelcome(const ClientProfile& profile);

    ProviderContainer& m_container;
    QStackedWidget* m_states;
    PullRefreshArea* m_scroll;
    QPointer<QWidget> m_cards;
    QWidget* m_failure;
    bool m_welcomeChecked = false;
};

// The welcome dialog's card (its three steps from the profile); closing is the caller's.
QWidget* makeWelcomeCard(const ClientProfile& profile, std::function<void()> onStart);
