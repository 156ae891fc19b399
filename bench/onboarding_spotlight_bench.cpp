// The onboarding spotlight's frame tick over a still target sitting deep in a dashboard-like
// page (window, page, scroll area, nested columns): 600 ticks must cause no rebuild and no
// repaint, and one tick must cost under 1.5 x a bare mapTo() to the window plus rect() of the
// same target, measured in the same run, rounds alternating; the verdict on the median of
// the rounds' ratios.
#include "bench_rows.h"

#include "core/config/app_settings.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/spotlight_scrim.h"
#include "workspaces/owner/onboarding/onboarding_spotlight.h"
#include "workspaces/owner/onboarding/onboarding_tour.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <vector>

namespace {

constexpr int kSpotlightRounds = 31;
constexpr int kSpotlightCallsPerRound = 20000;
constexpr int kSpotlightStillTicks = 600;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    QTemporaryDir dir;
    auto settings = std::make_shared<AppSettings>(
        std::make_shared<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    OnboardingTourController tour(settings);
    QEventLoop hydrated;
    QObject::connect(&tour, &OnboardingTourController::hydrated, &hydrated, &QEventLoop::quit);
    if (!tour.isHydrated())
        hydrated.exec();

    QWidget window;
    window.resize(1280, 800);
    auto* windowCol = new QVBoxLayout(&window);
    windowCol->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget(&window);
    windowCol->addWidget(page);
    auto* pageCol = new QVBoxLayout(page);
    pageCol->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    pageCol->addWidget(scroll);
    // Nested columns, as the dashboard's zones sit inside its body.
    auto* content = new QWidget;
    QWidget* parent = content;
    for (int depth = 0; depth < 6; ++depth) {
        auto* inner = new QWidget(parent);
        auto* col = new QVBoxLayout(parent);
        col->setContentsMargins(8, 8, 8, 8);
        col->addSpacing(20);
        col->addWidget(inner);
        parent = inner;
    }
    auto* col = new QVBoxLayout(parent);
    auto* target = new QPushButton(QStringLiteral("Configura la tua palestra"), parent);
    target->setMinimumHeight(120);
    col->addWidget(target);
    col->addStretch(1);
    scroll->setWidget(content);
    new OverlayHost(&window);

    OnboardingSpotlightOptions options;
    options.targetKey = target;
    options.onCta = [](const QString&) {};
    OnboardingSpotlight spotlight(&tour, options, page);
    window.show();
    QApplication::processEvents();
    tour.syncSteps({QStringLiteral("fiscal"), QStringLiteral("plans")}, {});
    QEventLoop started;
    auto run = [&]() -> QCoro::Task<> {
        co_await tour.start();
        started.quit();
    };
    auto task = run();
    if (!tour.state().isRunning())
        started.exec();
    QApplication::processEvents();
    if (!spotlight.isShowing())
        return 1;
    // Let the first paints land.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    // 600 frames over a still target: nothing rebuilt, nothing repainted.
    const int rebuilds = spotlight.rebuilds();
    const int paints = spotlight.scrim()->paints();
    for (int i = 0; i < kSpotlightStillTicks; ++i) {
        spotlight.onTick();
        QApplication::processEvents();
    }
    const int extraRebuilds = spotlight.rebuilds() - rebuilds;
    const int extraPaints = spotlight.scrim()->paints() - paints;

    // One tick against a bare mapTo() + rect() of the same target, rounds alternating.
    std::vector<double> tick, reference;
    QElapsedTimer t;
    volatile int sink = 0;
    for (int round = 0; round < kSpotlightRounds; ++round) {
        t.start();
        for (int i = 0; i < kSpotlightCallsPerRound; ++i) {
            const QPoint p = target->mapTo(&window, QPoint(0, 0));
            const QRect r = target->rect();
            sink = sink + p.y() + r.height();
        }
        reference.push_back(double(t.nsecsElapsed()) / kSpotlightCallsPerRound);
        t.start();
        for (int i = 0; i < kSpotlightCallsPerRound; ++i)
            spotlight.onTick();
        tick.push_back(double(t.nsecsElapsed()) / kSpotlightCallsPerRound);
    }
    if (spotlight.rebuilds() != rebuilds || !spotlight.measuredRect())
        return 1;
    const double ref = benchrows::median(reference);
    const double ns = benchrows::median(tick);
    // The verdict on each round's tick over the reference taken just before it: a slower
    // stretch of a busy machine then weighs on both sides of a ratio alike.
    std::vector<double> pairRatios;
    for (size_t i = 0; i < tick.size(); ++i)
        pairRatios.push_back(tick[i] / reference[i]);
    const double ratio = benchrows::median(pairRatios);
    benchrows::row("Onboarding spotlight: repaints over 600 ticks of a still target", "0",
                   benchrows::fmt("%.0f", extraPaints + extraRebuilds), "-", extraPaints == 0 && extraRebuilds == 0);
    benchrows::info("Onboarding spotlight reference: mapTo() + rect() of the target", benchrows::fmt("%.0f ns", ref),
                    "1.00 x");
    benchrows::row("Onboarding spotlight: one tick over a still target", "< 1.5 x mapTo() + rect()",
                   benchrows::fmt("%.0f ns", ns) + benchrows::fmt(" (reference %.0f ns)", ref),
                   benchrows::fmt("%.2f x, median of the rounds' ratios", ratio), ratio < 1.5);
    return 0;
}
