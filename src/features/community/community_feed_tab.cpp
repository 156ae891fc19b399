/*
 * Shows one scope's feed as a stack of three pages, of which one is visible: the shimmer, the
 * empty or error page, and the scrolling list. State flows one way: the notifier's state reaches
 * onState, which picks the page and fills it, while taps, pulls and scrolling only start
 * coroutines on the notifier and wait for the next state. The local scope also watches the
 * showcase provider, whose answer rebuilds the block above the posts. A pending post id set by
 * other code is taken by a tab that has been shown. Coroutines that go on after a wait hold a
 * QPointer to the tab, which may be destroyed meanwhile.
 */
#include "features/community/community_feed_tab.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "core/utils/haptics.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/community_glyphs.h"
#include "features/community/community_ops_provider.h"
#include "features/community/community_post.h"
#include "features/community/community_provider.h"
#include "features/community/event_quest_card.h"
#include "features/community/pinned_showcase.h"
#include "features/community/post_card.h"
#include "features/community/post_feed_list.h"
#include "features/live/intent_sheets.h"
#include "features/push/pending_intents.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/layout_breakpoint.h"
#include "kit/progress_ring.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

// Only a count of exactly 1 takes the singular ending; 0 would read as plural, but onState sets
// the text only for a count above zero.
QString newPostsPillText(int count)
{
    return QString::number(count) + QStringLiteral(" nuov") + (count == 1 ? QStringLiteral("o") : QStringLiteral("i")) +
           QStringLiteral(" post");
}

