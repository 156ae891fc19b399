#include "app/gym_app.h"

#include "app/custom_title_bar.h"
#include "app/fiscal_printing_host.h"
#include "app/offline_write_notice.h"
#include "app/route_table.h"
#include "app/workspaces.h"
#include "core/platform/app_navigator.h"
#include "core/platform/freed_heap.h"
#include "core/platform/loader_tables.h"
#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "core/state/startup_gate.h"
#include "core/state/workspace_registry.h"
#include "core/theme/theme.h"
#include "features/chat/chat_list_host.h"
#include "features/live/live_providers.h"
#include "features/push/deep_link_service.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "features/session/providers/shared_state_providers.h"
#include "features/session/widgets/deep_link_sign_in.h"
#include "features/updates/update_sheet.h"
#include "kit/app_loader.h"
#include "kit/app_overlay.h"
#include "kit/keyboard_focus.h"
#include "kit/offline_banner.h"
#include "kit/progress_ring.h"
#include "kit/storage_notice.h"
#include "kit/styled_text.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

static void initAppResources()
{
    Q_INIT_RESOURCE(app_resources);
}

namespace {

// A page's own libraries and plugins (the TLS backend with the live socket, the database
// driver) are loaded within moments of its first frame, and its reads answered: their
// relocation tables go after, and the heap the page's building freed.
constexpr int kLoaderTablesAfterFrameMs = 3000;
// At the latest after this long the live socket starts, painted or not.
constexpr int kLiveAfterFrameMs = 300;

bool isLoginPage(const QString& path)
{
    return path == QLatin1String("/login") || path == QLatin1String("/register") ||
           path == QLatin1String("/social-signup");
}

// Shift+R must not steal a capital R typed into a field.
bool typingIntoAField()
{
    QWidget* w = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
           qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w);
}

} // namespace

