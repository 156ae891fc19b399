/*
 * Shows one user's profile by loading it as JSON and rebuilding the page from that JSON. The
 * constructor lays out a three-page stack and starts load(), which passes to doLoad() or waits for
 * the one in progress. doLoad() stores the result, calls render() and then emits loadFinished.
 * render() picks the shimmer, error or loaded page, and for the last one discards the old body and
 * has buildBody() make a new one from m_profile. Button states come from the busy flags at each
 * rebuild, and post cards are added in batches as the user scrolls.
 */
#include "features/profiles/user_profile_screen.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/chat_page.h"
#include "features/chat/client_messaging_ops.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/profiles/followers_screen.h"
#include "features/profiles/profile_format.h"
#include "features/profiles/profile_safety.h"
#include "features/profiles/profile_slots.h"
#include "features/profiles/trainer_plans.h"
#include "features/profiles/user_profile_parts.h"
#include "kit/app_menu.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"

#include <QCoroSignal>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace profileparts;

namespace {

// Cards created per step: with 25 posts the column grows to 10, then 20, then 25.
constexpr int kPostBatch = 10;

// A missing key or a value that is not a boolean reads as false, so an incomplete profile counts
// as not self, not blocked and not followed.
bool profileFlag(const QJsonObject& p, const char* key) { return p.value(QLatin1String(key)).toBool(false); }

} // namespace

// m_plans is given m_userId because the userId parameter has already been moved from by then; this
// relies on m_userId being declared before m_plans in the class. The widgets created here without
// a parent get one when they are added to the stack or the layouts below.
UserProfileScreen::UserProfileScreen(ProviderContainer& ref, QString userId, std::function<void()> backAction,
                                     QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_userId(std::move(userId))
    , m_backAction(std::move(backAction))
    , m_plans(new TrainerPlans(ref, this, m_userId))
    , m_stack(new QStackedWidget(this))
    , m_loadedPage(new QWidget)
    , m_title(new QLabel)
    , m_menuButton(new QToolButton)
    , m_area(new PullRefreshArea)
{
    setObjectName(QStringLiteral("UserProfileScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    // The order of the addWidget calls on the stack is fixed: render() selects the shimmer as
    // index 0 and the error label as index 1, and casts widget(1) to QLabel.
    m_stack->addWidget(new DashboardShimmer);
    auto* error = new QLabel;
    error->setObjectName(QStringLiteral("profileError"));
    error->setAlignment(Qt::AlignCenter);
    error->setFont(AppTheme::font(15));
    StyledText::setTextColour(error, AppColors::grey500);
    m_stack->addWidget(error);

    auto* page = new QVBoxLayout(m_loadedPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 12, 8);
    auto* back = new QPushButton(QStringLiteral("←"));
    back->setObjectName(QStringLiteral("backButton"));
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(40, 40);
    back->setFont(AppTheme::font(20, 600));
    // No padding: the application's button padding left the 40 px square no room for the arrow.
    back->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; }")
                            .arg(AppColors::text.name()));
    connect(back, &QPushButton::clicked, this, &UserProfileScreen::goBack);
    bar->addWidget(back);
    m_title->setObjectName(QStringLiteral("profileTitle"));
    m_title->setFont(AppTheme::font(18, 800));
    StyledText::setTextColour(m_title, AppColors::text);
    m_title->setMinimumWidth(0);
    bar->addWidget(m_title, 1);
    m_menuButton->setObjectName(QStringLiteral("profileMenuButton"));
    m_menuButton->setAccessibleName(QStringLiteral("Menu"));
    m_menuButton->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("more-vert"), 22, AppColors::text,
                                                    devicePixelRatioF())));
    m_menuButton->setIconSize(QSize(22, 22));
    m_menuButton->setCursor(Qt::PointingHandCursor);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px 10px; }"));
    connect(m_menuButton, &QToolButton::clicked, this, &UserProfileScreen::showMenu);
    bar->addWidget(m_menuButton);
    page->addLayout(bar);
    m_area->setObjectName(QStringLiteral("profileScroll"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport stays unfilled so that the colour painted by paintEvent shows through behind
    // the body.
    m_area->viewport()->setAutoFillBackground(false);
    page->addWidget(m_area, 1);
    m_stack->addWidget(m_loadedPage);

    connect(m_area, &PullRefreshArea::refreshRequested, this, [this] {
        // self a parameter, kept in the coroutine's frame: a capture would die with the
        // closure at the end of this slot, while the refresh still runs.
        auto pull = [](QPointer<UserProfileScreen> self) -> QCoro::Task<> {
            // Going through load() means a pull made during a running load ends together with that
            // load instead of sending a second request. The screen may be destroyed during the
            // wait, hence the check before the spinner is stopped.
            co_await self->load();
            if (self)
                self->m_area->setRefreshing(false);
        };
        fireAndForget(pull(QPointer<UserProfileScreen>(this)), "[UserProfile]");
    });
    // More post cards as the end comes near.
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // m_postsColumn is null when the body has no cards, such as for a private profile. With a
        // scroll maximum of 2400 the next batch is requested from 1801 on; addPostCards caps the
        // total at the number of posts.
        if (m_postsColumn && value > m_area->verticalScrollBar()->maximum() - 600)
            addPostCards(m_postsShown + kPostBatch);
    });
    // The plans arrive separately from the profile, and buildActions chooses between the plans
    // button and the friendship button by them, so a change needs a fresh render.
    connect(m_plans, &TrainerPlans::changed, this, &UserProfileScreen::render);
    // m_loading is still true here, so this first render selects the shimmer before the request
    // starts.
    render();
    fireAndForget(load(), "[UserProfile]");
}

