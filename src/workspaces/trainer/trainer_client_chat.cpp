#include "workspaces/trainer/trainer_client_chat.h"

#include "core/net/user_error_text.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"

#include <QJsonArray>
#include <QJsonObject>

QCoro::Task<> openTrainerClientChat(QPointer<QWidget> anchor, ProviderContainer& container, TrainerClient client,
                                    const char* logTag)
{
    const std::shared_ptr<ClientMessagingOps> ops = container.read(clientMessagingOpsProvider);
    const std::shared_ptr<IntentSheets> sheets = container.read(intentSheetsProvider);
    QJsonObject conversation;
    QString failure;
    try {
        const QJsonArray list = co_await ops->getConversations();
        for (const QJsonValue& v : list) {
            const QJsonObject c = v.toObject();
            const QJsonValue other = c.value(QLatin1String("other_user_id"));
            const QString otherId = other.isDouble() ? QString::number(other.toInteger()) : other.toString();
            if (otherId == client.id) {
                conversation = c;
                break;
            }
        }
        if (conversation.isEmpty()) {
            conversation.insert(QStringLiteral("id"), QString());
            conversation.insert(QStringLiteral("other_user_id"), client.id);
            conversation.insert(QStringLiteral("other_user_name"), client.name);
            conversation.insert(QStringLiteral("other_user_profile_picture"),
                                client.profilePicture ? QJsonValue(*client.profilePicture) : QJsonValue());
        }
    } catch (...) {
        failure = userMessage(std::current_exception(), logTag);
    }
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
