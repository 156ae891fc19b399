/*
 * Opens the chat or the notifications list that a push left pending in the container. Changes to
 * the two pending values and one check after construction lead to the same two methods, which take
 * the request, clear it and then call the matching function from intentSheetsProvider.
 */
#include "features/live/notification_intent_listener.h"

#include "core/platform/provider_container.h"
#include "core/state/offline_providers.h"
#include "core/store/local_db.h"
#include "features/live/intent_sheets.h"
#include "features/push/pending_intents.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

NotificationIntentListener::NotificationIntentListener(ProviderContainer& container, QWidget* child,
                                                       QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_child(child)
{
    setObjectName(QStringLiteral("notificationIntentListener"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child)
        layout->addWidget(m_child);
    m_container.listen<std::optional<QString>>(
        pendingOpenChatId, this, [this](const std::optional<QString>&) { openChat(); });
    m_container.listen<int>(pendingOpenNotifications, this,
                            [this](const int&) { openNotifications(); });
    // After the first frame, for what was set before this home existed.
    QTimer::singleShot(0, this, [this] {
        openChat();
        if (m_container.get(pendingOpenNotifications) > 0)
            openNotifications();
    });
}

void NotificationIntentListener::setChild(QWidget* child)
{
    // The assertion is absent from release builds, so calling this once, on a listener made
    // without a child, is the caller's duty.
    Q_ASSERT(!m_child);
    m_child = child;
    if (child)
        layout()->addWidget(child);
}

void NotificationIntentListener::openChat()
{
    const std::optional<QString> id = m_container.get(pendingOpenChatId);
    if (!id || id->isEmpty())
        return;
    // Cleared before the sheet opens, so one request opens one chat. The listener's call for the
    // cleared value ends at the check above.
    m_container.set(pendingOpenChatId, std::optional<QString>());
    QJsonObject conversation{{QStringLiteral("id"), *id}};
    try {
        for (const QJsonObject& stored : m_container.read(localDbProvider)->getConversations()) {
            // Compared as text, since a stored id need not be a JSON string. A match replaces the
            // bare id with the full stored conversation.
            if (LocalDb::idText(stored.value(QStringLiteral("id"))) == *id) {
                conversation = stored;
                break;
            }
        }
    } catch (const std::exception& e) {
        // Without the local copies the chat still opens with the id alone.
        qDebug().noquote() << "[IntentListener] stored conversations unavailable:" << e.what();
    }
    // By now the request is used up, even if no chat sheet is installed.
    const auto sheets = m_container.read(intentSheetsProvider);
    if (sheets->chat)
        sheets->chat(this, conversation);
    else
        qDebug().noquote() << "[IntentListener] no chat sheet installed";
}

void NotificationIntentListener::openNotifications()
{
    if (m_container.get(pendingOpenNotifications) == 0)
        return;
    // The count is reset as a whole: three pending requests open the list once.
    m_container.set(pendingOpenNotifications, 0);
    const auto sheets = m_container.read(intentSheetsProvider);
    if (sheets->notifications)
        sheets->notifications(this);
    else
        qDebug().noquote() << "[IntentListener] no notifications sheet installed";
}
