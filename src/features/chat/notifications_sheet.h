#pragma once

#include "core/platform/provider_decl.h"
#include "core/platform/realtime_client.h"
#include "features/chat/notification_routing.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ChatListEmptyState;
class QListView;
class QPushButton;
class QStackedWidget;
class RetryState;

// What a notification leads to outside this feature: the unread badge, the invitation list,
// the friends and invitation sheets and the staff password reset. The composition root
// installs them; a target not installed is logged and nothing opens.
struct ChatListTargets {
    // A notification newly inserted: raises the unread badge once for its id.
    std::function<void(const QString& notificationId)> unreadInserted;
    // The unread count changed on the backend: the badges fetch it again.
    std::function<void()> unreadChanged;
    // The list shows that many unread: a known count below it is raised to it.
    std::function<void(qint64 unreadShown)> unreadAtLeast;
    std::function<void()> gymInvitesChanged;
    std::function<void(QWidget* context)> friends;
    std::function<void(QWidget* context, const QString& inviteId)> gymInvite;
    std::function<void(QWidget* context, const QString& inviteId)> paymentPicker;
    // Answers the backend's map holding "temporary_password".
    std::function<QCoro::Task<QJsonObject>(QString staffId)> resetStaffPassword;
};
extern const Provider<ChatListTargets> chatListTargetsProvider;

// The notifications as they are shown, newest insertion first.
class NotificationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<QJsonObject> rows);
    const QList<QJsonObject>& rows() const { return m_rows; }
    void insertTop(const QJsonObject& row);
    // Marks the records with that id read; false when none is shown.
    bool markRead(const QString& id);
    bool containsId(const QString& id) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QJsonObject> m_rows;
};

// "Notifiche": the user's notifications with their kind, message and age; a tap marks one
// read and opens what it is about, "Segna tutte lette" marks them all. New ones arrive live
// while it is shown.
class NotificationsContent : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsContent(ProviderContainer& ref, QWidget* parent = nullptr);
    ~NotificationsContent() override;

    QCoro::Task<> load();
    QCoro::Task<> markAllRead();
    void handleNotificationTap(const QJsonObject& record);

    bool isLoading() const { return m_loading; }
    QList<QJsonObject> notifications() const;
    // "shimmer", "list", "empty" or "error" (the list could not be read, none is shown).
    QString areaState() const;
    RetryState* errorState() const { return m_error; }
    QListView* listView() const { return m_list; }
    QPushButton* markAllButton() const { return m_markAll; }
    QPushButton* backButton() const { return m_back; }
    // The live channel has joined.
    bool isLive() const { return m_channel && m_channel->state() == RealtimeChannel::State::joined; }

Q_SIGNALS:
    void loadFinished();
    // A mark-read request ended (ok: it succeeded).
    void markReadFinished(const QString& id, bool ok);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void render();
    // "Riprova": the shimmer again while the list is read once more.
    void reload();
    void limitFirstLoad();
    void subscribeToNotifications();
    void insertLive(const QJsonObject& row);
    QCoro::Task<> markRead(QString id);
    void perform(const NotificationTap& tap);

    ProviderContainer& m_container;
    bool m_loading = true;
    // Why the list could not be read while none was shown; "" once one was.
    QString m_failure;
    // Rows the channel brought while a load ran: its answer may predate them.
    QList<QJsonObject> m_liveDuringLoad;
    int m_loadsRunning = 0;
    QPointer<RealtimeChannel> m_channel;
    QPushButton* m_back;
    QPushButton* m_markAll;
    QStackedWidget* m_stack;
    QListView* m_list;
    NotificationListModel* m_model;
    ChatListEmptyState* m_empty;
    RetryState* m_error;
};

// Opens the notifications list: the popover in a window wider than 900, else a page sliding
// in from the right; ends when it is closed.
QCoro::Task<> showNotificationsSheet(QWidget* context, ProviderContainer& ref);

// The staff password reset: confirmation, request, then the temporary password or the error.
QCoro::Task<> resetStaffPasswordFlow(QPointer<QWidget> context, ProviderContainer& ref,
                                     QString staffId, QString username);

// Installs both lists in the intent sheets.
struct IntentSheets;
void installChatListSheets(ProviderContainer& container, IntentSheets& sheets);
