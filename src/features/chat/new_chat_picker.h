#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <memory>

class ChatListAvatars;
class ChatListEmptyState;
class QLineEdit;
class QListView;
class QStackedWidget;
class RetryState;

// The friends of the new-chat sheet, as they are shown.
class FriendListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setFriends(QList<QJsonObject> friends);
    const QList<QJsonObject>& friends() const { return m_friends; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QJsonObject> m_friends;
};

// "Nuova Chat": the user's friends with a search; choosing one emits friendChosen.
class NewChatSheet : public QWidget {
    Q_OBJECT
public:
    NewChatSheet(QJsonArray friends, QWidget* parent = nullptr);
    ~NewChatSheet() override;

    QLineEdit* searchField() const { return m_search; }
    QListView* listView() const { return m_list; }
    FriendListModel* model() const { return m_model; }
    // "list", "empty" or "error".
    QString areaState() const;
    // The friends could not be read: the error with "Riprova" (retryRequested) in place of the
    // list, never "Nessun amico aggiunto".
    void showFailure(const QString& text);
    void setFriends(QJsonArray friends);
    RetryState* errorState() const { return m_error; }
    QString emptyText() const;
    QString query() const { return m_query; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void friendChosen(const QJsonObject& friendRecord);
    void retryRequested();

private:
    void refilter();

    QJsonArray m_friends;
    QString m_query;
    QLineEdit* m_search;
    QListView* m_list;
    FriendListModel* m_model;
    QStackedWidget* m_area;
    ChatListEmptyState* m_empty;
    RetryState* m_error;
    std::unique_ptr<ChatListAvatars> m_avatars;
};