GymApp::GymApp(ProviderContainer& container, QWidget* parent, std::optional<int> updateCheckDelayMs)
    : QWidget(parent)
    , m_container(container)
    // Each part is made under the parent it stays in: under the application's style sheet a
    // subtree moved to another parent is styled again.
    , m_stack(new QStackedWidget(this))
    , m_bare(new QWidget(m_stack))
    , m_routed(new QWidget(m_stack))
    , m_pageArea(new QWidget(m_routed))
    , m_titleBar(new CustomTitleBar(m_routed))
    , m_overlay(nullptr)
    , m_updateCheckDelayMs(updateCheckDelayMs)
{
    initAppResources();
    registerWorkspaces(m_container);
    setObjectName(QStringLiteral("GymApp"));
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    // While the session is restored: the loader alone, no title bar.
    auto* bareLayout = new QVBoxLayout(m_bare);
    bareLayout->addStretch();
    bareLayout->addWidget(new AppLoader(m_bare), 0, Qt::AlignCenter);
    bareLayout->addStretch();
    m_stack->addWidget(m_bare);

    auto* column = new QVBoxLayout(m_routed);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    auto* pageLayout = new QVBoxLayout(m_pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // Above the pages and the sheets over them: a computer that cannot keep what is written
    // offline is told whatever is open.
    column->addWidget(new StorageNotice(m_container, m_routed));
    column->addWidget(m_pageArea, 1);
    m_overlay = new OverlayHost(m_pageArea);
    m_stack->addWidget(m_routed);
    new FocusRing(this);

    auto auth = m_container.read(authProvider);
    connect(auth.get(), &AuthNotifier::stateChanged, this, &GymApp::onSession);
    // The title bar names the gym the owner works on.
    m_container.listen(activeGymIdProvider, this,
                       std::function<void(const std::optional<QString>&)>([this](const std::optional<QString>&) {
                           showAccount(m_container.read(authProvider)->state());
                       }));
    qApp->installEventFilter(this);
    onSession(auth->state());
    // Links: a one-time sign-in (asking first when someone is signed in) or a post to show.
    startDeepLinks(m_container, m_pageArea);
}

GymApp::~GymApp()
{
    qApp->removeEventFilter(this);
    fireAndForget(m_container.read(deepLinkServiceProvider)->dispose(), "[DeepLink]");
    m_container.read(appNavigatorProvider)->uninstall();
}

bool GymApp::isRouted() const
{
    return m_stack->currentWidget() == m_routed;
}

QString GymApp::initialLocation(const AuthState& state)
{
    if (state.status == AuthStatus::authenticated)
        return state.user && state.user->mustChangePassword ? QStringLiteral("/change-password")
                                                            : QStringLiteral("/loading");
    if (state.status == AuthStatus::locked)
        return QStringLiteral("/unlock");
    return QStringLiteral("/login");
}

std::optional<QString> GymApp::redirect(const AuthState& state, const QString& path)
{
    const bool authenticated = state.status == AuthStatus::authenticated;
    if (state.status == AuthStatus::locked)
        return path == QLatin1String("/unlock") ? std::nullopt
                                                : std::optional<QString>(QStringLiteral("/unlock"));
    if (state.pendingSocialSignup && !authenticated && path != QLatin1String("/social-signup"))
        return QStringLiteral("/social-signup");
    if (!authenticated && !isLoginPage(path) && !path.startsWith(QLatin1String("/post/")))
        return QStringLiteral("/login");
    if (authenticated && state.user && state.user->mustChangePassword &&
        path != QLatin1String("/change-password"))
        return QStringLiteral("/change-password");
    if (authenticated && (isLoginPage(path) || path == QLatin1String("/unlock")))
        return QStringLiteral("/loading");
    return std::nullopt;
}

QString GymApp::accountLine(const AuthState& state, const QString& personName,
                            const std::optional<QString>& activeGymId)
{
    if (state.status != AuthStatus::authenticated || !state.user)
        return {};
    QString line = personName.trimmed().isEmpty() ? state.user->username : personName.trimmed();
    const QList<GymInfo>& gyms = state.user->gyms;
    const auto active = std::find_if(gyms.cbegin(), gyms.cend(), [&activeGymId](const GymInfo& g) {
        return activeGymId && g.id == *activeGymId;
    });
    const GymInfo* gym = active != gyms.cend() ? &*active : gyms.isEmpty() ? nullptr : &gyms.first();
    if (gym && !gym->name.isEmpty())
        line += QStringLiteral(" · ") + gym->name;
    return line;
}

void GymApp::showAccount(const AuthState& state)
{
    QString person;
    AsyncStateBase* personState = nullptr;
    if (state.status == AuthStatus::authenticated && state.user) {
        const WorkspaceEntry& workspace = m_container.read(workspaceRegistryProvider)->forRole(state.role());
        if (workspace.personName)
            person = workspace.personName(m_container);
        if (workspace.personState)
            personState = workspace.personState(m_container);
    }
    followPersonState(personState);
    m_titleBar->setAccount(accountLine(state, person, m_container.get(activeGymIdProvider)));
}

void GymApp::followPersonState(AsyncStateBase* state)
{
    if (state == m_personState)
        return;
    if (m_personState)
        disconnect(m_personState, nullptr, this, nullptr);
    m_personState = state;
    if (state)
        connect(state, &AsyncStateBase::changed, this,
                [this] { showAccount(m_container.read(authProvider)->state()); });
}

void GymApp::onSession(const AuthState& state)
{
    showAccount(state);
    const bool hadSession = std::exchange(
        m_hadSession, state.isAuthenticated() || state.status == AuthStatus::locked);
    if (state.status == AuthStatus::initial && !m_router) {
        m_stack->setCurrentWidget(m_bare);
        return;
    }
    if (!m_router) {
        buildRouter(state);
        return;
    }
    m_router->refresh();
    const bool ended = !state.isAuthenticated() && state.status != AuthStatus::locked;
    // What the ended session told goes with it; what the sign-in form says from now on stays.
    if (ended && hadSession)
        m_overlay->clearSnack();
    if (ended)
        endLeftPages();
    startLiveOnLanding();
}

void GymApp::startLiveOnLanding()
{
    // The page the user meets: past the splash, and not the sign-in form while the stored
    // session is still being looked for.
    if (m_liveStarted || !m_router || m_router->path() == QLatin1String("/loading") ||
        m_container.read(authProvider)->state().status == AuthStatus::loading)
        return;
    m_liveStarted = true;
    // The live socket's first construction loads the TLS backend (over 10 ms), which that
    // page's first frame does not need: it follows the session from the next frame on.
    QPointer<GymApp> self = this;
    StartupGate::afterNextFrame(
        this,
        [self] {
            if (self)
                self->m_container.read(websocketServiceProvider);
        },
        kLiveAfterFrameMs);
}

void GymApp::endLeftPages()
{
    // The pages the router has just left, and the sheets opened over them, go on the next turn
    // of the event loop, whatever loop runs then: their timers, polls and reads end with them.
    // Not at once: the handler that ended the session may belong to one of them.
    QList<QPointer<QWidget>> left;
    auto* view = qobject_cast<QStackedWidget*>(m_router->view());
    if (!view)
        return;
    for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (view->indexOf(w) < 0)
            left << w;
    QList<QPointer<AppSheet>> sheets;
    for (AppSheet* sheet : m_overlay->findChildren<AppSheet*>())
        sheets << sheet;
    if (left.isEmpty() && sheets.isEmpty())
        return;
    QTimer::singleShot(0, this, [left, sheets] {
        for (const QPointer<AppSheet>& sheet : sheets)
            if (sheet) {
                sheet->close();
                delete sheet.data();
            }
        for (const QPointer<QWidget>& page : left)
            delete page.data();
    });
}

void GymApp::buildRouter(const AuthState& state)
{
    ProviderContainer* c = &m_container;
    m_router = std::make_unique<Router>(buildRouteTable(m_container), [c](const QString& path) {
        return GymApp::redirect(c->read(authProvider)->state(), path);
    });
    // Every routed page sits inside the offline banner, under the title bar.
    auto* banner = new OfflineBanner(m_container, m_router->view(), m_pageArea);
    m_pageArea->layout()->addWidget(banner);
    m_routedView = banner;
    m_overlay->raise();

    auto nav = m_container.read(appNavigatorProvider);
    Router* router = m_router.get();
    QPointer<OverlayHost> overlay = m_overlay;
    nav->install({[this](const QString& l, const QVariant& extra) { replaceLocation(l, extra); },
                  [this](const QString& l, const QVariant& extra, PageTransition t) {
                      pushLocation(l, extra, t);
                  },
                  [router] { router->pop(); },
                  [router] { return router->canPop(); },
                  [router] { return router->location(); },
                  [overlay](const QString& text, bool isError, int ms) {
                      if (overlay)
                          overlay->showSnack(text, isError, ms);
                  }});
    std::weak_ptr<AppNavigator> weakNav = nav;
    connect(router, &Router::locationChanged, this, [this, weakNav](const QString& location) {
        restackRoutedPages();
        if (auto n = weakNav.lock())
            n->notifyLocation(location);
        // Past the splash the role's data has its first answer: the person's name shows.
        showAccount(m_container.read(authProvider)->state());
        startLiveOnLanding();
        StartupGate::afterNextFrame(
            this,
            [this] {
                QTimer::singleShot(kLoaderTablesAfterFrameMs, this, [] {
                    loadertables::release();
                    freedheap::handBack();
                });
            },
            kLoaderTablesAfterFrameMs);
    });
    connect(router, &Router::backAtRoot, this, &GymApp::askToClose);
    // Offline writes the backend refused for good are told here, before the queue starts.
    m_container.read(offlineWriteNoticeProvider);
    // The first page is built while the shell is hidden, so the shell shows and lays out once.
    router->go(initialLocation(state));
    m_stack->setCurrentWidget(m_routed);
    // The start-up's put-off work runs once this first page is on screen.
    StartupGate::releaseAfterPaintOf(m_routed);
    startLiveOnLanding();
    // So does the automatic fiscal printing of an owner or a staff member.
    m_container.read(fiscalPrintingHostProvider);
    // After the first frame: a newer version, if any, is offered once.
    QPointer<GymApp> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(checkForUpdateAndOffer(self->m_container, self->m_pageArea,
                                                 self->m_updateCheckDelayMs.value_or(kUpdateCheckDelayMs)),
                          "[AutoUpdate]");
    });
}

