/*
 * Shows the community as one stacked layout with two kinds of page: the tabs with their feeds, and
 * a profile holder laid over them while one is open. The tabs report taps back through callbacks
 * and signals, which lead to openProfile() or to the comment and detail sheets. Opening the
 * composer and the banner tour is requested through integer ticks in the provider container, so
 * other shells can ask for them without knowing this widget. The floating pills sit outside the
 * layouts and are positioned by hand on each resize. Sheets, tours and profiles can vanish on
 * their own, so they are held in QPointers.
 */
#include "features/community/community_screen.h"

#include "core/platform/provider_container.h"
#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_composer_sheet.h"
#include "features/community/community_discover_tab.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/community_feed_tab.h"
#include "features/community/community_glyphs.h"
#include "features/community/community_profile_page.h"
#include "features/community/community_provider.h"
#include "features/community/create_post_sheet.h"
#include "features/community/post_comments.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/providers/shared_state_providers.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/in_screen_spotlight.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBannerRight = 16;
constexpr int kBannerBottom = 2;
constexpr int kPillGap = 8;

// A floating pill over the feeds, bottom right.
QPushButton* communityScreenPill(const QString& name, const QString& text, QWidget* parent)
{
    auto* pill = new QPushButton(parent);
    pill->setObjectName(name);
    pill->setCursor(Qt::PointingHandCursor);
    pill->setText(text);
    pill->setFont(AppTheme::font(13, 700));
    // The translucent colours are written as HexArgb, because plain name() drops the alpha and the
    // pill would turn opaque.
    pill->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                       "border-radius: 18px; padding: 8px 16px; }")
            .arg(AppColors::primary.name(), AppColors::black(0.55).name(QColor::HexArgb),
                 AppColors::withOpacity(AppColors::primary, 0.6).name(QColor::HexArgb)));
    return pill;
}

} // namespace

// The container is kept by reference and used again in the destructor, so it has to outlive the
// screen. The role is looked at once, here: a pill that is not created now stays null, and the
// code that uses it checks for that.
CommunityScreen::CommunityScreen(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("CommunityScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::background);
    setPalette(palette);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_tabsPage = new QWidget(this);
    auto* v = new QVBoxLayout(m_tabsPage);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_tabs = new QTabBar(m_tabsPage);
    m_tabs->setObjectName(QStringLiteral("communityTabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    // The order of these labels must match the order in which the pages are added below, because
    // the tab index is passed straight to the page stack. activeScope() also relies on "Globale"
    // being at index 2.
    for (const char* label : {"Palestra", "Scopri", "Globale"})
        m_tabs->addTab(QString::fromUtf8(label));
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab { color: %1; background: transparent; padding: 12px 8px; "
                                         "border: none; border-bottom: 2px solid transparent; font-weight: 600; }"
                                         "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }")
                              .arg(CommunityColors::grey500.name(), AppColors::primary.name()));
    v->addWidget(m_tabs);
    m_pages = new QStackedWidget(m_tabsPage);
    const auto open = [this](const QString& kind, const QString& id) { openProfile(kind, id); };
    m_local = new CommunityFeedTab(m_ref, QStringLiteral("local"), open, m_pages);
    m_discover = new CommunityDiscoverTab(m_ref, open, m_pages);
    m_global = new CommunityFeedTab(m_ref, QStringLiteral("global"), open, m_pages);
    m_pages->addWidget(m_local);
    m_pages->addWidget(m_discover);
    m_pages->addWidget(m_global);
    v->addWidget(m_pages, 1);
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    for (CommunityFeedTab* tab : {m_local, m_global}) {
        // Copied for the lambdas, which run long after this loop has moved on to the other feed. A
        // post from the global feed therefore opens its sheets with "global", whatever tab is
        // current by then.
        const QString scope = tab->scope();
        connect(tab, &CommunityFeedTab::commentsRequested, this, [this, scope](const QJsonObject& post) {
            openCommentsSheet(m_ref, this, post, scope, [this](const QString& userId) {
                openProfile(QStringLiteral("user"), userId);
            });
        });
        connect(tab, &CommunityFeedTab::postOpened, this, [this, scope](const QJsonObject& post) {
            openPostDetail(m_ref, this, post, scope, [this](const QString& userId) {
                openProfile(QStringLiteral("user"), userId);
            });
        });
    }
    m_stack->addWidget(m_tabsPage);

    if (canCreateBanner()) {
        m_banner = communityScreenPill(QStringLiteral("bannerButton"), QStringLiteral("Banner"),
                                       m_tabsPage);
        m_banner->setIcon(IconsaxIcon::buttonIcon(QStringLiteral("collection"), 16,
                                                  AppColors::primary, 6, devicePixelRatioF()));
        m_banner->setIconSize(QSize(22, 16));
        connect(m_banner, &QPushButton::clicked, this, [this] {
            // The coach mark points at this button, so it goes away before the composer covers the
            // screen.
            hideBannerTour();
            fireAndForget(createBanner(), "[Community]");
        });
        m_banner->raise();
    }
    if (canOpenComposerHere()) {
        m_newPost = communityScreenPill(QStringLiteral("newPostButton"), QStringLiteral("✎  Post"),
                                        m_tabsPage);
        // Through the tick, as the other shells ask for the composer.
        connect(m_newPost, &QPushButton::clicked, this, [this] {
            // Nothing opens here directly. Raising the tick wakes the listener registered below,
            // which opens the sheet.
            m_ref.set(pendingCreatePostProvider, m_ref.get(pendingCreatePostProvider) + 1);
        });
        m_newPost->raise();
    }
    // Each new value of the composer's tick opens it once, after the current frame.
    m_lastPostTick = m_ref.get(pendingCreatePostProvider);
    // The value read at construction is the baseline, so a request made before this screen existed
    // is not replayed. With a baseline of 3, a notification of 3 is ignored and 4 opens the
    // composer; 0 never opens it.
    m_ref.listen(pendingCreatePostProvider, this, std::function<void(const int&)>([this](const int& tick) {
        if (tick == 0 || tick == m_lastPostTick)
            return;
        m_lastPostTick = tick;
        QPointer<CommunityScreen> self = this;
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->showCreatePostSheet();
        });
    }));
    m_lastTourTick = m_ref.get(pendingBannerTourProvider);
    m_ref.listen(pendingBannerTourProvider, this, std::function<void(const int&)>([this](const int& tick) {
        if (tick == 0 || tick == m_lastTourTick)
            return;
        // Recorded before the role check, so a tour request that this user may not follow still
        // counts as seen.
        m_lastTourTick = tick;
        if (!canCreateBanner())
            return;
        QPointer<CommunityScreen> self = this;
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->showBannerTour();
        });
    }));
}

