/*
 * Shows the loading page while first data is fetched, then moves on. The first show starts
 * prefetchAndGo, which waits briefly for an intent from a push message, loads the data of that
 * intent's page or of the role's home, and either goes home or leaves the move to the push
 * routing. The page can be hidden or deleted during any wait, so the coroutine checks that it
 * still exists after its awaits and that it is visible before it navigates. A failed prefetch is
 * logged and does not hold up the start.
 */
#include "screens/loading_splash_screen.h"

#include "config/theme.h"
#include "platform/app_navigator.h"
#include "platform/provider_container.h"
#include "providers/auth_notifier.h"
#include "providers/client_provider.h"
#include "providers/nutritionist_provider.h"
#include "providers/owner_provider.h"
#include "providers/pending_intents.h"
#include "providers/session_providers.h"
#include "providers/staff_provider.h"
#include "platform/push_service.h"
#include "providers/trainer_provider.h"
#include "screens/account/biometric_prompt.h"
#include "services/time_limit.h"
#include "widgets/app_loader.h"

#include <QCoroTimer>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kCaption = QColor::fromRgba(0xFF9E9E9E);

// The result is dropped here: the aim is that the container already holds it when the next page
// asks. The provider is taken by value, as the task can outlast its caller. Exceptions not derived
// from std::exception still pass through.
template <typename T> QCoro::Task<> readIgnoringFailure(ProviderContainer& c, AsyncProvider<T> p)
{
    try {
        co_await c.future(p);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Splash] prefetch of" << p.name << "failed:" << e.what();
    }
}

// Must name the same roles that homeRouteFor gives a route of their own; any other role is treated
// as a client.
bool isProfessional(const QString& role)
{
    return role == QLatin1String("owner") || role == QLatin1String("trainer") ||
           role == QLatin1String("nutritionist") || role == QLatin1String("staff");
}

} // namespace

LoadingSplashScreen::LoadingSplashScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("LoadingSplashScreen"));
    // A plain child QWidget does not paint its palette's window colour unless this is set.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::background);
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("splashIcon"));
    icon->setFixedSize(96, 96);
    QSvgRenderer svg(QStringLiteral(":/app/corvanta-icon.svg"));
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels to stay sharp: at a ratio of 2 it is 192 by 192, while the painter
    // below still works in 96 by 96 logical units.
    QPixmap pixmap(QSize(96, 96) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, so it is cleared before the icon is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    svg.render(&painter, QRectF(0, 0, 96, 96));
    // Painting must be finished before the pixmap is handed to the label.
    painter.end();
    icon->setPixmap(pixmap);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(new AppLoader(this), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* caption = new QLabel(QStringLiteral("Caricamento..."), this);
    caption->setObjectName(QStringLiteral("splashCaption"));
    caption->setFont(AppTheme::font(14, 500));
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(kCaption.name()));
    column->addWidget(caption, 0, Qt::AlignHCenter);
    column->addStretch();
}

QString LoadingSplashScreen::homeRouteFor(const std::optional<QString>& role)
{
    const QString r = role.value_or(QString());
    if (r == QLatin1String("owner"))
        return QStringLiteral("/owner");
    if (r == QLatin1String("trainer"))
        return QStringLiteral("/trainer");
    if (r == QLatin1String("nutritionist"))
        return QStringLiteral("/nutritionist");
    if (r == QLatin1String("staff"))
        return QStringLiteral("/staff");
    return QStringLiteral("/home");
}

void LoadingSplashScreen::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A widget gets a show event every time it reappears; the flag keeps the prefetch to one run.
    if (m_started)
        return;
    m_started = true;
    // After the first frame, as the page shows itself first.
    QPointer<LoadingSplashScreen> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->prefetchAndGo(), "[Splash]");
    });
}

// Tells whether an intent is pending: at once if one is already set or none is to be expected,
// otherwise after a wait of at most kIntentWaitMs.
QCoro::Task<bool> LoadingSplashScreen::awaitDeepLinkIfAny()
{
    if (hasPendingIntent(m_container))
        co_return true;
    // Only a start from a push message can bring an intent in the next moment; otherwise
    // waiting would only delay every start.
    if (!m_container.read(pushServiceProvider)->openedFromMessage())
        co_return false;
    // This local is both the object the listens are registered with and the one whose signal ends
    // the wait. check refers to it and to seen by reference, which holds because the coroutine
    // frame keeps them across the await.
    timelimit::Done listener;
    bool seen = false;
    auto check = [this, &seen, &listener] {
        // A change may also clear an intent, so the state is asked again; seen keeps the signal to
        // one emission when several values change.
        if (!seen && hasPendingIntent(m_container)) {
            seen = true;
            Q_EMIT listener.finished();
        }
    };
    m_container.listen<std::optional<QString>>(pendingOpenChatId, &listener, [check](const auto&) { check(); });
    m_container.listen<std::optional<QString>>(pendingOpenPostId, &listener, [check](const auto&) { check(); });
    m_container.listen<int>(pendingOpenAppointments, &listener, [check](const int&) { check(); });
    m_container.listen<int>(pendingOpenFriends, &listener, [check](const int&) { check(); });
    m_container.listen<int>(pendingOpenNotifications, &listener, [check](const int&) { check(); });
    // Resumes on the signal or on the timeout; the result is ignored because seen already tells
    // the two apart.
    co_await qCoro(&listener, &timelimit::Done::finished, std::chrono::milliseconds(kIntentWaitMs));
    co_return seen;
}

