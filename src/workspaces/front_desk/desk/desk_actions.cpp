/*
 * Runs the desk's two coroutines, a member check-in and the opening of a chat, and turns their
 * failures into snackbars. Both read what they need before the first co_await, catch what the
 * awaited call throws into an exception_ptr, and test again whether this object and the desk still
 * exist before they touch either. The set of running member ids links overlapping calls of
 * quickCheckIn; openChat keeps no state between calls.
 */
#include "workspaces/front_desk/desk/desk_actions.h"

#include "core/net/user_error_text.h"
#include "core/net/api_client.h"
#include "core/net/write_once.h"
#include "core/platform/provider_container.h"
#include "core/utils/exception_text.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "workspaces/front_desk/desk/desk_text.h"
#include "workspaces/front_desk/staff_provider.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QDebug>

QString deskErrorText(const std::exception_ptr& error)
{
    try {
        // Rethrowing brings the stored exception back into a handler, where userMessage can sort
        // it by type. The pointer must not be null, since rethrow_exception needs a held
        // exception.
        std::rethrow_exception(error);
    } catch (...) {
        return userMessage(std::current_exception(), "[Desk]");
    }
}

void showDeskSnack(QWidget* context, const QString& message, int durationMs)
{
    if (OverlayHost* host = OverlayHost::of(context))
        host->showSnack(message, false, durationMs);
}

DeskActions::DeskActions(ProviderContainer& ref, QWidget* desk, std::function<void()> onCheckedIn)
    : QObject(desk)
    , m_ref(ref)
    , m_desk(desk)
    , m_onCheckedIn(std::move(onCheckedIn))
{
}

QCoro::Task<> DeskActions::quickCheckIn(QString memberId, QString name)
{
    // The id stays in the set until the request has ended, so a repeated click for one member
    // stops here while different members can be checked in side by side.
    if (m_running.contains(memberId))
        co_return;
    m_running.insert(memberId);
    QPointer<DeskActions> self(this);
    // The reference and the shared pointers live in the coroutine frame, so the code after the
    // await can use them without going through this object.
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
    // A retry after an unanswered check-in (here, on his sheet or by QR) sends the same key.
    const std::shared_ptr<WriteIntents> intents = ref.read(staffWriteIntentsProvider);
    const QString intent = staffCheckInIntent(memberId);
    const QString key = intents->keyFor(intent);
    std::exception_ptr failure;
    try {
        co_await service->checkIn(memberId, key);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the test on self, so the intent learns its outcome even when the desk was
    // closed during the request. On success failure is null.
    intents->settleAfter(intent, failure);
    if (!self)
        co_return;
    m_running.remove(memberId);
    if (!m_desk)
        co_return;
    // Tested ahead of the general failure branch, which would otherwise report an unanswered
    // request as a plain error.
    if (writeonce::isUnknownOutcome(failure)) {
        // Today's check-ins are read again: they show whether it was recorded.
        ref.invalidate(staffCheckinsProvider);
        showDeskSnack(m_desk, writeonce::unknownOutcomeText());
        co_return;
    }
    if (failure) {
        showDeskSnack(m_desk, QStringLiteral("Errore: ") + deskErrorText(failure));
        co_return;
    }
    showDeskSnack(m_desk, name + QStringLiteral(" check-in effettuato"));
    ref.invalidate(staffCheckinsProvider);
    if (m_onCheckedIn)
        m_onCheckedIn();
}

QCoro::Task<> DeskActions::openChat(QString userId, QString name, std::optional<QString> picture)
{
    if (userId.isEmpty())
        co_return;
    QPointer<DeskActions> self(this);
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<ClientMessagingOps> ops = ref.read(clientMessagingOpsProvider);
    std::optional<QJsonObject> found;
    std::exception_ptr failure;
    try {
        const QJsonArray conversations = co_await ops->getConversations();
        // The first entry whose other_user_id equals userId wins. Without a match found stays
        // empty, which is not a failure.
        for (const QJsonValue& v : conversations) {
            const QJsonObject c = v.toObject();
            if (deskField(c, QLatin1String("other_user_id")) == userId) {
                found = c;
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_desk)
        co_return;
    if (failure) {
        showDeskSnack(m_desk, QStringLiteral("Errore apertura chat: ") + deskErrorText(failure));
        co_return;
    }
    QJsonObject conversation;
    if (found) {
        conversation = *found;
    } else {
        // With no conversation to reuse the id is empty, and the name and picture come from the
        // caller.
        conversation.insert(QStringLiteral("id"), QString());
        conversation.insert(QStringLiteral("other_user_id"), userId);
        conversation.insert(QStringLiteral("other_user_name"), name);
        if (picture && !picture->isEmpty())
            conversation.insert(QStringLiteral("other_user_profile_picture"), *picture);
    }
    const auto sheets = ref.read(intentSheetsProvider);
    // The chat entry is a callback that may be unset; the action then ends with a log line and no
    // snackbar.
    if (!sheets->chat) {
        qDebug() << "[Desk] no chat sheet installed";
        co_return;
    }
    sheets->chat(m_desk, conversation);
}
