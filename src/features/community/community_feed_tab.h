#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CommunityFeedNotifier;
class PinnedShowcase;
class PostFeedList;
class ProviderContainer;
class PullRefreshArea;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
struct CommunityFeedState;

using CommunityOpenProfile = std::function<void(const QString& kind, const QString& id)>;

// "1 nuovo post", "4 nuovi post".
QString newPostsPillText(int count);

// One feed of the community screen ("local": the gym's, with its pinned showcase on top;
// "global"): the posts as cards in a list under pull to refresh, the next page asked for near
// the end, the pill of posts inserted elsewhere, the loading, empty and error views; a post a
// notification asked for is opened by one tab only.
class CommunityFeedTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoadMoreMargin = 200;
    static constexpr int kNarrowColumn = 600;

    CommunityFeedTab(ProviderContainer& ref, QString scope, CommunityOpenProfile openProfile,
                     QWidget* parent = nullptr);
    ~CommunityFeedTab() override;

    QString scope() const { return m_scope; }
    PostFeedList* list() const { return m_list; }
    PullRefreshArea* area() const { return m_area; }
    QPushButton* newPostsPill() const { return m_pill; }
    // "loading", "empty", "error" or "posts".
    QString view() const;
    QWidget* emptyView() const { return m_empty; }
    PinnedShowcase* showcase() const;
    QWidget* footerSpinner() const { return m_footerSpinner; }

Q_SIGNALS:
    // The comments of a post were asked for (its comment button, a notification).
    void commentsRequested(const QJsonObject& post);
    // A card was tapped outside its buttons.
    void postOpened(const QJsonObject& post);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    CommunityFeedNotifier* notifier() const;
    void onState(const CommunityFeedState& state);
    void showEmpty(const std::optional<QString>& error);
    void onScroll();
    void onPendingPost();
    void onShowcase(const QJsonObject& answer);
    void placePill();
    void fitColumn();
    void openComments(const QJsonObject& post);
    QCoro::Task<> participate(QJsonObject post);
    QCoro::Task<> deletePost(QString postId);
    QCoro::Task<> fetchAndOpenPost(QString postId);
    QCoro::Task<> refresh();
    QString myId() const;

    ProviderContainer& m_ref;
    QString m_scope;
    CommunityOpenProfile m_openProfile;
    QStackedLayout* m_stack;
    QWidget* m_skeleton;
    QWidget* m_empty;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_retry = nullptr;
    PullRefreshArea* m_area;
    QWidget* m_column;
    QVBoxLayout* m_columnLayout;
    QPointer<PinnedShowcase> m_showcase;
    PostFeedList* m_list;
    QWidget* m_footer;
    QWidget* m_footerSpinner;
    QPushButton* m_pill;
    bool m_hasMore = false;
    bool m_shownOnce = false;
};