QCoro::Task<> LoadingSplashScreen::prefetchForDeepLink()
{
    ProviderContainer& c = m_container;
    // The first pending intent in this order decides, even if several are set: with a chat and a
    // friends intent only the conversations are loaded. A post has no list to load ahead, so it
    // returns at once.
    if (c.get(pendingOpenChatId))
        co_await readIgnoringFailure(c, conversationsProvider);
    else if (c.get(pendingOpenPostId))
        co_return;
    else if (c.get(pendingOpenAppointments) > 0)
        co_await readIgnoringFailure(c, appointmentsProvider);
    else if (c.get(pendingOpenFriends) > 0)
        co_await readIgnoringFailure(c, friendsProvider);
    else if (c.get(pendingOpenNotifications) > 0)
        co_await readIgnoringFailure(c, notificationsProvider);
}

// Awaits one main read per role, with the same role names as homeRouteFor, so the data fits the
// page that opens next.
QCoro::Task<> LoadingSplashScreen::prefetchRole(std::optional<QString> role)
{
    ProviderContainer& c = m_container;
    const QString r = role.value_or(QString());
    if (r == QLatin1String("owner"))
        co_await readIgnoringFailure(c, ownerDashboardBundleProvider);
    else if (r == QLatin1String("trainer"))
        co_await readIgnoringFailure(c, trainerDataProvider);
    else if (r == QLatin1String("nutritionist"))
        co_await readIgnoringFailure(c, nutritionistDataProvider);
    else if (r == QLatin1String("staff"))
        co_await readIgnoringFailure(c, staffCheckinsProvider);
    else
        co_await readIgnoringFailure(c, clientDataProvider);
}

QCoro::Task<> LoadingSplashScreen::prefetchAndGo()
{
    // The page may be deleted during an await, so self is tested before members are used again. c
    // refers to the container directly and needs no access to the page.
    QPointer<LoadingSplashScreen> self = this;
    ProviderContainer& c = m_container;
    const AuthState& state = c.read(authProvider)->state();
    // Role and home route are copied before the first await, so a session change during the waits
    // does not alter them halfway.
    const std::optional<QString> role =
        state.user ? std::optional<QString>(state.user->role) : std::nullopt;
    const QString home = homeRouteFor(role);

    const bool intent = co_await awaitDeepLinkIfAny();
    if (!self)
        co_return;
    // Only a client's intent has its own prefetch. A professional, or a start with no role, loads
    // the role's data even with an intent pending, and then skips goHome below because of it.
    if (intent && role && !isProfessional(*role)) {
        co_await prefetchForDeepLink();
    } else {
        co_await prefetchRole(role);
        if (!self || !isVisible())
            co_return;
        // Asked again because an intent may have arrived during the prefetch: the first wait can
        // give false and a push set a chat id while the profile loads. Going home now would
        // compete with the push routing.
        if (!hasPendingIntent(c)) {
            if (!role || !isProfessional(*role)) {
                // The unread counts are started but not awaited, so slow counters do not delay the
                // home page.
                fireAndForget(readIgnoringFailure(c, unreadMessagesProvider), "[Splash]");
                fireAndForget(readIgnoringFailure(c, unreadNotificationsProvider), "[Splash]");
                // The prompt can stay open for long, so existence and visibility are tested once
                // more after it.
                co_await maybeShowBiometricEnrollPrompt(c, this);
                if (!self || !isVisible())
                    co_return;
            }
            goHome(home);
            co_return;
        }
    }
    if (!self)
        co_return;
    // The push routing that set the intent opens its own route; should nothing have moved
    // the page by then, the role's home shows instead of a splash that never ends.
    co_await QCoro::sleepFor(std::chrono::milliseconds(kGraceMs));
    // A hidden page means another route has already taken over, so going home would undo it.
    if (!self || !isVisible())
        co_return;
    qDebug() << "[Splash] no route took over the pending intent; going home";
    goHome(home);
}

// Navigates first and then reports the same route through finished, so its listeners run after the
// navigator was asked to move.
void LoadingSplashScreen::goHome(const QString& route)
{
    m_container.read(appNavigatorProvider)->go(route);
    Q_EMIT finished(route);
}