// The widgets are built before the watches at the end, so that a state callback finds all of them
// in place, however early its first call comes.
CommunityFeedTab::CommunityFeedTab(ProviderContainer& ref, QString scope, CommunityOpenProfile openProfile,
                                   QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_scope(std::move(scope))
    , m_openProfile(std::move(openProfile))
{
    setObjectName(QStringLiteral("feedTab_") + m_scope);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    // A stacked layout makes its first widget current, so the shimmer is what shows until the
    // first state arrives.
    m_skeleton = new FeedShimmer(4, this);
    m_stack->addWidget(m_skeleton);

    // Empty and error views.
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("feedEmpty"));
    auto* ev = new QVBoxLayout(m_empty);
    ev->setContentsMargins(32, 80, 32, 80);
    ev->setSpacing(10);
    // This stretch and the one after the button share the spare height and keep the message
    // centred vertically.
    ev->addStretch(1);
    m_emptyIcon = communityLabel({}, AppTheme::font(40), CommunityColors::grey600, m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    ev->addWidget(m_emptyIcon);
    m_emptyTitle = communityLabel({}, AppTheme::font(18, 700), AppColors::text, m_empty);
    m_emptyTitle->setObjectName(QStringLiteral("feedEmptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    ev->addWidget(m_emptyTitle);
    m_emptyText = communityLabel({}, AppTheme::font(14), CommunityColors::grey500, m_empty);
    m_emptyText->setObjectName(QStringLiteral("feedEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    ev->addWidget(m_emptyText);
    m_retry = new QPushButton(QStringLiteral("Riprova"), m_empty);
    m_retry->setObjectName(QStringLiteral("feedRetry"));
    m_retry->setCursor(Qt::PointingHandCursor);
    ev->addWidget(m_retry, 0, Qt::AlignCenter);
    ev->addStretch(1);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // The showcase above the posts (the gym's card) failed with them: read again with them.
        if (m_scope == QLatin1String("local")) {
            // A showcase that loaded well is kept; it is invalidated only when it has no state yet
            // or its last read failed.
            const AsyncProvider<QJsonObject> showcase = pinnedShowcaseProvider(std::nullopt);
            const AsyncState<QJsonObject>* state = m_ref.existingState(showcase);
            if (!state || state->failed())
                m_ref.invalidate(showcase);
        }
        // No forced reload is needed: the button shows only when the feed has no posts, and then
        // loadFeed asks for the first page.
        if (CommunityFeedNotifier* n = notifier())
            fireAndForget(n->loadFeed(), "[Feed]");
    });
    m_stack->addWidget(m_empty);

    // The list under pull to refresh: the showcase, the cards, the closing spinner.
    m_area = new PullRefreshArea(this);
    m_area->setObjectName(QStringLiteral("feedArea"));
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent, because setWidget below hands it to the scroll area, which then owns
    // it.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("feedPage"));
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 8, 0, 12);
    m_column = new QWidget(page);
    // The column has the only stretch factor, so it takes the full width until fitColumn's cap
    // stops it; the two spacers then share the rest. With a width of 1000 and a cap of 600, 200 is
    // left on each side.
    centre->addStretch(0);
    centre->addWidget(m_column, 1);
    centre->addStretch(0);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    const QString scopeForCards = m_scope;
    // The list calls this to build a card for a post. The actions may be called late, so they hold
    // a QPointer to the tab and do nothing once it is gone.
    m_list = new PostFeedList(
        [this, scopeForCards](const QJsonObject& post, QWidget* parent) {
            const QString id = communitypost::id(post);
            QPointer<CommunityFeedTab> self = this;
            PostCardActions a;
            // Likes and saves carry only the id, since the notifier looks the post up in its
            // current state; the card's copy may be out of date by the time of the tap.
            a.onLike = [self, id] {
                if (self && self->notifier())
                    fireAndForget(self->notifier()->toggleLike(id), "[Feed]");
            };
            a.onSave = [self, id] {
                if (self && self->notifier())
                    fireAndForget(self->notifier()->toggleSave(id), "[Feed]");
            };
            // Here the whole post is captured, so the comments open with the content the card was
            // built from.
            a.onComment = [self, post] {
                if (self)
                    self->openComments(post);
            };
            a.onDelete = [self, id] {
                if (self)
                    fireAndForget(self->deletePost(id), "[Feed]");
            };
            a.onParticipate = [self, post] {
                if (self)
                    fireAndForget(self->participate(post), "[Feed]");
            };
            a.openProfile = m_openProfile;
            // When nobody is signed in myId is empty, and without the first test it would match a
            // post whose author id is empty too.
            const bool own = !myId().isEmpty() && communitypost::authorId(post) == myId();
            return new PostCard(m_ref, post, a, own, scopeForCards, parent);
        },
        m_column);
    m_list->setFitsContent(true);
    m_columnLayout->addWidget(m_list);
    m_footer = new QWidget(m_column);
    auto* fl = new QHBoxLayout(m_footer);
    fl->setContentsMargins(20, 20, 20, 20);
    m_footerSpinner = new ProgressRing(24, 2, AppColors::primary, m_footer);
    m_footerSpinner->setObjectName(QStringLiteral("feedMoreSpinner"));
    fl->addWidget(m_footerSpinner, 0, Qt::AlignCenter);
    m_columnLayout->addWidget(m_footer);
    m_columnLayout->addStretch(1);
    m_area->setWidget(page);
    m_stack->addWidget(m_area);
    connect(m_list, &PostFeedList::postTapped, this, &CommunityFeedTab::postOpened);
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
    // The range changes without a scroll when posts are added or the window is resized, and the
    // view may then already be near the end, so the same check runs again.
    connect(m_area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScroll(); });
    connect(m_area, &PullRefreshArea::refreshRequested, this, [this] { fireAndForget(refresh(), "[Feed]"); });

    // "N nuovi post", floating over the list.
    m_pill = new QPushButton(this);
    m_pill->setObjectName(QStringLiteral("newPostsPill"));
    m_pill->setCursor(Qt::PointingHandCursor);
    m_pill->setFont(AppTheme::font(13, 700));
    m_pill->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border-radius: 16px; "
                                         "padding: 6px 16px; }")
                              .arg(AppColors::primary.name()));
    // The pill is in no layout: placePill positions it and onState shows it when there is
    // something to count.
    m_pill->hide();
    connect(m_pill, &QPushButton::clicked, this, [this] {
        if (CommunityFeedNotifier* n = notifier())
            fireAndForget(n->consumeNewPosts(), "[Feed]");
        // With no start value set, the animation runs from wherever the bar is now, and it deletes
        // itself when it ends.
        auto* scroll = new QPropertyAnimation(m_area->verticalScrollBar(), "value", this);
        scroll->setDuration(300);
        scroll->setEasingCurve(QEasingCurve::OutCubic);
        scroll->setEndValue(0);
        scroll->start(QAbstractAnimation::DeleteWhenStopped);
    });

    m_ref.watch(communityFeedProvider(m_scope), this,
                std::function<void(CommunityFeedNotifier&)>([this](CommunityFeedNotifier& n) { onState(n.state()); }));
    // Only the local feed has a showcase. While the provider holds no value, onShowcase gets an
    // empty object and so shows none.
    if (m_scope == QLatin1String("local")) {
        m_ref.watch(pinnedShowcaseProvider(std::nullopt), this,
                    std::function<void(const AsyncValue<QJsonObject>&)>(
                        [this](const AsyncValue<QJsonObject>& v) { onShowcase(v.value.value_or(QJsonObject())); }));
    }
    // This reacts to ids set while the tab exists; the deferred call in showEvent looks for one
    // that was set earlier.
    m_ref.listen(pendingOpenPostId, this,
                 std::function<void(const std::optional<QString>&)>([this](const std::optional<QString>&) { onPendingPost(); }));
}

