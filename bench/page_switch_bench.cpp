// What a user feels moving between pages, and what an hour of use costs, on the real
// application in its 1280 x 800 window (an X server under scripts/bench) against the stand-in
// serving demo/, for each of the five demo accounts:
// - page switches: signed in, every entry of the workspace's navigation clicked in turn, a
//   first round unmeasured (its reads answered and stored), then 10 rounds; each switch timed
//   from the click to the flushed frame that shows the new page with no placeholder left in the
//   window (no shimmer, loader or veil); median and worst per entry of the UI thread's CPU
//   time over that span (the wall time beside it);
// - an hour in a minute: 10 rounds of every entry visited and its page's main sheet opened and
//   closed; the process's resident memory after round 10 against after round 1, and the live
//   widgets and timers after round 10's sheets closed against round 1's.
//   corvanta_page_switch_bench [rounds [account...]]   (10 rounds, every account by default)
#include "bench_rows.h"

#include "kit/app_loader.h"
#include "kit/app_overlay.h"
#include "kit/loading_overlay.h"
#include "kit/shimmer.h"
#include "kit/sidebar_shell.h"
#include "support/demo_shell.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

// Qt's hook table (qhooks_p.h): its slots 3 and 4 take the functions called as each QObject is
// made and destroyed.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

constexpr int kSwitchRounds = 10;
constexpr int switchHookAddObject = 3;
constexpr int switchHookRemoveObject = 4;

double switchNowMs()
{
    return double(std::chrono::steady_clock::now().time_since_epoch().count()) / 1e6;
}

double switchRssMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

struct SwitchEntry {
    QString label;
    QPointer<QWidget> widget;
};

// The workspace's navigation entries on the wide layout, in their order.
QList<SwitchEntry> switchEntries(QWidget* window)
{
    QList<SwitchEntry> out;
    // Signing out ends the walk: not an entry to a page.
    const auto add = [&](QWidget* w, const QString& label) {
        if (w->isVisible() && label.compare(QLatin1String("Esci"), Qt::CaseInsensitive) != 0)
            out << SwitchEntry{label, w};
    };
    for (int i = 0; i < 8; ++i)
        if (auto* tab = window->findChild<QAbstractButton*>(QStringLiteral("sidebarTab%1").arg(i)))
            add(tab, tab->text());
    for (auto* w : window->findChildren<SidebarItem*>())
        add(w, w->label());
    return out;
}

// A placeholder still shown somewhere in the window: the page's data is not painted yet.
bool switchPlaceholderShown(QWidget* window)
{
    for (auto* w : window->findChildren<ShimmerWrap*>())
        if (w->isVisible())
            return true;
    for (auto* w : window->findChildren<AppLoader*>())
        if (w->isVisible())
            return true;
    for (auto* w : window->findChildren<LoadingOverlay*>())
        if (w->isVisible() && w->isLoading())
            return true;
    return false;
}

// The first frame flushed in the window in which ready() holds: after a paint there, the
// check is posted (it runs once the painted frame has been flushed), its time taken before
// ready() is asked, so the asking is not counted.
class SwitchFrameWatch : public QObject {
public:
    SwitchFrameWatch(QWidget* window, std::function<bool()> ready)
        : m_window(window)
        , m_ready(std::move(ready))
    {
        qApp->installEventFilter(this);
    }
    ~SwitchFrameWatch() override { qApp->removeEventFilter(this); }
    bool seen() const { return m_atMs > 0; }
    double atMs() const { return m_atMs; }
    double cpuAtMs() const { return m_cpuAtMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_posted || m_atMs > 0 || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != m_window)
            return false;
        m_posted = true;
        QTimer::singleShot(0, this, [this] {
            const double at = switchNowMs();
            const double cpuAt = benchrows::threadCpuMs();
            m_posted = false;
            if (m_ready()) {
                m_atMs = at;
                m_cpuAtMs = cpuAt;
            }
        });
        return false;
    }

private:
    QWidget* m_window;
    std::function<bool()> m_ready;
    bool m_posted = false;
    double m_atMs = 0;
    double m_cpuAtMs = 0;
};

struct SwitchTime {
    double ms = -1;
    double cpuMs = -1;
};

