#pragma once

#include "core/platform/provider_container.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;
struct CoopAcceptedEvent;
struct CoopDeclinedEvent;
struct CoopInviteFailedEvent;

// The co-op invitation: the friends with "Invita", then the wait for the friend's answer.
class CoopModalContent : public QWidget {
    Q_OBJECT
public:
    CoopModalContent(ProviderContainer& ref, QWidget* caller, QWidget* parent = nullptr);
    // Set while an invitation waits for its answer: closing the modal then gives it up.
    std::shared_ptr<bool> pendingInvite() const { return m_pending; }

    bool isLoading() const { return m_loading; }
    bool isWaiting() const { return m_waiting; }
    std::optional<QString> invitedId() const { return m_invitedId; }
    const QJsonArray& friends() const { return m_friends; }

    void inviteFriend(int index);
    void cancelInvite();

private:
    QCoro::Task<> loadFriends();
    void onAccepted(const CoopAcceptedEvent& event);
    void onDeclined(const CoopDeclinedEvent& event);
    void onFailed(const CoopInviteFailedEvent& event);
    void backToList();
    void rebuild();

    ProviderContainer& m_ref;
    QPointer<QWidget> m_caller;
    QJsonArray m_friends;
    bool m_loading = true;
    bool m_waiting = false;
    std::shared_ptr<bool> m_pending = std::make_shared<bool>(false);
    std::optional<QString> m_invitedId;
    QWidget* m_view = nullptr;
    QVBoxLayout* m_viewLayout = nullptr;
};

// Opens the co-op invitation over context; ends when it closes.
QCoro::Task<> showCoopModal(QWidget* context, ProviderContainer& ref);