void UserProfileScreen::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), AppColors::background);
}

// A caller that finds a load running waits for its loadFinished signal and sends no request of its
// own. Since doLoad emits that signal after render(), either way the page has been rebuilt by the
// time the caller continues.
QCoro::Task<> UserProfileScreen::load()
{
    if (m_loadRunning) {
        co_await qCoro(this, &UserProfileScreen::loadFinished);
        co_return;
    }
    co_await doLoad();
}

QCoro::Task<> UserProfileScreen::doLoad()
{
    // Set before the first suspension, so that a load() arriving while the request is out joins
    // this one.
    m_loadRunning = true;
    QPointer<UserProfileScreen> self = this;
    auto ops = m_ref.read(clientCommunityOpsProvider);
    // A local copy, because the failure branch below logs the id and may run after the screen has
    // been destroyed.
    const QString id = m_userId;
    std::optional<QJsonObject> loaded;
    try {
        loaded = co_await ops->getPublicUserProfile(id);
    } catch (const std::exception& e) {
        // The logged body stays "null" unless the exception is an ApiError that carries a
        // response.
        QString body = QStringLiteral("null");
        if (const auto* api = dynamic_cast<const ApiError*>(&e); api && api->response())
            body = QString::fromUtf8(api->response()->rawBody);
        qWarning().noquote() << QStringLiteral("[UserProfile] Failed to load user ") + id + QStringLiteral(": ") +
                                    exceptionText(std::current_exception());
        qWarning().noquote() << QStringLiteral("[UserProfile] Response: ") + body;
    }
    // From here on members are touched through self, after checking that the screen outlived the
    // request. Both flags are then cleared on success and failure alike, which lets render() leave
    // the shimmer and a later load() start a new request.
    if (!self)
        co_return;
    self->m_loadRunning = false;
    self->m_loading = false;
    if (loaded) {
        self->m_profile = *loaded;
        // Plans are fetched for trainers. The name is handed over before the reload starts, and
        // the reload's result comes back through the changed signal as another render.
        if (loaded->value(QStringLiteral("role")).toString() == QLatin1String("trainer")) {
            self->m_plans->setTrainerName(loaded->value(QStringLiteral("username")).toString());
            self->m_plans->reload();
        }
    } else {
        self->m_error = QStringLiteral("Impossibile caricare il profilo");
    }
    self->render();
    // Emitted last: coroutines waiting in load() resume with the new page in place, and
    // m_loadRunning is already false, so a listener may start another load.
    Q_EMIT self->loadFinished();
}