void GymApp::replaceLocation(const QString& location, const QVariant& extra)
{
    // The sheets open over the location being left go with it (a gym's info sheet must not
    // stay over another gym's pages). The start's splash has no sheets of its own: what opened
    // over it (a link's sign-in question) stays for the page that follows.
    if (location != m_router->location() && m_router->path() != QLatin1String("/loading")) {
        m_overlay->closeSheetsLater();
        closeLayersUnderRoutedPages();
    }
    m_router->go(location, extra);
}

void GymApp::closeLayersUnderRoutedPages()
{
    // What a pushed page covers belongs to the location being left: it closes with it, as the
    // sheets do (closeSheetsLater has those), instead of coming back over the next location.
    // Such pages end when deleted, on the next turn: the click that left may be theirs.
    QList<QPointer<QWidget>> pages;
    for (const RaisedPush& push : std::as_const(m_raisedPushes))
        for (const QPointer<QWidget>& layer : push.covered)
            if (layer && !qobject_cast<AppSheet*>(layer.data())) {
                layer->hide();
                pages << layer;
            }
    m_raisedPushes.clear();
    if (pages.isEmpty())
        return;
    QTimer::singleShot(0, this, [pages] {
        for (const QPointer<QWidget>& page : pages)
            delete page.data();
    });
}