CommunityFeedTab::~CommunityFeedTab() = default;

// Defined here because the header only forward-declares PinnedShowcase, and QPointer needs the
// full type to hand out the pointer.
PinnedShowcase* CommunityFeedTab::showcase() const { return m_showcase.data(); }

// Looked up again at each use rather than stored; the callers here test it for null, and again
// after a wait.
CommunityFeedNotifier* CommunityFeedTab::notifier() const { return m_ref.notifier(communityFeedProvider(m_scope)); }

// Empty when there is no auth notifier or no signed-in user.
QString CommunityFeedTab::myId() const
{
    const auto auth = m_ref.read(authProvider);
    return auth && auth->state().user ? auth->state().user->id : QString();
}

QString CommunityFeedTab::view() const
{
    QWidget* current = m_stack->currentWidget();
    if (current == m_skeleton)
        return QStringLiteral("loading");
    if (current == m_empty)
        return m_retry->isVisible() ? QStringLiteral("error") : QStringLiteral("empty");
    return QStringLiteral("posts");
}

// Loading wins over everything, even over posts already held, and an error gets its own page only
// when there are no posts. With posts present the list stays and the error is not shown here.
void CommunityFeedTab::onState(const CommunityFeedState& state)
{
    // Stored before the list is filled, because new posts change the scroll range and onScroll
    // reads this flag.
    m_hasMore = state.hasMore;
    if (state.loading) {
        m_stack->setCurrentWidget(m_skeleton);
    } else if (state.posts.isEmpty()) {
        showEmpty(state.error);
    } else {
        // The feed holds pointers to posts while the list wants values; QJsonObject shares its
        // data implicitly, so these copies are cheap.
        QList<QJsonObject> posts;
        posts.reserve(state.posts.size());
        for (const FeedPost& post : state.posts)
            posts.append(*post);
        m_list->setPosts(std::move(posts));
        m_stack->setCurrentWidget(m_area);
    }
    // The footer stays for as long as another page exists, and its ring shows only while that page
    // is loading.
    m_footer->setVisible(state.hasMore);
    m_footerSpinner->setVisible(state.loadingMore);
    m_pill->setVisible(state.newPostCount > 0 && !state.loading);
    // The text goes in before placePill, which measures the button to centre it.
    if (state.newPostCount > 0) {
        m_pill->setText(newPostsPillText(state.newPostCount));
        placePill();
    }
}