// Rebuilds the visible state from the members, so it can be called after any change to them. The
// loaded page keeps its bar and scroll area; the body inside the scroll area is replaced each
// time.
void UserProfileScreen::render()
{
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // This also catches the case of no profile without an error text, so m_profile can be
    // dereferenced below.
    if (!m_error.isEmpty() || !m_profile) {
        auto* error = static_cast<QLabel*>(m_stack->widget(1));
        error->setText(m_error);
        m_stack->setCurrentIndex(1);
        return;
    }
    const QJsonObject& p = *m_profile;
    m_title->setText(QLatin1Char('@') + p.value(QStringLiteral("username")).toString());
    m_menuButton->setVisible(!profileFlag(p, "is_self"));
    // Read before the old body is taken out, since replacing the body changes the scroll range and
    // with it the value.
    const int scroll = m_area->verticalScrollBar()->value();
    // The earnings section sits inside the old body. Moving it to the screen first keeps it from
    // being deleted with that body; buildBody then puts the same widget into the new one.
    if (m_earnings)
        m_earnings->setParent(this);
    // deleteLater leaves the old widgets alive until control is back in the event loop, so a click
    // handler of one of them can cause a render without its button vanishing under it.
    if (QWidget* old = m_area->takeWidget())
        old->deleteLater();
    m_body = buildBody();
    m_area->setWidget(m_body);
    m_body->setAutoFillBackground(false); // setWidget turns it on; the screen paints the colour
    m_stack->setCurrentWidget(m_loadedPage);
    // The scroll range for the new body is not settled until its layout has run, and a value set
    // now could be cut to a smaller range. The position is therefore restored on the next pass of
    // the event loop.
    if (scroll > 0) {
        QPointer<PullRefreshArea> area = m_area;
        QTimer::singleShot(0, this, [area, scroll] {
            if (area)
                area->verticalScrollBar()->setValue(scroll);
        });
    }
}

// Returns a widget without a parent, which the scroll area takes over in render(). It requires
// m_profile to be set, and it resets the post column state that addPostCards and the scroll
// handler use.
QWidget* UserProfileScreen::buildBody()
{
    const QJsonObject& p = *m_profile;
    const bool self = profileFlag(p, "is_self");
    const bool blocked = profileFlag(p, "is_blocked_by_me");
    const QString role = p.value(QStringLiteral("role")).toString(QStringLiteral("client"));
    auto* outer = new QWidget;
    outer->setObjectName(QStringLiteral("profileBody"));
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(16, 0, 16, 0);
    auto* column = new QWidget(outer);
    // Stretches of 1, 100 and 1 give a narrow window almost wholly to the column. Once the column
    // reaches its 600 px limit the rest is shared by the sides: of 968 px inside the margins, 368
    // remain, 184 on each side.
    column->setMaximumWidth(600);
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 8, 0, 100);
    col->setSpacing(14);

    col->addWidget(buildHeader(p, column));
    if (!self)
        col->addWidget(buildActions(p, column));
    // A blocked user gets no pills; buildActions shows the blocked notice for that profile
    // instead.
    if (!self && !blocked) {
        if (QWidget* pills = statePills(p, column))
            col->addWidget(pills);
    }
    // Earnings appear just for a trainer looking at the own profile. The section is created on the
    // first such render if the slot provides a builder, and later renders reuse it through
    // m_earnings.
    if (self && role == QLatin1String("trainer")) {
        const auto hooks = m_ref.read(profileSlotsProvider);
        if (!m_earnings && hooks->commissionsSection)
            m_earnings = earningsSection(hooks->commissionsSection(m_ref, nullptr), nullptr);
        if (m_earnings)
            col->addWidget(m_earnings);
    }
    col->addWidget(divider(column));

    // The previous column belongs to the body being thrown away. Clearing the pointer and the
    // count makes the cards start again from the first post and keeps the scroll handler off a
    // column that is going away.
    m_postsColumn = nullptr;
    m_postsShown = 0;
    // Friendship lifts the privacy, following does not: a follower who is no friend still gets the
    // private notice. The test comes before the one for empty posts, so a private profile is never
    // reported as having none.
    const bool hidden = p.value(QStringLiteral("privacy_mode")).toString() == QLatin1String("private") &&
                        !profileFlag(p, "is_friend") && !self;
    const QJsonArray posts = p.value(QStringLiteral("posts")).toArray();
    if (hidden) {
        col->addWidget(privateNotice(column));
    } else if (posts.isEmpty()) {
        col->addWidget(centredNote(QStringLiteral("Nessun post"), QStringLiteral("profileNoPosts"), column));
    } else {
        auto* postsBox = new QWidget(column);
        postsBox->setObjectName(QStringLiteral("profilePosts"));
        m_postsColumn = new QVBoxLayout(postsBox);
        m_postsColumn->setContentsMargins(0, 0, 0, 0);
        m_postsColumn->setSpacing(12);
        col->addWidget(postsBox);
        addPostCards(kPostBatch);
    }
    col->addStretch(1);
    return outer;
}

