// The actions of a public profile: follow, friendship, message, safety and report.
#include "features/profiles/user_profile_screen.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/chat_page.h"
#include "features/chat/client_messaging_ops.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/profiles/profile_safety.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"

using profilesafety::detailOr;

namespace {

// The follow state and follower count as they were, to put back exactly.
struct FollowSnapshot {
    // Kept as raw JSON values, not bool and integer, so that a key that was absent stays undefined
    // and can be told from false or 0.
    QJsonValue following;
    QJsonValue count;
};

} // namespace

// Shows the new state at once, then sends it, and puts the old one back if the request fails.
// following is the state before the tap, so the request carries its opposite.
QCoro::Task<> UserProfileScreen::toggleFollow(bool following)
{
    // A second tap during the request is dropped without a signal; otherwise its snapshot would
    // hold the unconfirmed values of the first.
    if (m_followBusy || !m_profile)
        co_return;
    m_followBusy = true;
    const FollowSnapshot before{m_profile->value(QStringLiteral("is_following")),
                                m_profile->value(QStringLiteral("follower_count"))};
    QJsonObject changed = *m_profile;
    const qint64 count = changed.value(QStringLiteral("follower_count")).toInteger();
    changed.insert(QStringLiteral("is_following"), !following);
    // With 12 followers, unfollowing shows 11 and following shows 13. The floor matters when the
    // count is 0 or missing: unfollowing then shows 0, not -1.
    changed.insert(QStringLiteral("follower_count"), std::max<qint64>(0, count + (following ? -1 : 1)));
    m_profile = changed;
    render();
    // The screen can be destroyed while the coroutine waits. The QPointer then turns null, so
    // after each co_await members are reached only through self, once it has been checked.
    QPointer<UserProfileScreen> self = this;
    auto ops = m_ref.read(clientCommunityOpsProvider);
    const QString id = m_userId;
    // Failure comes back as false here, so it is handled by the undo below and not in a catch as
    // in the other actions.
    const bool sent = co_await profilesafety::sendFollow(*ops, id, !following);
    const bool failed = !sent;
    if (!self)
        co_return;
    if (failed && self->m_profile) {
        // The undo starts from the profile as it is now, not from a full old copy: a load() that
        // ended during the wait keeps its other fields, and only these two keys go back.
        QJsonObject undone = *self->m_profile;
        for (const auto& [key, value] : {std::pair{QStringLiteral("is_following"), before.following},
                                         std::pair{QStringLiteral("follower_count"), before.count}}) {
            // Undefined means the key was not there before, so it is taken out again.
            if (value.isUndefined())
                undone.remove(key);
            else
                undone.insert(key, value);
        }
        self->m_profile = undone;
        self->snackError(QStringLiteral("Operazione non riuscita"));
    }
    // The flag falls before render(), so that the redraw already sees the action as over. The
    // signal follows on success and failure alike.
    self->m_followBusy = false;
    self->render();
    Q_EMIT self->actionFinished(QStringLiteral("follow"));
}

// The common course of the friend actions: busy, request, fresh profile, free again, signal with
// the given tag. The parameters are taken by value because the coroutine still reads them after it
// has been suspended. It does not test m_friendBusy itself; the callers must do so first.
QCoro::Task<> UserProfileScreen::friendshipStep(QString tag, std::function<QCoro::Task<>()> request,
                                                QString fallback)
{
    m_friendBusy = true;
    render();
    QPointer<UserProfileScreen> self = this;
    try {
        co_await request();
        // The new friendship state comes from the reload, not from a local change. As load() is
        // inside the try, an exception from it is shown like one from the request.
        if (self)
            co_await self->load();
    } catch (const std::exception& e) {
        if (self)
            self->snackError(detailOr(e, fallback));
    }
    // Checked again, since the screen may also have gone during load().
    if (!self)
        co_return;
    self->m_friendBusy = false;
    self->render();
    Q_EMIT self->actionFinished(tag);
}

QCoro::Task<> UserProfileScreen::addFriend()
{
    if (m_friendBusy)
        co_return;
    auto ops = m_ref.read(clientCommunityOpsProvider);
    const QString id = m_userId;
    // The lambda is itself a coroutine and reads ops and id from its closure, not from its own
    // frame, so the closure must live until it ends. friendshipStep ensures that by holding its
    // copy of the function while it awaits it.
    std::function<QCoro::Task<>()> send = [ops, id]() -> QCoro::Task<> { co_await ops->sendFriendRequest(id); };
    co_await friendshipStep(QStringLiteral("friend_request"), send, QStringLiteral("Impossibile inviare la richiesta"));
}

// The pending request's id; without one the profile is only read again.
std::optional<qint64> UserProfileScreen::pendingRequestId() const
{
    // Only a JSON number counts: 17 gives 17, while the string "17", a null or a profile not yet
    // loaded gives nullopt.
    const QJsonValue v = m_profile ? m_profile->value(QStringLiteral("friendship_request_id")) : QJsonValue();
    return v.isDouble() ? std::optional<qint64>(v.toInteger()) : std::nullopt;
}

QCoro::Task<> UserProfileScreen::acceptFriendRequest()
{
    if (m_friendBusy || !m_profile)
        co_return;
    QPointer<UserProfileScreen> self = this;
    const std::optional<qint64> requestId = pendingRequestId();
    // With no id there is nothing to answer, so the profile is read again, which may bring the
    // current state. The same tag is signalled as after a real request.
    if (!requestId) {
        co_await load();
        if (self)
            Q_EMIT self->actionFinished(QStringLiteral("friend_accept"));
        co_return;
    }
    auto ops = m_ref.read(clientCommunityOpsProvider);
    const qint64 rid = *requestId;
    std::function<QCoro::Task<>()> accept = [ops, rid]() -> QCoro::Task<> {
        co_await ops->respondToFriendRequest(rid, true);
    };
    co_await friendshipStep(QStringLiteral("friend_accept"), accept, QStringLiteral("Impossibile accettare la richiesta"));
}