void GymApp::pushLocation(const QString& location, const QVariant& extra, PageTransition transition)
{
    const QList<QPointer<QWidget>> over = layersOverRoutedPages();
    QWidget* before = m_router->currentPage();
    m_router->push(location, extra, transition);
    QWidget* pushed = m_router->currentPage();
    if (over.isEmpty() || !pushed || pushed == before || !m_routedView)
        return;
    // Whoever asked lies over the routed pages: the page it asked for goes above it. The
    // sheets, pages and snackbar opened from then on come above the page, as new children do.
    m_raisedPushes.append({pushed, over});
    m_routedView->raise();
    m_overlay->raise();
    if (QWidget* snack = m_overlay->currentSnack())
        snack->raise();
}

QList<QPointer<QWidget>> GymApp::layersOverRoutedPages() const
{
    QList<QPointer<QWidget>> out;
    if (!m_routedView)
        return out;
    // Children are stacked in their order: those after the routed view lie over it.
    bool above = false;
    for (QObject* child : m_pageArea->children()) {
        if (child == m_routedView) {
            above = true;
            continue;
        }
        auto* w = qobject_cast<QWidget*>(child);
        if (!above || !w || w == m_overlay || w == m_overlay->currentSnack() || w->isHidden() ||
            w->size().isEmpty())
            continue;
        out << w;
    }
    return out;
}

void GymApp::restackRoutedPages()
{
    // A page left the router when its stack no longer holds it (popped, or its location
    // replaced); the newest raise is undone first.
    const auto inRouter = [](const QWidget* page) {
        const auto* stack =
            page ? qobject_cast<const QStackedWidget*>(page->parentWidget()) : nullptr;
        return stack && stack->indexOf(const_cast<QWidget*>(page)) >= 0;
    };
    while (!m_raisedPushes.isEmpty() && !inRouter(m_raisedPushes.last().page)) {
        const RaisedPush done = m_raisedPushes.takeLast();
        for (const QPointer<QWidget>& layer : done.covered)
            if (layer) {
                m_routedView->stackUnder(layer);
                break;
            }
    }
}

bool GymApp::isUnderRoutedPages(const QWidget* widget) const
{
    for (const RaisedPush& push : m_raisedPushes)
        for (const QPointer<QWidget>& layer : push.covered)
            if (layer == widget)
                return true;
    return false;
}

void GymApp::back()
{
    if (!m_router)
        return;
    // What lies on top goes first: back closes the open sheet (one that must be answered
    // stays), so a second back never opens a second "Chiudi app?" over the first.
    // A sheet under a page pushed from it waits for that page to be left.
    if (AppSheet* top = m_overlay->topSheet(); top && !isUnderRoutedPages(top)) {
        if (top->closesOnBack())
            top->close();
        return;
    }
    m_router->pop();
}

