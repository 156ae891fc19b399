// The client's home painted from the stored copy: each run is a new process that finds a
// stored session (the demo client's, against the in-process stand-in serving demo/) and a
// data folder a previous process filled, starts as the client does (fonts made ready beside
// QApplication, the work the first page does not need held until it is on screen), builds the
// application in its 1280 x 800 window, which restores the session itself, and
// waits for the first frame of the dashboard's cards; the client data's own request is held
// unanswered, so only the stored copy can paint them. Reference, same binary, processes
// alternating: a window with one label and its first frame. Times run from just before the
// process starts to the frame flushed, on the monotonic clock both share.
//   corvanta_client_home_bench [runs]
#include "bench_rows.h"

#include "app/backing_store_warmup.h"
#include "app/font_start.h"
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/state/core_providers.h"
#include "core/state/startup_gate.h"
#include "core/state/store_warmup.h"
#include "core/theme/theme.h"
#include "support/demo_backend.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "workspaces/client/client_endpoints.h"
#include "workspaces/client/dashboard_screen.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kHomeRuns = 11;
const QString kHomeUser = QStringLiteral("giulia.cliente");
qint64 homeNowNs()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

qint64 homeCpuUs()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return qint64(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000 + use.ru_utime.tv_usec +
           use.ru_stime.tv_usec;
}

// Prints "frame <ns> <cpu µs>" once the first paint that `wanted` accepts has been flushed.
class HomeFrameWatch : public QObject {
public:
    explicit HomeFrameWatch(std::function<bool(QObject*)> wanted)
        : m_wanted(std::move(wanted))
    {
        qApp->installEventFilter(this);
    }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_posted && m_wanted(watched)) {
            m_posted = true;
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                std::printf("frame %lld %lld\n", static_cast<long long>(homeNowNs()),
                            static_cast<long long>(homeCpuUs()));
                std::fflush(stdout);
                m_seen = true;
            });
        }
        return false;
    }

private:
    std::function<bool(QObject*)> m_wanted;
    bool m_posted = false;
    bool m_seen = false;
};

// The application against the demo stand-in, its folders in dir; cold holds the client data's
// request. Returns the process's exit code.
int homeRun(const QString& dir, bool cold, FontStart& fontStart)
{
    QApplication::setOrganizationName(QStringLiteral("Corvanta"));
    QApplication::setApplicationName(QStringLiteral("Corvanta"));
    testutil::TestApp app;
    app.setEndWaitMs(cold ? 0 : 10000);
    app.container().overrideWith(
        appPathsProvider, std::make_shared<AppPaths>(AppPaths{dir + QStringLiteral("/data"),
                                                              dir + QStringLiteral("/cache")}));
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    demo.load();
    app.backend().on(QStringLiteral("*"), QStringLiteral("*"),
                     [demo, cold](const standin::RecordedRequest& request) {
                         standin::Reply reply = demo.answer(request);
                         if (cold && request.decodedPath() == kClientData.url())
                             reply.withDelay(60000);
                         return reply;
                     });
    const standin::DemoAccount* account = demo.accountNamed(kHomeUser);
    if (!account)
        return 3;
    // The session as an earlier process stored it; the application restores it itself, as the
    // client does: the sign-in page under its veil first, then the restore, the splash and the
    // home.
    app.storeSession(account->accessToken(),
                     testutil::TestApp::storedUser(account->user.value(QLatin1String("user_id")).toString(),
                                                   account->username(), account->accessToken(),
                                                   account->role()));
    HomeFrameWatch watch([](QObject* o) {
        for (; o; o = o->parent())
            if (auto* home = qobject_cast<DashboardScreen*>(o))
                return home->cards() != nullptr;
        return false;
    });
    // As the client's own start: the work the first page does not need held until it is on
    // screen (armed here, past the harness's own set-up), the window shown, then the theme with
    // the faces made ready beside QApplication, then the application built inside it.
    StartupGate::arm(3000);
    StartupGate::runFirst(nullptr, [] { storewarmup::start(); });
    MainWindow window;
    window.resize(1280, 800);
    window.show();
    BackingStoreWarmUp backingStore(&window);
    fontStart.join();
    AppTheme::apply(*qApp);
    window.mount(new GymApp(app.container(), &window));
    backingStore.join();
    if (!testutil::waitUntil([&] { return watch.seen(); }, 30000))
        return 4;
    if (cold) {
        // The cards came from the stored copy only if their request is still unanswered.
        for (const standin::RecordedRequest& r :
             app.backend().requestsTo(QStringLiteral("GET"), kClientData.url()))
            if (r.answeredStatus != 0)
                return 5;
        return 0;
    }
    // The first run's answers stored: every read answered and written before the end.
    const bool stored = testutil::waitUntil(
        [&] {
            const auto reads = app.backend().requestsTo(QStringLiteral("GET"), kClientData.url());
            return app.container().loadsRunning() == 0 && !reads.isEmpty() &&
                   reads.last().answeredStatus == 200;
        },
        20000);
    return stored ? 0 : 6;
}