QCoro::Task<> UserProfileScreen::cancelFriendRequest()
{
    if (m_friendBusy || !m_profile)
        co_return;
    QPointer<UserProfileScreen> self = this;
    const std::optional<qint64> requestId = pendingRequestId();
    if (!requestId) {
        co_await load();
        if (self)
            Q_EMIT self->actionFinished(QStringLiteral("friend_cancel"));
        co_return;
    }
    // The question comes only once an id is known, so the user is never asked to confirm a request
    // that could not be sent.
    ConfirmRequest ask;
    ask.title = QStringLiteral("Annullare la richiesta?");
    ask.message = QStringLiteral("Annullerai la tua richiesta di amicizia.");
    ask.confirmText = QStringLiteral("Annulla richiesta");
    ask.cancelText = QStringLiteral("Indietro");
    ask.destructive = true;
    const bool yes = co_await confirm(this, ask);
    if (!self)
        co_return;
    // The busy flag is tested a second time because another friend action may have started while
    // the dialog was open. Declining also signals the end.
    if (!yes || self->m_friendBusy) {
        Q_EMIT self->actionFinished(QStringLiteral("friend_cancel"));
        co_return;
    }
    auto ops = self->m_ref.read(clientCommunityOpsProvider);
    const qint64 rid = *requestId;
    std::function<QCoro::Task<>()> cancel = [ops, rid]() -> QCoro::Task<> { co_await ops->cancelFriendRequest(rid); };
    co_await self->friendshipStep(QStringLiteral("friend_cancel"), cancel, QStringLiteral("Impossibile annullare la richiesta"));
}

QCoro::Task<> UserProfileScreen::messageUser()
{
    if (m_messageBusy)
        co_return;
    m_messageBusy = true;
    render();
    QPointer<UserProfileScreen> self = this;
    auto ops = m_ref.read(clientMessagingOpsProvider);
    const QString id = m_userId;
    // Declared outside the try so that the result outlives it; it stays empty when the request
    // throws, and then no chat opens.
    std::optional<QJsonObject> conversation;
    try {
        conversation = co_await ops->openConversationWith(id);
    } catch (const std::exception& e) {
        if (self)
            self->snackError(detailOr(e, QStringLiteral("Impossibile aprire la conversazione")));
    }
    if (!self)
        co_return;
    // The button is freed and the signal sent before the chat opens: "message" marks the end of
    // the request, not the closing of the chat.
    self->m_messageBusy = false;
    self->render();
    Q_EMIT self->actionFinished(QStringLiteral("message"));
    if (conversation)
        co_await showChatSheet(self, self->m_ref, *conversation);
}

// Runs the action named by the string: a report takes its own path, a block asks first, and any
// other name is sent straight away.
QCoro::Task<> UserProfileScreen::handleSafetyAction(QString action, QString username)
{
    QPointer<UserProfileScreen> self = this;
    if (action == QLatin1String("report")) {
        // reportUser sends the "report" signal itself, so this branch returns without a second
        // one.
        co_await reportUser(username);
        co_return;
    }
    if (action == QLatin1String("block")) {
        ConfirmRequest ask;
        ask.title = QStringLiteral("Bloccare @") + username + QLatin1Char('?');
        ask.message = QStringLiteral("Non vedrete più i contenuti l'uno dell'altro. Verrai anche rimosso dalla lista amici.");
        ask.confirmText = QStringLiteral("Blocca");
        ask.cancelText = QStringLiteral("Annulla");
        ask.destructive = true;
        const bool yes = co_await confirm(this, ask);
        if (!self)
            co_return;
        if (!yes) {
            Q_EMIT self->actionFinished(action);
            co_return;
        }
    }
    auto ops = m_ref.read(clientCommunityOpsProvider);
    const QString id = m_userId;
    try {
        // The name is passed on as it came. The reload after it brings the flags that the profile
        // shows, such as is_muted_by_me.
        co_await profilesafety::sendAction(*ops, action, id);
        if (self)
            co_await self->load();
    } catch (const std::exception& e) {
        if (self)
            self->snackError(detailOr(e, QStringLiteral("Errore. Riprova.")));
    }
    if (self)
        Q_EMIT self->actionFinished(action);
}

QCoro::Task<> UserProfileScreen::reportUser(QString username)
{
    QPointer<UserProfileScreen> self = this;
    const std::optional<QString> reason = co_await profilesafety::chooseReportReason(this, username);
    if (!self)
        co_return;
    // No reason chosen means nothing is sent, but the end is still signalled.
    if (!reason) {
        Q_EMIT self->actionFinished(QStringLiteral("report"));
        co_return;
    }
    auto ops = self->m_ref.read(clientCommunityOpsProvider);
    const QString id = self->m_userId;
    try {
        co_await ops->reportUser(id, *reason);
        // The thanks need an overlay host; without one the report has still been sent, only no
        // message shows. The profile is not read again after a report.
        if (self)
            if (OverlayHost* host = OverlayHost::of(self))
                host->showSnack(QStringLiteral("Segnalazione inviata. Grazie."), false, 4000);
    } catch (const std::exception& e) {
        if (self)
            self->snackError(detailOr(e, QStringLiteral("Impossibile inviare la segnalazione")));
    }
    if (self)
        Q_EMIT self->actionFinished(QStringLiteral("report"));
}