CommunityScreen::~CommunityScreen()
{
    // Leaving the screen with a profile open gives the top bar back.
    ProviderContainer* ref = &m_ref;
    QPointer<QObject> container = ref;
    // The reset is queued on the container, so it runs from the event loop after this destructor
    // has returned, not in the middle of the teardown. The lambda captures no part of the screen,
    // and the QPointer covers a container destroyed in the meantime.
    QTimer::singleShot(0, ref, [ref, container] {
        if (container)
            ref->set(communityProfileOpenProvider, false);
    });
}

CreatePostSheet* CommunityScreen::showCreatePostSheet()
{
    // The leading :: selects the free function; without it the call would look up this method
    // instead. The result goes into a QPointer, so composer() turns null by itself once the sheet
    // is destroyed.
    m_composer = ::showCreatePostSheet(m_ref, this, activeScope());
    return m_composer.data();
}

CreatePostSheet* CommunityScreen::composer() const { return m_composer.data(); }

InScreenSpotlight* CommunityScreen::bannerTour() const { return m_tour.data(); }

int CommunityScreen::currentTab() const { return m_tabs->currentIndex(); }

void CommunityScreen::setCurrentTab(int index) { m_tabs->setCurrentIndex(index); }

QString CommunityScreen::activeScope() const
{
    return m_tabs->currentIndex() == 2 ? QStringLiteral("global") : QStringLiteral("local");
}

// Answers false while nobody is signed in. It is asked at construction for the pill and again at
// each tour request, so the tour follows the role of that moment.
bool CommunityScreen::canCreateBanner() const
{
    const auto auth = m_ref.read(authProvider);
    if (!auth || !auth->state().user)
        return false;
    const QString role = auth->state().user->role;
    return role == QLatin1String("owner") || role == QLatin1String("staff") || role == QLatin1String("trainer");
}

bool CommunityScreen::canOpenComposerHere() const
{
    // The client's and the trainer's bars ask for the composer from their centre button; the
    // owner's shell has none, so the owner's entry is on the screen.
    const auto auth = m_ref.read(authProvider);
    return auth && auth->state().user && auth->state().user->role == QLatin1String("owner");
}

CommunityFeedTab* CommunityScreen::feedTab(const QString& scope) const
{
    // Any scope other than "global" gives the gym's feed; there is no null result for an unknown
    // name.
    return scope == QLatin1String("global") ? m_global : m_local;
}

