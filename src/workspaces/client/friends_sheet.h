/*
 * Shows friends and friend requests on two tabs of one sheet. FriendsContent holds the JSON
 * records, the loading flags and the pending count. The two models turn those records into list
 * rows, and the two delegates paint the rows and give the rectangles of their buttons. Loading,
 * answering, cancelling and removing are coroutines, so the widget's state can change between
 * their steps.
 */
#pragma once

#include "core/platform/provider_container.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

class ChatListAvatars;
class ChatListEmptyState;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

// A friend's id ("id", else "user_id"), shown name and picture.
struct FriendRowView {
    // Text, unlike the numeric id of a friend request, so the two kinds of id are kept in sets of
    // different types below.
    QString id;
    QString name;
    QString picture;
    static FriendRowView of(const QJsonObject& record);
};

// A friend request: its id ("id", else "request_id"), the other user's name, picture, message.
struct FriendRequestView {
    // Stays 0 when nothing assigns an id.
    qint64 id = 0;
    QString name;
    QString picture;
    QString message;
    static FriendRequestView of(const QJsonObject& record);
};

// The friends, one painted row each.
class FriendRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setRecords(const QJsonArray& records);
    // Out-of-range rows, such as -1 from an invalid index, give an empty object. The result is a
    // copy, so it stays valid after the rows are replaced.
    QJsonObject record(int row) const { return m_rows.value(row); }

private:
    QList<QJsonObject> m_rows;
};

// The requests tab: headings and cards of the received and sent requests.
class FriendRequestRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { heading, received, sent };
    // One type serves headings and cards alike; read kind first to know which row it is.
    struct Row {
        Kind kind;
        QString heading;
        QJsonObject record;
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setLists(const QList<QJsonObject>& received, const QList<QJsonObject>& sent);
    // Unlike FriendRowsModel::record(), this needs an index from 0 to rowCount() - 1. The
    // reference points into m_rows, so copy what you need before the lists are set again.
    const Row& row(int i) const { return m_rows.at(i); }

private:
    QList<Row> m_rows;
};

class FriendRowDelegate : public QStyledItemDelegate {
public:
    FriendRowDelegate(QListView* view);
    // Defined out of line because ChatListAvatars is only forward declared here, and unique_ptr
    // needs the complete type to delete it.
    ~FriendRowDelegate() override;
    // Static and computed from the item rectangle alone, so painting and click handling can share
    // one geometry without a delegate instance.
    static QRect chatRect(const QRect& item);
    static QRect removeRect(const QRect& item);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::unique_ptr<ChatListAvatars> m_avatars;
};

class FriendRequestDelegate : public QStyledItemDelegate {
public:
    FriendRequestDelegate(QListView* view);
    ~FriendRequestDelegate() override;
    // The received card's "Accetta" and "Rifiuta", the sent card's "Annulla".
    static QRect acceptRect(const QRect& item);
    static QRect rejectRect(const QRect& item);
    static QRect cancelRect(const QRect& item);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::unique_ptr<ChatListAvatars> m_avatars;
};

// The body of the friends sheet: "Amici" and "Richieste".
class FriendsContent : public QWidget {
    Q_OBJECT
public:
    FriendsContent(ProviderContainer& ref, QWidget* caller, QWidget* parent = nullptr);

    int tab() const { return m_tab; }
    int pendingCount() const { return m_pending; }
    bool friendsLoading() const { return m_friendsLoading; }
    bool requestsLoading() const { return m_requestsLoading; }
    // A reference to the live member: copy it before suspending in a coroutine, as a reload may
    // change it.
    const QList<QJsonObject>& received() const { return m_received; }
    const QList<QJsonObject>& sent() const { return m_sent; }
    FriendRowsModel* friendsModel() const { return m_friendsModel; }
    FriendRequestRowsModel* requestsModel() const { return m_requestsModel; }
    QListView* friendsList() const { return m_friendsList; }
    QListView* requestsList() const { return m_requestsList; }
    QLabel* badge() const { return m_badge; }

    void selectTab(int tab);
    QCoro::Task<> respondToRequest(qint64 requestId, bool accept);
    QCoro::Task<> cancelRequest(qint64 requestId);
    // The strings are taken by value so that the coroutine owns them after the caller's arguments
    // are gone.
    QCoro::Task<> removeFriend(QString friendId, QString name);
    void openProfile(int row);
    void openChat(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> loadFriends();
    QCoro::Task<> loadPendingCount();
    QCoro::Task<> loadRequests();
    void setPending(int count);
    void showFriends();
    void showRequests();
    void styleTabs();
    void closeSheet();

    // Held by reference, so the container must outlive this widget and its running coroutines.
    ProviderContainer& m_ref;
    // Becomes null by itself if the caller is destroyed first; test it before use.
    QPointer<QWidget> m_caller;
    int m_tab = 0;
    QJsonArray m_friends;
    // Starts true, while m_requestsLoading starts false: a new sheet counts as loading friends but
    // not yet requests.
    bool m_friendsLoading = true;
    QList<QJsonObject> m_received;
    QList<QJsonObject> m_sent;
    bool m_requestsLoading = false;
    // A number of its own, not the size of m_received, so it can be known before the requests are
    // loaded.
    int m_pending = 0;
    // One request at a time for the same sent request or friend.
    QSet<qint64> m_cancelling;
    QSet<QString> m_removing;
    // This pointer and the widget and model pointers after it have no initial value; the
    // constructor must set them before an accessor reads them.
    QPushButton* m_friendsChip;
    QPushButton* m_requestsChip;
    QLabel* m_badge;
    QStackedWidget* m_pages;
    QStackedWidget* m_friendsStack;
    QStackedWidget* m_requestsStack;
    FriendRowsModel* m_friendsModel;
    FriendRequestRowsModel* m_requestsModel;
    QListView* m_friendsList;
    QListView* m_requestsList;
};

// The friends sheet (75 % of the window, dragged 40-90 %); ends when it closes.
QCoro::Task<> showFriendsSheet(QWidget* context, ProviderContainer& ref);
