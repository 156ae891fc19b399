/*
 * Draws the loading page and runs the coroutine that leaves it. The first show event queues
 * prefetchAndGo, which awaits the startup flow's plan and then either goes to the plan's home,
 * with a biometric enrolment prompt before it when asked, or waits out a grace period first. Both
 * ways end in goHome, which navigates and emits finished. After an await the coroutine stops if
 * the page was destroyed or is hidden, so it does not override a navigation made meanwhile.
 */
#include "features/session/screens/loading_splash_screen.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/startup_flow.h"
#include "features/session/screens/biometric_prompt.h"
#include "kit/app_loader.h"

#include <QCoroTimer>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kCaption = AppColors::grey500;

} // namespace

LoadingSplashScreen::LoadingSplashScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("LoadingSplashScreen"));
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
    // Sized in device pixels while the painting stays in logical ones: at a ratio of 1.5 the
    // pixmap is 144 pixels wide and still shows as 96.
    QPixmap pixmap(QSize(96, 96) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    svg.render(&painter, QRectF(0, 0, 96, 96));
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

const StateProvider<int> splashIntentGraceMs{QStringLiteral("splashIntentGraceMs"),
                                             [](ProviderContainer&) { return LoadingSplashScreen::kGraceMs; }};

void LoadingSplashScreen::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Hiding and showing the page again brings another show event, which must not start a second
    // coroutine.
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

QCoro::Task<> LoadingSplashScreen::prefetchAndGo()
{
    QPointer<LoadingSplashScreen> self = this;
    ProviderContainer& c = m_container;
    // Held by value in the coroutine, so the flow outlives the await even if the page does not.
    const std::shared_ptr<StartupFlow> flow = c.read(startupFlowProvider);
    const StartupFlow::Plan plan = co_await flow->prepare();
    if (!self || !isVisible())
        co_return;
    if (plan.goHome) {
        if (plan.offerBiometricEnrolment) {
            co_await maybeShowBiometricEnrollPrompt(c, this);
            if (!self || !isVisible())
                co_return;
        }
        goHome(plan.home);
        co_return;
    }
    // The push routing that set the intent opens its own route; should nothing have moved
    // the page by then, the role's home shows instead of a splash that never ends.
    const int graceMs = c.get(splashIntentGraceMs);
    // The visibility test after this sleep is what tells whether a route took over: with the
    // default of 1500 ms, a page hidden after 400 ms ends here without navigating.
    co_await QCoro::sleepFor(std::chrono::milliseconds(graceMs));
    if (!self || !isVisible())
        co_return;
    qDebug() << "[Splash] no route took over the pending intent; going home";
    goHome(plan.home);
}

void LoadingSplashScreen::goHome(const QString& route)
{
    m_container.read(appNavigatorProvider)->go(route);
    Q_EMIT finished(route);
}