// upTo is the total wanted, not the number to add. m_postsShown is both the count so far and the
// next index: with 25 posts, calls with 10, 20 and 30 add posts 0–9, 10–19 and 20–24, and further
// calls add nothing.
void UserProfileScreen::addPostCards(int upTo)
{
    if (!m_postsColumn || !m_profile)
        return;
    const QJsonArray posts = m_profile->value(QStringLiteral("posts")).toArray();
    const int end = std::min<int>(upTo, int(posts.size()));
    for (; m_postsShown < end; ++m_postsShown)
        m_postsColumn->addWidget(new UserPostCard(m_ref, posts.at(m_postsShown).toObject()));
}

QWidget* UserProfileScreen::buildHeader(const QJsonObject& p, QWidget* parent)
{
    HeaderCounts counts;
    // Without a post_count from the server, the number of posts delivered with the profile stands
    // in for it.
    counts.posts = p.contains(QStringLiteral("post_count")) ? p.value(QStringLiteral("post_count")).toInteger()
                                                            : p.value(QStringLiteral("posts")).toArray().size();
    counts.followers = p.value(QStringLiteral("follower_count")).toInteger();
    counts.following = p.value(QStringLiteral("following_count")).toInteger();
    // The numbers are the tabs of the follow list: 0 opens it at the followers, 1 at the followed
    // users.
    return profileHeader(
        m_ref, p, counts, [this] { openFollowList(0); }, [this] { openFollowList(1); }, parent);
}

QWidget* UserProfileScreen::buildActions(const QJsonObject& p, QWidget* parent)
{
    const QString username = p.value(QStringLiteral("username")).toString();
    // For a blocked user the notice replaces the follow, message and friendship buttons
    // altogether. Its button runs the same handleSafetyAction as the menu; username is captured by
    // value because p refers to a profile that a reload may replace.
    if (profileFlag(p, "is_blocked_by_me"))
        return blockedNotice(username, [this, username] {
            fireAndForget(handleSafetyAction(QStringLiteral("unblock"), username), "[UserProfile]");
        }, parent);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("profileActions"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    const bool following = profileFlag(p, "is_following");
    auto* follow = actionButton(following ? QStringLiteral("Seguito") : QStringLiteral("Segui"),
                                following ? ButtonLook::outlined : ButtonLook::filled,
                                QStringLiteral("profileFollowButton"), box);
    // The buttons are new after each rebuild, so their busy look has to be applied again from the
    // flags.
    setButtonBusy(follow, m_followBusy);
    // The captured value is the state this button was drawn with, so the click acts on what the
    // user saw.
    connect(follow, &QPushButton::clicked, this,
            [this, following] { fireAndForget(toggleFollow(following), "[UserProfile]"); });
    row->addWidget(follow, 1);
    auto* message = actionButton(QStringLiteral("Messaggio"), ButtonLook::filled, QStringLiteral("profileMessageButton"), box);
    setButtonBusy(message, m_messageBusy);
    connect(message, &QPushButton::clicked, this, [this] { fireAndForget(messageUser(), "[UserProfile]"); });
    row->addWidget(message, 1);
    col->addLayout(row);

    const bool trainer = p.value(QStringLiteral("role")).toString() == QLatin1String("trainer");
    const QString status = p.value(QStringLiteral("friendship_status")).toString(QStringLiteral("none"));
    // A trainer with offerings gets the plans button in place of a friendship button. A trainer
    // without any, or whose plans have not arrived yet, falls through to the friendship states
    // like other users.
    if (trainer && !m_plans->offerings().isEmpty()) {
        auto* plans = actionButton(QStringLiteral("Vedi Piani"), ButtonLook::filled, QStringLiteral("profilePlansButton"), box);
        plans->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("dumbbell"), 18, AppColors::onPrimary)));
        connect(plans, &QPushButton::clicked, this, [this] { fireAndForget(m_plans->showSheet(), "[UserProfile]"); });
        col->addWidget(plans);
    } else if (status != QLatin1String("friends")) {
        // An outgoing request can be withdrawn and an incoming one accepted; "none" and any
        // unknown status offer to add the user. Status "friends" never gets here and shows no
        // button.
        QPushButton* friendship = nullptr;
        if (status == QLatin1String("pending_outgoing")) {
            friendship = actionButton(QStringLiteral("Richiesta inviata"), ButtonLook::grey, QStringLiteral("profileFriendshipButton"), box);
            connect(friendship, &QPushButton::clicked, this, [this] { fireAndForget(cancelFriendRequest(), "[UserProfile]"); });
        } else if (status == QLatin1String("pending_incoming")) {
            friendship = actionButton(QStringLiteral("Accetta"), ButtonLook::filled, QStringLiteral("profileFriendshipButton"), box);
            connect(friendship, &QPushButton::clicked, this, [this] { fireAndForget(acceptFriendRequest(), "[UserProfile]"); });
        } else {
            friendship = actionButton(QStringLiteral("Aggiungi"), ButtonLook::filled, QStringLiteral("profileFriendshipButton"), box);
            friendship->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("people"), 18, AppColors::onPrimary)));
            connect(friendship, &QPushButton::clicked, this, [this] { fireAndForget(addFriend(), "[UserProfile]"); });
        }
        // One flag covers all three friendship actions, so whichever button a rebuild shows during
        // a request is busy.
        setButtonBusy(friendship, m_friendBusy);
        col->addWidget(friendship);
    }
    return box;
}