// Fills the one page that serves both cases. A given error decides icon, colour and text; without
// one the wording depends on the scope.
void CommunityFeedTab::showEmpty(const std::optional<QString>& error)
{
    const bool global = m_scope == QLatin1String("global");
    m_emptyIcon->setText(error ? QStringLiteral("⚠") : (global ? QStringLiteral("🌐") : QStringLiteral("💬")));
    QPalette palette = m_emptyIcon->palette();
    palette.setColor(QPalette::WindowText, error ? CommunityColors::red : CommunityColors::grey600);
    m_emptyIcon->setPalette(palette);
    if (error) {
        m_emptyTitle->setText(QStringLiteral("Impossibile caricare i post"));
        m_emptyText->setText(*error);
    } else {
        m_emptyTitle->setText(QStringLiteral("Nessun post"));
        m_emptyText->setText(global ? QStringLiteral("Sii il primo a condividere con tutti!")
                                    : QStringLiteral("Sii il primo a postare!"));
    }
    // Trying again is offered only after a failure, not for a feed that is simply empty.
    m_retry->setVisible(bool(error));
    m_stack->setCurrentWidget(m_empty);
}

void CommunityFeedTab::onScroll()
{
    QScrollBar* bar = m_area->verticalScrollBar();
    // A maximum of 0, as before the first layout, would otherwise pass for the end of the list,
    // because 0 is not less than 0 - 200.
    if (m_stack->currentWidget() != m_area || !m_hasMore || bar->maximum() <= 0)
        return;
    // With a maximum of 1000 and the margin of 200, the next page is asked for from position 800
    // on, before the reader reaches the end.
    if (bar->value() >= bar->maximum() - kLoadMoreMargin)
        if (CommunityFeedNotifier* n = notifier())
            fireAndForget(n->loadMore(), "[Feed]");
}

// Replaces the whole showcase with each answer instead of updating it. Entries of "posts" that are
// not objects are dropped, and a "gym" that is not an object counts as none.
void CommunityFeedTab::onShowcase(const QJsonObject& answer)
{
    const QJsonValue gymValue = answer.value(QStringLiteral("gym"));
    std::optional<QJsonObject> gym;
    if (gymValue.isObject())
        gym = gymValue.toObject();
    QList<QJsonObject> posts;
    for (const QJsonValue& v : answer.value(QStringLiteral("posts")).toArray())
        if (v.isObject())
            posts.append(v.toObject());
    // Deleting the widget also takes it out of the layout and clears the QPointer, so showcase()
    // returns null if the method ends just below. Deleting null on the first answer does nothing.
    delete m_showcase;
    if (!gym && posts.isEmpty())
        return;
    QPointer<CommunityFeedTab> self = this;
    PinnedShowcaseActions actions;
    actions.onPostTap = [self, gym](const QJsonObject& post) {
        if (self)
            pinnedshowcase::openPost(self, self->m_ref, gym, post);
    };
    // Without a gym onGymTap stays unset. The route is built from the gym's owner_id, and a tap
    // does nothing when that is empty.
    if (gym) {
        const QString owner = communitypost::text(*gym, QStringLiteral("owner_id"));
        actions.onGymTap = [self, owner] {
            if (self && !owner.isEmpty())
                self->m_ref.read(appNavigatorProvider)->push(QStringLiteral("/gym/") + owner);
        };
    }
    actions.onBook = [self] {
        if (!self)
            return;
        const auto sheets = self->m_ref.read(intentSheetsProvider);
        // The sheet opener is a replaceable hook; while it is unset the tap has no effect.
        if (sheets && sheets->bookAppointment)
            sheets->bookAppointment(self, self->m_ref, QString());
    };
    actions.onTrainerTap = [self](const QString& trainerId) {
        if (self && !trainerId.isEmpty())
            self->m_ref.read(appNavigatorProvider)->push(QStringLiteral("/user/") + trainerId);
    };
    m_showcase = new PinnedShowcase(m_ref, posts, gym, std::move(actions), m_column);
    // Index 0 keeps the showcase above the list and the footer, which the constructor added
    // earlier.
    m_columnLayout->insertWidget(0, m_showcase);
}

void CommunityFeedTab::openComments(const QJsonObject& post) { Q_EMIT commentsRequested(post); }

