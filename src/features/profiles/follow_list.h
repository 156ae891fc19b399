#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class ProviderContainer;
class ProgressRing;
class PullRefreshArea;
class QLabel;
class QStackedWidget;

enum class FollowListMode { followers, following };

// The people of one follow list, each a map ("id", "username", "name", "profile_picture",
// "is_following", "is_self"), and which of them have a follow request running.
class FollowListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ItemRole = Qt::UserRole + 1, BusyRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void append(const QList<QJsonObject>& items);
    void clear();
    QJsonObject item(int row) const { return m_items.value(row); }
    const QList<QJsonObject>& items() const { return m_items; }
    // Writes the following state into every row of that person; false when none is listed.
    bool setFollowing(const QString& personId, bool following);
    void setBusy(const QString& personId, bool busy);
    bool isBusy(const QString& personId) const { return m_busy.contains(personId); }

private:
    void changedFor(const QString& personId);

    QList<QJsonObject> m_items;
    QSet<QString> m_busy;
};

// One painted person row: avatar, "@username", the name when it differs, and the follow
// button at the right end (none on the viewer's own row). A press on the button asks for a
// toggle; elsewhere it opens the person.
class FollowRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    explicit FollowRowDelegate(QObject* parent = nullptr);

    // Where the follow button of the row at rect is drawn.
    static QRect buttonRect(const QRect& row);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void toggleRequested(int row);
    void rowTapped(int row);
    // An avatar came from the network: the view repaints.
    void avatarArrived();

private:
    QPixmap initialPixmap(const QString& letter, qreal dpr) const;
    QPixmap buttonPixmap(bool following, qreal dpr) const;

    QFont m_handleFont;
    QFont m_nameFont;
    QFont m_initialFont;
    QFont m_buttonFont;
    mutable QHash<QString, QPixmap> m_initials;
    mutable QPixmap m_buttons[2];
};

// The rows of a follow list, painted by the delegate from the model. It is as tall as its rows,
// so the scroll area around it scrolls them; only the rows in view are painted.
class FollowRowsView : public QWidget {
    Q_OBJECT
public:
    FollowRowsView(FollowListModel* model, FollowRowDelegate* delegate, QWidget* parent = nullptr);
    QRect rowRect(int row) const;
    int rowAt(const QPoint& pos) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStyleOptionViewItem optionFor(int row) const;

    FollowListModel* m_model;
    FollowRowDelegate* m_delegate;
};

// One tab of the followers screen: a list paged by cursor (50 a page, the next one asked for
// within 400 px of the end), pull to refresh once there are items, follow buttons in place.
class FollowList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPagingMargin = 400;

    FollowList(ProviderContainer& ref, QString userId, FollowListMode mode, QWidget* parent = nullptr);

    FollowListModel* model() const { return m_model; }
    FollowRowsView* view() const { return m_view; }
    PullRefreshArea* scrollArea() const { return m_area; }
    bool isLoading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    std::optional<QString> cursor() const { return m_cursor; }
    QString errorText() const { return m_error; }
    // The text shown in place of the list ("" while the list shows).
    QString stateText() const;
    bool trailingSpinnerShown() const;

    QCoro::Task<> loadMore();
    // One page's answer ("items", "next_cursor", "has_more") appended as it arrived.
    void applyPage(const QJsonObject& page);
    QCoro::Task<> refresh();
    QCoro::Task<> toggle(int row);
    // Where a row is in the list area's coordinates.
    QRect rowRect(int row) const;

Q_SIGNALS:
    void pageLoaded();
    void toggleFinished(const QString& personId);
    void personOpened(const QString& personId);

private:
    void render();
    void checkPaging();

    ProviderContainer& m_ref;
    QString m_userId;
    FollowListMode m_mode;
    std::optional<QString> m_cursor;
    bool m_hasMore = true;
    bool m_loading = false;
    QString m_error;
    quint64 m_generation = 0;
    FollowListModel* m_model;
    FollowRowDelegate* m_delegate;
    QStackedWidget* m_stack;
    ProgressRing* m_spinner;
    QLabel* m_message;
    PullRefreshArea* m_area;
    FollowRowsView* m_view;
    QWidget* m_trailing;
};