// What a page entry's click left over the routed pages is closed again as the user closes it:
// the sheets by their own close, a list over everything (messages, notifications) by a press
// on its scrim beside the panel.
void switchCloseOver(testutil::DemoShell& s, const QList<QWidget*>& before)
{
    s.closeSheets();
    for (QWidget* w : s.overlayPages()) {
        if (before.contains(w))
            continue;
        QPointer<QWidget> over = w;
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 10, 10));
        if (!testutil::waitUntil([&] { return !over || !over->isVisible(); }, 5000)) {
            std::fprintf(stderr, "%s did not close on a press beside it\n",
                         w->metaObject()->className());
            delete over.data();
        }
    }
    s.settle();
}

// One click on the entry, to the frame that shows its page with its data.
SwitchTime switchTo(testutil::DemoShell& s, QWidget* entry)
{
    testutil::finishAnimations(&s.window);
    QCoreApplication::sendPostedEvents();
    const QString location = s.location();
    const QList<QWidget*> over = s.overlayPages();
    const int sheets = s.openSheets();
    SwitchFrameWatch watch(&s.window, [&] {
        const bool changed =
            s.location() != location || s.overlayPages() != over || s.openSheets() != sheets;
        return changed && !switchPlaceholderShown(&s.window);
    });
    const double t0 = switchNowMs();
    const double c0 = benchrows::threadCpuMs();
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    if (!testutil::waitUntil([&] { return watch.seen(); }, 5000))
        return {};
    return {watch.atMs() - t0, watch.cpuAtMs() - c0};
}

// The button that opens the main sheet of each page, by name: the first one shown.
const char* const kMainSheetButtons[] = {"newPostButton",   "profileEditButton", "crmRegister",
                                         "registerClient",  "nutriAgendaAdd",    "workoutsCreate",
                                         "availabilityTile"};

// Opens the shown page's main sheet and closes it; whether one opened.
bool switchOpenMainSheet(testutil::DemoShell& s)
{
    for (const char* name : kMainSheetButtons) {
        QWidget* button = nullptr;
        for (QWidget* w : s.window.findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisible())
                button = w;
        if (!button)
            continue;
        const QList<QWidget*> before = s.overlayPages();
        testutil::finishAnimations(&s.window);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        const bool opened = testutil::waitUntil(
            [&] { return s.openSheets() > 0 || s.overlayPages() != before; }, 10000);
        s.settle();
        switchCloseOver(s, before);
        return opened;
    }
    return false;
}

// Every QObject alive, kept through Qt's object hooks (the ones debugging tools use): added
// as made, removed as destroyed, on any thread.
struct SwitchLiveObjects {
    QMutex lock;
    QSet<QObject*> objects;
};
// Never freed: objects are destroyed after main returns too.
SwitchLiveObjects& switchLive()
{
    static auto* live = new SwitchLiveObjects;
    return *live;
}
void switchObjectAdded(QObject* o)
{
    QMutexLocker locker(&switchLive().lock);
    switchLive().objects.insert(o);
}
void switchObjectRemoved(QObject* o)
{
    QMutexLocker locker(&switchLive().lock);
    switchLive().objects.remove(o);
}
// Before the first object is made.
void switchWatchObjects()
{
    qtHookData[switchHookAddObject] = reinterpret_cast<quintptr>(&switchObjectAdded);
    qtHookData[switchHookRemoveObject] = reinterpret_cast<quintptr>(&switchObjectRemoved);
}

struct SwitchCensus {
    QHash<QByteArray, int> classes; // live objects of the UI thread by class
    qsizetype objects = 0;
    double rssMiB = 0;
    qsizetype widgets = 0;
    qsizetype timerObjects = 0;  // QTimer objects alive on the UI thread
    qsizetype timersRunning = 0; // timers registered with the UI thread's event loop
    qsizetype singleShotsPending = 0;
};