QWidget* CommunityScreen::tabPage(int index) const { return m_pages->widget(index); }

void CommunityScreen::openProfile(const QString& kind, const QString& id)
{
    // Opening a profile while another is shown replaces it. The old holder is deleted from the
    // event loop, so it stays in the stack for a moment, but the new one is made current below.
    if (m_profile)
        m_profile->deleteLater();
    m_opened = std::make_pair(kind, id);
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("communityProfile"));
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    auto* back = new QPushButton(QStringLiteral("←  Indietro"), holder);
    back->setObjectName(QStringLiteral("communityProfileBack"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QPushButton::clicked, this, &CommunityScreen::closeProfile);
    v->addWidget(back, 0, Qt::AlignLeft);
    // The page comes from a function held by a provider. If that function is empty or returns
    // null, the holder shows just the back button, so the user can still return to the tabs.
    if (const CommunityProfilePage& page = *m_ref.read(communityProfilePageProvider))
        if (QWidget* profile = page(m_ref, kind, id, holder))
            v->addWidget(profile, 1);
    m_profile = holder;
    m_stack->addWidget(holder);
    m_stack->setCurrentWidget(holder);
    m_ref.set(communityProfileOpenProvider, true);
}

void CommunityScreen::closeProfile()
{
    m_opened.reset();
    // The tabs come back before the holder is scheduled for deletion, so the stack never has to
    // choose a replacement page itself. Clearing m_profile at once makes profileView() null
    // without waiting for that deletion.
    m_stack->setCurrentWidget(m_tabsPage);
    if (m_profile)
        m_profile->deleteLater();
    m_profile = nullptr;
    m_ref.set(communityProfileOpenProvider, false);
}

void CommunityScreen::showBannerTour()
{
    // The tour needs the pill as its target, and a second request while one tour is up is ignored.
    if (!m_banner || m_tour)
        return;
    InScreenSpotlightStep step;
    step.stepIndex = 0;
    step.stepCount = 1;
    step.target = m_banner;
    step.title = QStringLiteral("Crea il primo banner");
    step.body = QStringLiteral("Tocca il pulsante \"Banner\" per aprire il compositor. Salvi una bozza o pubblichi: la "
                               "palestra avrà la sua prima vetrina e questo passo verrà completato.");
    // The step's callbacks are stored and run later, so they go through a guarded pointer, not
    // through a bare this.
    QPointer<CommunityScreen> self = this;
    step.onNext = [self] {
        if (!self)
            return;
        self->hideBannerTour();
        fireAndForget(self->createBanner(), "[Community]");
    };
    step.onSkip = [self] {
        if (self)
            self->hideBannerTour();
    };
    m_tour = new InScreenSpotlight(step, this);
}

void CommunityScreen::hideBannerTour()
{
    if (m_tour)
        m_tour->deleteLater();
    // Cleared now, although the widget is deleted later, so that showBannerTour() can put up a new
    // tour straight away.
    m_tour = nullptr;
}

QCoro::Task<> CommunityScreen::createBanner()
{
    QPointer<CommunityScreen> self = this;
    ProviderContainer& ref = m_ref;
    const std::optional<bool> published = co_await showBannerComposerSheet(ref, this);
    // The screen may have been destroyed while the sheet was open, so self is tested first. A
    // sheet closed without a result gives nullopt, and neither that nor false equals true, so both
    // leave the showcase and the feed as they are.
    if (!self || published != std::optional<bool>(true))
        co_return;
    ref.invalidate(pinnedShowcaseProvider(std::nullopt));
    fireAndForget(ref.notifier(communityFeedProvider(QStringLiteral("local")))->loadFeed(), "[Community]");
}

void CommunityScreen::placeBanner()
{
    // Lays the pills out from right to left, each one's width plus the gap moving the edge for the
    // next. On a page 400 wide with pills of 100 and 80, the edge starts at 384: "Banner" goes to
    // x 284, the edge drops to 276, and "Post" goes to x 196, which leaves 8 between them. Without
    // a banner pill, "Post" takes the corner.
    const int inset = (*m_ref.read(communityBottomInsetProvider))(this);
    int right = m_tabsPage->width() - kBannerRight;
    for (QPushButton* pill : {m_banner, m_newPost}) {
        if (!pill)
            continue;
        // The size has to be settled before the move, because both coordinates are worked out from
        // the pill's own width and height.
        pill->adjustSize();
        pill->move(right - pill->width(),
                   m_tabsPage->height() - kBannerBottom - inset - pill->height());
        pill->raise();
        right -= pill->width() + kPillGap;
    }
}

void CommunityScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placeBanner();
}