// Reads the same menuEntries list as showMenu but opens nothing, so the texts match what the menu
// would show for the current profile.
QStringList UserProfileScreen::safetyMenuTexts() const
{
    QStringList out;
    if (!m_profile || profileFlag(*m_profile, "is_self"))
        return out;
    for (const profilesafety::MenuEntry& e : profilesafety::menuEntries(*m_profile))
        out << (e.isDivider() ? QStringLiteral("—") : e.label);
    return out;
}

// The entries are worked out from the profile at the moment of opening, so a menu opened after a
// reload reflects the new state. Each menu is a new object that deletes itself on closing.
void UserProfileScreen::showMenu()
{
    if (!m_profile || profileFlag(*m_profile, "is_self"))
        return;
    auto* menu = new AppMenu(this);
    menu->setObjectName(QStringLiteral("profileSafetyMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString username = m_profile->value(QStringLiteral("username")).toString();
    for (const profilesafety::MenuEntry& e : profilesafety::menuEntries(*m_profile)) {
        if (e.isDivider()) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(e.label);
        a->setData(e.action);
        AppMenu::setDanger(a, e.red);
        // Copied for the lambda, because e refers to an element of a temporary list that is gone
        // when the entry is triggered.
        const QString action = e.action;
        connect(a, &QAction::triggered, this,
                [this, action, username] { fireAndForget(handleSafetyAction(action, username), "[UserProfile]"); });
    }
    menu->popupUnder(m_menuButton);
}

// A back action given by the creator takes precedence over the navigator. Without one the route is
// popped, or "/home" opened when this screen is the first route and there is nothing to pop.
void UserProfileScreen::goBack()
{
    if (m_backAction) {
        m_backAction();
        return;
    }
    auto nav = m_ref.read(appNavigatorProvider);
    if (nav->canPop())
        nav->pop();
    else
        nav->go(QStringLiteral("/home"));
}

// Without an overlay host around this widget the message is dropped.
void UserProfileScreen::snackError(const QString& text)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, AppColors::error, 4000);
}

// The list needs the username from the profile, so before the first successful load a call does
// nothing.
void UserProfileScreen::openFollowList(int tab)
{
    if (!m_profile)
        return;
    openFollowersScreen(this, m_ref, m_userId, m_profile->value(QStringLiteral("username")).toString(), tab);
}