void CommunityFeedTab::onPendingPost()
{
    // A tab that was never shown leaves the id alone, so that it remains for the tab the user is
    // looking at.
    if (!isVisible() && !m_shownOnce)
        return;
    const std::optional<QString> id = m_ref.get(pendingOpenPostId);
    // A call set off by the clearing below also ends here.
    if (!id || id->isEmpty())
        return;
    // One notification opens one post: the first tab to see it takes it.
    m_ref.set(pendingOpenPostId, std::optional<QString>());
    // A post already in the feed opens at once without a request; otherwise it is fetched.
    if (CommunityFeedNotifier* n = notifier()) {
        for (const FeedPost& post : n->state().posts) {
            if (communitypost::id(*post) == *id) {
                openComments(*post);
                return;
            }
        }
    }
    fireAndForget(fetchAndOpenPost(*id), "[Feed]");
}

// The id is taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<> CommunityFeedTab::fetchAndOpenPost(QString postId)
{
    QPointer<CommunityFeedTab> self = this;
    const auto ops = m_ref.read(clientCommunityOpsProvider);
    QJsonObject post;
    try {
        post = co_await ops->getPostById(postId);
    } catch (const std::exception&) {
        // When the fetch fails the comments still open, with a post that holds nothing but its id.
        post = QJsonObject{{QStringLiteral("id"), postId}};
    }
    if (self)
        self->openComments(post);
}

// The card goes only after the backend has accepted the deletion. A refusal is logged and the feed
// stays as it was.
QCoro::Task<> CommunityFeedTab::deletePost(QString postId)
{
    QPointer<CommunityFeedTab> self = this;
    const auto ops = m_ref.read(clientCommunityOpsProvider);
    try {
        co_await ops->deleteCommunityPost(postId);
    } catch (const std::exception& e) {
        qDebug() << "[Feed] delete refused:" << e.what();
        co_return;
    }
    if (self && self->notifier())
        self->notifier()->removePost(postId);
}

QCoro::Task<> CommunityFeedTab::participate(QJsonObject post)
{
    QPointer<CommunityFeedTab> self = this;
    CommunityFeedNotifier* n = notifier();
    if (!n)
        co_return;
    // False also means that the user has just left the event, so the haptic and the dialog follow
    // only a successful joining.
    const bool joined = co_await n->toggleParticipation(communitypost::id(post));
    if (!joined || !self)
        co_return;
    Haptics::medium();
    EventConfirmationDialog::open(
        self->m_ref, self,
        communitypost::text(post, QStringLiteral("event_title"), QStringLiteral("Evento")),
        shownDate(communitypost::text(post, QStringLiteral("event_date"))));
}

// A pull forces the first page again instead of asking only for newer posts, and the local feed's
// showcase is reloaded with it.
QCoro::Task<> CommunityFeedTab::refresh()
{
    QPointer<CommunityFeedTab> self = this;
    if (m_scope == QLatin1String("local"))
        m_ref.invalidate(pinnedShowcaseProvider(std::nullopt));
    CommunityFeedNotifier* n = notifier();
    if (n)
        co_await n->loadFeed(true);
    // Reached without a notifier too, so the pull indicator does not keep turning.
    if (self)
        self->m_area->setRefreshing(false);
}

// Centres the pill 12 pixels below the top. The size is adjusted first because the position
// depends on it: a tab 400 wide and a pill 120 wide give x = 140. Raising it keeps it above the
// current page.
void CommunityFeedTab::placePill()
{
    m_pill->adjustSize();
    m_pill->move((width() - m_pill->width()) / 2, 12);
    m_pill->raise();
}

void CommunityFeedTab::fitColumn()
{
    // QWIDGETSIZE_MAX is Qt's default maximum, so this lifts the cap again when the layout stops
    // being a desktop one.
    m_column->setMaximumWidth(layoutbreakpoint::isDesktop(this) ? kNarrowColumn : QWIDGETSIZE_MAX);
}

void CommunityFeedTab::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitColumn();
    placePill();
}

void CommunityFeedTab::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    fitColumn();
    if (!m_shownOnce) {
        // Set before the timer fires, so onPendingPost passes its visibility test even if the tab
        // has been hidden again by then.
        m_shownOnce = true;
        // After the first frame: a post asked for before any tab existed.
        QPointer<CommunityFeedTab> self = this;
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->onPendingPost();
        });
    }
}
