// The owner dashboard after a live refresh: a new bundle (other figures, another revenue
// history, another pending list) committed, the page shown again, its layouts run and the
// window painted, on the real screen at 1280 x 800 signed in against the in-process stand-in;
// against painting the same window unchanged in the same run. Rounds alternate the two; each
// figure is the median wall time (each paint is the window rendered whole). Goal: under 16 ms.
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "core/platform/provider_container.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"

#include <QApplication>
#include <QPixmap>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace {

constexpr int kRelayoutRounds = 31;

QJsonObject relayoutBundle(int variant)
{
    QJsonArray history;
    for (int m = 1; m <= 12; ++m)
        history.append(QJsonObject{{"year_month", QStringLiteral("2025-%1").arg(m, 2, 10, QLatin1Char('0'))},
                                   {"total", 12000.0 + 150.0 * m + 40.0 * variant},
                                   {"subscriptions_stripe", 7000.0 + variant},
                                   {"subscriptions_cash_estimated", 3000.0},
                                   {"appointments", 1500.0},
                                   {"nutrition", 500.0}});
    QJsonArray pending;
    for (int i = 0; i < 3 + variant % 2; ++i)
        pending.append(QJsonObject{{"id", QStringLiteral("t%1").arg(i)},
                                   {"username", QStringLiteral("trainer%1").arg(i)},
                                   {"email", QStringLiteral("t%1@palestra.it").arg(i)}});
    QJsonArray plans;
    for (int i = 0; i < 12; ++i)
        plans.append(QJsonObject{{"id", QString::number(i)}, {"name", QStringLiteral("Piano %1").arg(i)},
                                 {"active_subscriptions", 10 + i + variant}});
    return QJsonObject{
        {"owner_data", QJsonObject{{"monthly_revenue", 18450.5 + variant}, {"active_members", 184 + variant},
                                   {"staff_active", 3}, {"subscription_revenue", 14900.0}}},
        {"settings", QJsonObject{{"gym_name", "Palestra"}}},
        {"onboarding", QJsonObject{{"steps", QJsonArray{QJsonObject{{"key", "a"}, {"done", true}}}},
                                   {"completed", 1}, {"total", 1}}},
        {"revenue_history", history},
        {"pending_trainers", pending},
        {"plans", plans}};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);

    testutil::TestApp bench;
    QJsonObject user = testutil::TestApp::storedUser("o1", "laura", "tok-o", "owner");
    user.insert("gyms", QJsonArray{QJsonObject{{"id", "g1"}, {"name", "Palestra Centro"}}});
    bench.storeSession("tok-o", user);
    bench.backend().on("GET", "/api/owner/dashboard-bundle", standin::Reply::json(relayoutBundle(0)));
    auto auth = bench.container().read(authProvider);
    if (!testutil::waitUntil([&] { return auth->restoreFinished(); }))
        return 1;
    QWidget window;
    window.resize(1280, 800);
    auto* screen = new OwnerDashboardScreen(bench.container(), &window);
    screen->setGeometry(0, 0, 1280, 800);
    window.show();
    if (!testutil::waitUntil([&] { return screen->shownView() == QLatin1String("content"); }))
        return 1;
    const QJsonObject bundles[2] = {relayoutBundle(1), relayoutBundle(2)};
    std::vector<double> relayout, reference;
    QElapsedTimer t;
    for (int round = 0; round < kRelayoutRounds; ++round) {
        QApplication::processEvents();
        // What the running event loop does between frames: processEvents() outside exec() leaves
        // the replaced widgets' deferred deletions pending, and the window would grow each round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        t.start();
        const QPixmap still = window.grab();
        reference.push_back(double(t.nsecsElapsed()) / 1e6);

        QApplication::processEvents();
        t.start();
        screen->applyBundle(bundles[round % 2]);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QPixmap frame = window.grab();
        relayout.push_back(double(t.nsecsElapsed()) / 1e6);
        if (still.isNull() || frame.isNull())
            return 1;
        if (screen->state().data().activeMembers != 185 + round % 2)
            return 1;
    }
    const double ref = benchrows::median(reference);
    const double ms = benchrows::median(relayout);
    benchrows::info("Owner dashboard reference: the window painted unchanged", benchrows::fmt("%.2f ms", ref),
                    "1.00 x");
    benchrows::row("Owner dashboard relaid out and painted after a live refresh", "< 16 ms",
                   benchrows::fmt("%.2f ms", ms), benchrows::fmt("%.1f x", ms / ref), ms < 16.0);
    return 0;
}