void GymApp::askToClose()
{
    // A tab other than the first goes back to the first one before anything closes.
    const QString path = m_router->path();
    const AuthState& state = m_container.read(authProvider)->state();
    const QString home = m_container.read(workspaceRegistryProvider)->homeFor(state.role());
    const QString homePath = home == QLatin1String("/staff") ? QStringLiteral("/staff/members") : home;
    if (state.isAuthenticated() && path != homePath && !path.startsWith(QLatin1String("/loading"))) {
        replaceLocation(home);
        return;
    }
    for (AppSheet* open : m_overlay->sheets())
        if (open->content() && open->content()->objectName() == QLatin1String("closeAppDialog"))
            return;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("closeAppDialog"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 16);
    auto* title = new QLabel(QStringLiteral("Chiudi app?"), body);
    title->setFont(AppTheme::font(18, 700));
    StyledText::setTextColour(title, AppColors::text);
    auto* text = new QLabel(QStringLiteral("Vuoi uscire dall'app?"), body);
    StyledText::setTextColour(text, AppColors::textSecondary);
    auto* buttons = new QHBoxLayout;
    auto* no = new QPushButton(QStringLiteral("No"), body);
    no->setObjectName(QStringLiteral("closeAppNo"));
    no->setFlat(true);
    auto* yes = new QPushButton(QStringLiteral("Sì"), body);
    yes->setObjectName(QStringLiteral("closeAppYes"));
    yes->setFlat(true);
    yes->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; border: none;"
                                      " background: transparent; padding: 8px 12px; }")
                           .arg(AppColors::primary.name()));
    buttons->addStretch();
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addWidget(title);
    column->addWidget(text);
    column->addLayout(buttons);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 360;
    AppSheet* sheet = m_overlay->openSheet(body, AppColors::surface, options);
    connect(no, &QPushButton::clicked, sheet, [sheet] { sheet->close(); });
    QPointer<QWidget> win = window();
    connect(yes, &QPushButton::clicked, sheet, [sheet, win] {
        sheet->close();
        if (win)
            win->close();
    });
}

void GymApp::keyPressEvent(QKeyEvent* e)
{
    QWidget::keyPressEvent(e);
}

bool GymApp::eventFilter(QObject* watched, QEvent* event)
{
    auto* target = qobject_cast<QWidget*>(watched);
    const bool ours = target && target->window() == window();
    if (event->type() == QEvent::KeyPress && isRouted() && ours) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                              Qt::AltModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_R && mods == Qt::ShiftModifier && !typingIntoAField()) {
            refreshCurrentRole(m_container, m_pageArea);
            return true;
        }
        if (key->key() == Qt::Key_Left && mods == Qt::AltModifier) {
            back();
            return true;
        }
        // Escape closes the sheet on top, or else the messages or notifications list, wherever
        // the focus is (often on the button behind it that opened it); without either it stays
        // the field's.
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            if (AppSheet* top = m_overlay->topSheet(); top && !isUnderRoutedPages(top)) {
                if (top->closesOnBack())
                    top->close();
                return true;
            }
            for (ChatListHost* list : window()->findChildren<ChatListHost*>())
                if (list->isVisible() && !list->isClosing()) {
                    list->closeList();
                    return true;
                }
        }
    }
    if (event->type() == QEvent::MouseButtonPress && isRouted() && ours) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::BackButton) {
            back();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void refreshCurrentRole(ProviderContainer& container, QWidget* context)
{
    if (OverlayHost* host = OverlayHost::of(context)) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto* ring = new ProgressRing(16, 2, Qt::white, row);
        layout->addWidget(ring);
        auto* text = new QLabel(QStringLiteral("Aggiornamento dati..."), row);
        StyledText::setColour(text, AppColors::text);
        layout->addWidget(text);
        layout->addStretch();
        host->showSnackContent(row, 1500);
    }
    refreshCurrentRoleData(container);
}
