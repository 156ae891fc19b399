/*
 * Opens the chat with a given user from the conversations the backend lists, or from a locally
 * built record when none matches. The lookup suspends, so the result is used only if the anchor
 * widget still exists; a failure becomes a snack, a success goes to the chat sheet.
 */
#include "features/chat/open_chat_with_user.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"

#include <QJsonArray>
#include <QJsonObject>

QCoro::Task<> openChatWithUser(QPointer<QWidget> anchor, ProviderContainer& container, QString userId,
                               QString name, std::optional<QString> picture, const char* logTag)
{
    // Both are read before the await, so the container reference is not touched after resuming.
    const std::shared_ptr<ClientMessagingOps> ops = container.read(clientMessagingOpsProvider);
    const std::shared_ptr<IntentSheets> sheets = container.read(intentSheetsProvider);
    QJsonObject conversation;
    QString failure;
    try {
        const QJsonArray list = co_await ops->getConversations();
        for (const QJsonValue& v : list) {
            const QJsonObject c = v.toObject();
            const QJsonValue other = c.value(QLatin1String("other_user_id"));
            // The id may arrive as a number or a string; toInteger keeps 1234567 as "1234567",
            // where formatting the double would give "1.23457e+06" and miss the match.
            const QString otherId = other.isDouble() ? QString::number(other.toInteger()) : other.toString();
            if (otherId == userId) {
                conversation = c;
                break;
            }
        }
        if (conversation.isEmpty()) {
            conversation.insert(QStringLiteral("id"), QString());
            conversation.insert(QStringLiteral("other_user_id"), userId);
            conversation.insert(QStringLiteral("other_user_name"), name);
            // Without a picture the key is still present, holding JSON null.
            conversation.insert(QStringLiteral("other_user_profile_picture"),
                                picture ? QJsonValue(*picture) : QJsonValue());
        }
    } catch (...) {
        failure = userMessage(std::current_exception(), logTag);
    }
    // The QPointer is null if the widget was destroyed during the await.
    if (!anchor)
        co_return;
    if (!failure.isNull()) {
        if (OverlayHost* host = OverlayHost::of(anchor))
            host->showSnack(QStringLiteral("Errore apertura chat: ") + failure, false, 4000);
        co_return;
    }
    if (sheets && sheets->chat)
        sheets->chat(anchor, conversation);
}