SwitchCensus switchCensus()
{
    // What the closed sheets left for deletion goes first, as the event loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SwitchCensus c;
    c.rssMiB = switchRssMiB();
    c.widgets = QApplication::allWidgets().size();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QMutexLocker locker(&switchLive().lock);
    for (QObject* o : std::as_const(switchLive().objects)) {
        if (o->thread() != qApp->thread())
            continue;
        ++c.objects;
        ++c.classes[QByteArray(o->metaObject()->className())];
        if (qobject_cast<QTimer*>(o))
            ++c.timerObjects;
        const qsizetype running = dispatcher->registeredTimers(o).size();
        // A pending QTimer::singleShot ends by itself (a load's time limit, a deferred repaint):
        // counted apart.
        if (qstrcmp(o->metaObject()->className(), "QSingleShotTimer") == 0) {
            c.singleShotsPending += running;
            continue;
        }
        c.timersRunning += running;
    }
    return c;
}

struct SwitchAccountRun {
    const char* username;
    const char* home;
};

// The rows of one account; false when it could not sign in or walk.
bool switchAccount(const SwitchAccountRun& account, int rounds)
{
    const std::string who = account.username;
    auto s = std::make_unique<testutil::DemoShell>();
    if (!s->signIn(account.username, QString::fromLatin1(account.home)) || !s->settle()) {
        benchrows::row("Page switches, " + who, "-", "sign-in failed", "-", false);
        return false;
    }
    // The harness's own watch for snackbars (a look every 5 ms) would be timed with the pages.
    s->snackWatch.stop();
    QList<SwitchEntry> entries = switchEntries(&s->window);
    if (entries.isEmpty()) {
        benchrows::row("Page switches, " + who, "-", "no navigation entry found", "-", false);
        return false;
    }
    QStringList labels;
    for (const SwitchEntry& e : entries)
        labels << e.label;
    std::fprintf(stderr, "%s: entries %s\n", account.username,
                 qPrintable(labels.join(QLatin1String(", "))));
    const auto entryNamed = [&](const QString& label) -> QWidget* {
        for (const SwitchEntry& e : switchEntries(&s->window))
            if (e.label == label)
                return e.widget;
        return nullptr;
    };
    std::vector<std::vector<double>> ms(entries.size()), cpu(entries.size());
    // From the last entry's page, so that the first click of every round changes the page.
    {
        const QList<QWidget*> before = s->overlayPages();
        switchTo(*s, entries.last().widget);
        s->settle();
        if (s->overlayPages() != before || s->openSheets() > 0)
            switchCloseOver(*s, before);
    }
    // Round 0 unmeasured: every page's reads answered and stored.
    for (int round = 0; round <= rounds; ++round) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QWidget* entry = entryNamed(entries[i].label);
            if (!entry) {
                benchrows::row("Page switch, " + who + ", " + entries[i].label.toStdString(), "-",
                               "entry gone", "-", false);
                return false;
            }
            const QList<QWidget*> before = s->overlayPages();
            const SwitchTime t = switchTo(*s, entry);
            s->settle();
            std::fprintf(stderr, "%s round %d %s: %.1f ms, UI thread CPU %.1f ms\n",
                         account.username, round, qPrintable(entries[i].label), t.ms, t.cpuMs);
            if (round > 0 && t.ms >= 0) {
                ms[i].push_back(t.ms);
                cpu[i].push_back(t.cpuMs);
            }
            // An entry that opens a list over everything: closed before the next.
            if (s->overlayPages() != before || s->openSheets() > 0)
                switchCloseOver(*s, before);
        }
        s->app.backend().clearRequests();
    }
    // The verdict on the UI thread's CPU time from the click to the frame: on a loaded machine
    // the wall time grows with the waits for a core (at load 20 on 8 cores, three times the
    // CPU time), whatever the page does; the wall time is shown beside it.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::string figure = "Page switch, " + who + ", " + entries[i].label.toStdString() +
                                   " (stored data, " + std::to_string(rounds) +
                                   " rounds, UI thread CPU)";
        const std::string goal = "median <= 50 ms; worst <= 100 ms";
        if (int(ms[i].size()) != rounds) {
            benchrows::row(figure, goal,
                           std::to_string(rounds - ms[i].size()) + " switches showed no page", "-",
                           false);
            continue;
        }
        const double median = benchrows::median(cpu[i]);
        const double worst = *std::max_element(cpu[i].begin(), cpu[i].end());
        benchrows::row(
            figure, goal,
            benchrows::fmt("median %.1f ms", median) + benchrows::fmt(", worst %.1f ms", worst) +
                benchrows::fmt(" (wall median %.1f ms", benchrows::median(ms[i])) +
                benchrows::fmt(", worst %.1f ms)", *std::max_element(ms[i].begin(), ms[i].end())),
            "-", median <= 50 && worst <= 100);
    }

    // An hour in a minute: every entry and its page's main sheet, round after round.
    SwitchCensus first, last;
    int sheets = 0;
    for (int round = 1; round <= rounds; ++round) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QWidget* entry = entryNamed(entries[i].label);
            if (!entry)
                return false;
            const QList<QWidget*> before = s->overlayPages();
            switchTo(*s, entry);
            s->settle();
            if (round == 1)
                sheets += switchOpenMainSheet(*s) ? 1 : 0;
            else
                switchOpenMainSheet(*s);
            if (s->overlayPages() != before || s->openSheets() > 0)
                switchCloseOver(*s, before);
        }
        s->app.backend().clearRequests();
        s->settle();
        const SwitchCensus now = switchCensus();
        std::fprintf(
            stderr,
            "%s round %d: Rss %.1f MiB, %lld widgets, %lld QTimer objects, %lld timers running\n",
            account.username, round, now.rssMiB, static_cast<long long>(now.widgets),
            static_cast<long long>(now.timerObjects), static_cast<long long>(now.timersRunning));
        if (round == 1)
            first = now;
        if (round == rounds)
            last = now;
        if (round > 1) {
            std::fprintf(stderr, "  %lld objects of the UI thread (round 1: %lld)\n",
                         static_cast<long long>(now.objects),
                         static_cast<long long>(first.objects));
            for (auto it = now.classes.cbegin(); it != now.classes.cend(); ++it)
                if (it.value() > first.classes.value(it.key()))
                    std::fprintf(stderr, "  more %s: %d (round 1: %d)\n", it.key().constData(),
                                 it.value(), first.classes.value(it.key()));
        }
    }
    const std::string hour = "An hour in a minute, " + who + " (" + std::to_string(entries.size()) +
                             " pages, " + std::to_string(sheets) + " sheets, " +
                             std::to_string(rounds) + " rounds)";
    benchrows::row(hour + ": resident memory after the last round", "<= 1.1 x after round 1",
                   benchrows::fmt("%.1f", first.rssMiB) +
                       benchrows::fmt(" -> %.1f MiB", last.rssMiB),
                   benchrows::fmt("%.3f x", last.rssMiB / first.rssMiB),
                   first.rssMiB > 0 && last.rssMiB <= 1.1 * first.rssMiB);
    benchrows::row(
        hour + ": live widgets and timers after the sheets close", "<= round 1's",
        std::to_string(first.widgets) + " -> " + std::to_string(last.widgets) + " widgets, " +
            std::to_string(first.timerObjects) + " -> " + std::to_string(last.timerObjects) +
            " QTimer objects, " + std::to_string(first.timersRunning) + " -> " +
            std::to_string(last.timersRunning) + " timers running (single shots pending " +
            std::to_string(first.singleShotsPending) + " -> " +
            std::to_string(last.singleShotsPending) + ")",
        "-",
        last.widgets <= first.widgets && last.timerObjects <= first.timerObjects &&
            last.timersRunning <= first.timersRunning);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    switchWatchObjects();
    QApplication app(argc, argv);
    const int rounds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : kSwitchRounds;
    benchrows::info("Page switches and an hour in a minute: the application's window, 1280 x 800",
                    qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "X server", "-");
    const SwitchAccountRun accounts[] = {{"giulia.cliente", "/home"},
                                         {"marco.trainer", "/trainer"},
                                         {"laura.titolare", "/owner"},
                                         {"paolo.reception", "/staff/members"},
                                         {"sara.nutrizionista", "/nutritionist"}};
    // Further arguments: only those accounts.
    QStringList only;
    for (int i = 2; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    for (const SwitchAccountRun& account : accounts)
        if (only.isEmpty() || only.contains(QLatin1String(account.username)))
            switchAccount(account, rounds);
    return 0;
}