int homeReference()
{
    QLabel label(QStringLiteral("Corvanta"));
    label.resize(1280, 800);
    HomeFrameWatch watch([&label](QObject* o) { return o == &label; });
    label.show();
    return testutil::waitUntil([&] { return watch.seen(); }, 30000) ? 0 : 4;
}

struct HomeStart {
    double ms = -1;
    double cpuMs = -1;
};

HomeStart homeStart(const QStringList& args)
{
    QProcess p;
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    const qint64 t0 = homeNowNs();
    p.start();
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s: exit %d\n", qPrintable(args.join(' ')), p.exitCode());
        return {};
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 3 && f[0] == "frame")
            return {double(f[1].toLongLong() - t0) / 1e6, double(f[2].toLongLong()) / 1e3};
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && qstrcmp(argv[1], "--reference") == 0) {
        QApplication app(argc, argv);
        return homeReference();
    }
    if (argc >= 2 && qstrcmp(argv[1], "--run") == 0) {
        // The client's start-up (src/main.cpp): fonts made ready beside QApplication, the work
        // not needed for the first page held until it is on screen.
        FontStart fontStart;
        QApplication app(argc, argv);
        fontStart.applicationReady();
        if (argc < 4)
            return 2;
        return homeRun(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "cold") == 0, fontStart);
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : kHomeRuns;
    QTemporaryDir dir;
    // A first start answers everything and leaves the stored copies.
    if (homeStart({QStringLiteral("--run"), dir.path(), QStringLiteral("prime")}).ms < 0) {
        benchrows::row("Client home from the stored copy", "-", "failed (first start)", "-", false);
        return 1;
    }
    std::vector<double> home, homeCpu, ref, refCpu;
    for (int i = 0; i < runs; ++i) {
        const bool homeFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == homeFirst) {
                const HomeStart s =
                    homeStart({QStringLiteral("--run"), dir.path(), QStringLiteral("cold")});
                if (s.ms < 0) {
                    benchrows::row("Client home from the stored copy", "-", "failed (a cold start)",
                                   "-", false);
                    return 1;
                }
                home.push_back(s.ms);
                homeCpu.push_back(s.cpuMs);
            } else {
                const HomeStart s = homeStart({QStringLiteral("--reference")});
                if (s.ms < 0) {
                    benchrows::row("Client home reference", "-", "failed", "-", false);
                    return 1;
                }
                ref.push_back(s.ms);
                refCpu.push_back(s.cpuMs);
            }
        }
    }
    const double h = benchrows::median(home);
    const double r = benchrows::median(ref);
    const QString platform = qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("offscreen")
                                                                    : QStringLiteral("X server");
    benchrows::row(QStringLiteral("Client home from the stored copy, new process (%1, %2 pairs)")
                       .arg(platform)
                       .arg(runs)
                       .toStdString(),
                   "< 1.6 x label window",
                   benchrows::fmt("%.1f ms", h) + benchrows::fmt(" (label window %.1f ms)", r),
                   benchrows::fmt("%.2f", h / r), h / r < 1.6);
    benchrows::info("  process CPU by that frame (label window)",
                    benchrows::fmt("%.1f ms", benchrows::median(homeCpu)) +
                        benchrows::fmt(" (%.1f ms)", benchrows::median(refCpu)),
                    benchrows::fmt("%.2f", benchrows::median(homeCpu) / benchrows::median(refCpu)));
    return 0;
}
