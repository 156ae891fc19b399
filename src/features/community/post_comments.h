#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class ActionBtn;
class MentionAutocompleteField;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class RealtimeChannel;

// A post's comments, one row each.
class PostCommentsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { commentRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    void setComments(QList<QJsonObject> comments);
    const QList<QJsonObject>& comments() const { return m_comments; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QJsonObject> m_comments;
};

// A comment row: the avatar's letter, the name and age, the text under them; a click on the
// avatar or the name reports the row.
class PostCommentDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    PostCommentDelegate(ProviderContainer& ref, bool sheet, QObject* parent);
    static QRect authorRect(const QRect& row);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void authorTapped(int row);

private:
    ProviderContainer& m_ref;
    bool m_sheet;
};

// The comments of one post, as the detail page (the whole post above) or the comments sheet
// (a preview above) shows them: the first page loaded once, the live INSERTs of the post's
// comments refetched unless they are the echo of the user's own, the optimistic send.
class PostCommentsView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { page, sheet };
    static constexpr int kSheetRetryMs = 2100;

    struct Actions {
        std::function<void(const QString& userId)> onOpenProfile;
        std::function<void()> onCommentAdded;   // the sheet's opener raises the feed's count
        std::function<void()> onCommentFailed;  // and lowers it again
        std::function<void()> onDelete;         // the page's menu; none hides it
    };

    PostCommentsView(ProviderContainer& ref, QJsonObject post, Kind kind, QString scope, Actions actions,
                     QWidget* parent = nullptr);
    ~PostCommentsView() override;

    Kind kind() const { return m_kind; }
    QString postId() const;
    QString channelName() const;
    const QList<QJsonObject>& comments() const { return m_model->comments(); }
    bool isLoading() const { return m_loading; }
    bool isSending() const { return m_sending; }
    // The page's single line; the sheet writes in the mention field instead.
    QLineEdit* input() const { return m_input; }
    MentionAutocompleteField* mentionField() const { return m_mention; }
    QString inputText() const;
    void setInputText(const QString& text);
    QPushButton* sendButton() const { return m_send; }
    QListView* list() const { return m_list; }
    ActionBtn* likeButton() const { return m_like; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    bool isLiked() const { return m_liked; }
    bool isLikeSending() const { return m_likeInFlight; }
    // The height the sheet opens at (a share of the window's).
    void setPreferredHeight(int height) { m_preferredHeight = height; }
    QSize sizeHint() const override;
    void send();

private:
    QWidget* buildHeader();
    void setComments(QList<QJsonObject> comments);
    QCoro::Task<> load(bool first);
    void subscribe();
    void onInserted(const QJsonObject& row);
    QCoro::Task<> sendText(QString text);
    QCoro::Task<> toggleLike();
    void refreshLike();
    QString myId() const;

    ProviderContainer& m_ref;
    QJsonObject m_post;
    Kind m_kind;
    QString m_scope;
    Actions m_actions;
    PostCommentsModel* m_model;
    QListView* m_list;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_spinner = nullptr;
    QLineEdit* m_input = nullptr;
    MentionAutocompleteField* m_mention = nullptr;
    QPushButton* m_send = nullptr;
    ActionBtn* m_like = nullptr;
    ActionBtn* m_commentCount = nullptr;
    bool m_loading = true;
    bool m_sending = false;
    bool m_liked = false;
    qint64 m_likeCount = 0;
    bool m_likeInFlight = false;
    int m_preferredHeight = 0;
    QSet<QString> m_pending;
    QPointer<RealtimeChannel> m_channel;
};

// Opens the comments of post in a tall sheet over context; a tapped author closes it and
// opens his profile.
void openCommentsSheet(ProviderContainer& ref, QWidget* context, const QJsonObject& post, const QString& scope,
                       std::function<void(const QString& userId)> openProfile);
// Opens the post's detail page over context's window; onDelete shows the own post's menu.
QWidget* openPostDetail(ProviderContainer& ref, QWidget* context, const QJsonObject& post, const QString& scope,
                        std::function<void(const QString& userId)> openProfile, std::function<void()> onDelete = {});
