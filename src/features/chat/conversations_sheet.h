#pragma once

#include "core/platform/provider_decl.h"
#include "core/platform/realtime_client.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class ChatListAvatars;
class ChatListEmptyState;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class RetryState;
struct IntentSheets;

// The conversation rows a list shows, in order.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<QJsonObject> rows);
    const QList<QJsonObject>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QJsonObject> m_rows;
};

// "Messaggi": the user's conversations split into the inbox and the message requests, with a
// search; a row opens its chat, the pen a new chat with a friend. Shown what it has at once
// (this run's last list, else the stored copy), then refreshed from the backend and on every
// new message while it is shown.
class ConversationsPage : public QWidget {
    Q_OBJECT
public:
    ConversationsPage(ProviderContainer& ref, bool embedded, QWidget* parent = nullptr);
    ~ConversationsPage() override;

    QCoro::Task<> load();
    QCoro::Task<> showNewChatPicker();
    // Opens the row's chat and loads again once it is closed.
    QCoro::Task<> openChat(QJsonObject row);

    bool isLoading() const { return m_loading; }
    bool showsRequests() const { return m_showRequests; }
    QJsonArray conversations() const { return m_conversations; }
    // "shimmer", "list", "empty" or "error" (the list could not be read, none was shown).
    QString areaState() const;
    RetryState* errorState() const { return m_error; }
    QString emptyText() const;
    QList<QJsonObject> shownRows() const;
    QWidget* tabRow() const { return m_tabs; }
    QPushButton* inboxChip() const { return m_inboxChip; }
    QPushButton* requestsChip() const { return m_requestsChip; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* clearSearchButton() const { return m_clear; }
    QListView* listView() const { return m_list; }
    QPushButton* newChatButton() const { return m_newChat; }
    QPushButton* backButton() const { return m_back; }
    // The live channel has joined.
    bool isLive() const { return m_channel && m_channel->state() == RealtimeChannel::State::joined; }

Q_SIGNALS:
    // After every load, fetched or failed.
    void loadFinished();

private:
    void setConversations(QJsonArray rows);
    void endLoading();
    // "Riprova": the shimmer again while the list is read once more.
    void reload();
    void limitFirstLoad();
    void render();
    void subscribeToAllMessages();
    QString userId() const;
    QList<QJsonObject> storedRows() const;

    ProviderContainer& m_container;
    bool m_embedded;
    QJsonArray m_conversations;
    bool m_loading = true;
    // Why the list could not be read while none was shown; "" once one was.
    QString m_failure;
    QString m_query;
    bool m_showRequests = false;
    QPointer<RealtimeChannel> m_channel;

    QPushButton* m_back = nullptr;
    QPushButton* m_newChat = nullptr;
    QStackedWidget* m_stack;
    QWidget* m_content;
    QWidget* m_tabs;
    QPushButton* m_inboxChip;
    QPushButton* m_requestsChip;
    QLineEdit* m_search;
    QPushButton* m_clear;
    QStackedWidget* m_area;
    QListView* m_list;
    ConversationListModel* m_model;
    ChatListEmptyState* m_empty;
    RetryState* m_error;
    std::unique_ptr<ChatListAvatars> m_avatars;
};

// Opens the conversations list: the popover in a window wider than 900, else the page; ends
// when it is closed.
QCoro::Task<> showConversationsSheet(QWidget* context, ProviderContainer& ref);
