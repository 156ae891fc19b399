#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class DocumentStore;

// The local copies of chat messages and conversations and of the last notification and post
// lists, so that the chat opens without the network and keeps what was written offline.
class LocalDb {
public:
    static constexpr const char* kMessages = "db_messages";
    static constexpr const char* kPosts = "db_posts";
    static constexpr const char* kNotifications = "db_notifications";
    static constexpr const char* kConversations = "db_conversations";
    static constexpr const char* kProfiles = "db_profiles";

    // store may be null (the file could not be opened): every operation then fails.
    explicit LocalDb(std::shared_ptr<DocumentStore> store);
    explicit LocalDb(std::nullptr_t) : LocalDb(std::shared_ptr<DocumentStore>()) {}
    // The store is opened by openStore on first need: init(), or any read or write before it.
    explicit LocalDb(std::function<std::shared_ptr<DocumentStore>()> openStore);

    QCoro::Task<> init();
    // Opens the store when not yet open; false when there is none.
    bool open() const;
    bool isInitialized() const { return m_initialized; }

    QCoro::Task<> saveMessages(QString conversationId, QJsonArray messages);
    QCoro::Task<> addMessage(QJsonObject message);
    QList<QJsonObject> getMessages(const QString& conversationId) const;
    // The newest `limit` stored messages by their time text, after skipping the `skip` newest
    // (limit < 0: all the older ones), oldest first like getMessages.
    QList<QJsonObject> getLatestMessages(const QString& conversationId, int limit, int skip = 0) const;
    QCoro::Task<> markMessageSynced(QString key);
    // Drops the stored copy of one message (a queued one deleted before delivery).
    void removeMessage(const QString& key);
    // A queued message the backend kept refusing: no longer queued, shown as failed.
    QCoro::Task<> markMessageFailed(QString key);

    QCoro::Task<> saveConversations(QJsonArray conversations);
    QList<QJsonObject> getConversations() const;
    QCoro::Task<> updateConversationPreview(QString conversationId, QString preview, QString time);
    QCoro::Task<> markConversationRead(QString conversationId);

    QCoro::Task<> savePosts(QJsonArray posts);
    QCoro::Task<> saveNotifications(QJsonArray notifications);
    QCoro::Task<> clearAll();

    int count(const char* box) const;

    // An id of any JSON type as its text ("42" for 42); empty when absent.
    static QString idText(const QJsonValue& id);

private:
    DocumentStore& store() const;
    void saveById(const char* box, const QJsonArray& list, const char* sortKey = nullptr);
    void updateMessageFlags(const QString& key, bool failed);

    mutable std::function<std::shared_ptr<DocumentStore>()> m_openStore;
    mutable std::shared_ptr<DocumentStore> m_store;
    mutable bool m_initialized = false;
};
