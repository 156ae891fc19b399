// Resident and proportional memory of the built client on each demo account's landing page,
// against the smallest Qt Widgets program (one label in a window) in the same run. Each start
// has its own folders (bench_start.h) and, for the client, its own stand-in backend serving
// demo/ (corvanta_standin, which points the client's INI at itself). Once the login page's
// first frame is on screen the account signs in through the form as a user does (xdotool types
// into the window), the landing page's reads are answered, and after the requests have stopped
// the process idles; then /proc/<pid>/smaps_rollup gives Rss and Pss. The references (one
// label; the same label with the client's libraries and first opens) idle the same time after
// their first frame.
//   corvanta_memory_bench [idle seconds [account...]]   (30 s and the five accounts by default)
// Needs an X server (scripts/bench starts a virtual one) and xdotool.
#include "bench_programs.h"
#include "bench_rows.h"
#include "bench_start.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace memorybench {

struct Memory {
    double rssMiB = 0;
    double pssMiB = 0;
};

std::optional<Memory> memoryOf(qint64 pid, const QString& name)
{
    // BENCH_SMAPS_DIR: each process's whole smaps kept there, mapping by mapping, as <name>.smaps.
    if (const QString dir = qEnvironmentVariable("BENCH_SMAPS_DIR"); !dir.isEmpty()) {
        QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
        QFile copy(dir + QLatin1Char('/') + name + QStringLiteral(".smaps"));
        if (smaps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            copy.write(smaps.readAll());
    }
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Memory m;
    bool rss = false, pss = false;
    const QByteArray rollup = f.readAll();
    // The whole breakdown goes to the log.
    std::fprintf(stderr, "smaps_rollup of %lld:\n%s", static_cast<long long>(pid), rollup.constData());
    for (const QByteArray& line : rollup.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "Rss:") {
            m.rssMiB = fields[1].toDouble() / 1024;
            rss = true;
        } else if (fields[0] == "Pss:") {
            m.pssMiB = fields[1].toDouble() / 1024;
            pss = true;
        }
    }
    if (!rss || !pss)
        return std::nullopt;
    return m;
}

// Runs xdotool; its output, or nothing when it failed.
std::optional<QByteArray> xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// What the two programs have written to their error output: the stand-in one line per request
// ("GET /api/..."), the client its log.
struct Output {
    QProcess* standin = nullptr;
    QProcess* client = nullptr;
    QByteArray requests;
    QByteArray log;

    // Delivers the programs' output until done() or the limit; false at the limit.
    bool waitFor(const std::function<bool()>& done, int limitMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > limitMs)
                return false;
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
            if (standin)
                requests += standin->readAllStandardError();
            if (client)
                log += client->readAllStandardError();
        }
        return true;
    }
};

struct Result {
    std::optional<Memory> memory;
    QString failure;
};

// Whether the frame log holds a line starting with tag.
bool loggedLine(const QString& frameLog, const QByteArray& tag)
{
    QFile f(frameLog);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(tag))
            return true;
    return false;
}

enum class MemoryProgram { labelWindow, sameLibraries, client };

// One start of a reference (account empty) or of the client signed in as the account.
Result measure(const QString& account, int idleSeconds,
               MemoryProgram program = MemoryProgram::client)
{
    const bool client = program == MemoryProgram::client;
    const benchstart::Folders folders(client ? QStringLiteral("Corvanta")
                                      : program == MemoryProgram::labelWindow
                                          ? QStringLiteral("FirstFrameReference")
                                          : QStringLiteral("SameLibrariesReference"),
                                      {}, QStringLiteral("xcb"));
    QProcess standin;
    Output output;
    QByteArray& requests = output.requests;
    if (client) {
        standin.start(standinProgram(), {QStringLiteral("--port"), QStringLiteral("0"),
                                         QStringLiteral("--settings"), folders.ini()});
        QByteArray out;
        while (!out.contains("realtime endpoint") && standin.waitForReadyRead(15000))
            out += standin.readAllStandardOutput();
        if (!out.contains("realtime endpoint"))
            return {std::nullopt, QStringLiteral("the stand-in did not start")};
    }
    QProcess child;
    child.setProcessEnvironment(folders.environment());
    child.setStandardOutputFile(QProcess::nullDevice());
    output.client = &child;
    if (client)
        output.standin = &standin;
    child.start(client                                  ? clientProgram()
                : program == MemoryProgram::labelWindow ? referenceProgram()
                                                        : sameLibrariesReferenceProgram(),
                {});
    Result result;
    const auto finish = [&](const QString& failure) {
        result.failure = failure;
        if (!failure.isEmpty())
            std::fprintf(stderr, "%s: %s; the stand-in saw:\n%s\n", qPrintable(account), qPrintable(failure),
                         requests.constData());
        benchstart::stop(child);
        if (client)
            benchstart::stop(standin);
        return result;
    };
    if (!child.waitForStarted(10000))
        return finish(QStringLiteral("the program did not start"));
    const auto framed = [&] { return !folders.frameLine().isEmpty(); };
    if (!output.waitFor(framed, 30000))
        return finish(QStringLiteral("no first frame"));
    if (client) {
        const std::optional<QByteArray> windows =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(child.processId())});
        if (!windows || windows->trimmed().isEmpty())
            return finish(QStringLiteral("no window of the client found"));
        const QString window = QString::fromLatin1(windows->trimmed().split('\n').first());
        // The window has the keyboard once clicked (a virtual server has no window manager):
        // in its empty bottom-left corner. Then Tab to the username field; Return moves on to
        // the password, whose Return signs in.
        int height = 0;
        if (const std::optional<QByteArray> shape = xdotool({QStringLiteral("getwindowgeometry"),
                                                             QStringLiteral("--shell"), window}))
            for (const QByteArray& line : shape->split('\n'))
                if (line.startsWith("HEIGHT="))
                    height = line.mid(7).toInt();
        if (height < 100)
            return finish(QStringLiteral("the client's window has no size"));
        // Clicks and keys go to the loading veil while the stored session is looked for: the
        // client logs the first frame of its form taking input, and only then is it typed into
        // (however long a loaded machine takes to get there).
        if (!output.waitFor([&] { return loggedLine(folders.frameLog(), "login_form "); }, 120000))
            return finish(QStringLiteral("the sign-in form never took input"));
        const QStringList typing[] = {
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window},
            {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("20"),
             QString::number(height - 20), QStringLiteral("click"), QStringLiteral("1")},
            {QStringLiteral("key"), QStringLiteral("Tab")},
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), account},
            {QStringLiteral("key"), QStringLiteral("Return")},
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("demo1234")},
            {QStringLiteral("key"), QStringLiteral("Return")}};
        for (const QStringList& args : typing)
            if (!xdotool(args))
                return finish(QStringLiteral("xdotool failed: ") + args.join(QLatin1Char(' ')));
        // The form ignores a submit while the stored session is still being looked for (the
        // keyring may take seconds to answer): Return again until the sign-in is sent.
        const auto signedIn = [&] { return requests.contains("POST /api/auth/login"); };
        for (int attempt = 0; !output.waitFor(signedIn, 1000); ++attempt)
            if (attempt == 20 || !xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
                return finish(QStringLiteral("no sign-in reached the stand-in"));
        // The landing page's reads: done once no request has come for three seconds.
        qsizetype seen = -1;
        QElapsedTimer quiet;
        quiet.start();
        output.waitFor([&] {
            if (requests.size() != seen) {
                seen = requests.size();
                quiet.restart();
            }
            return quiet.elapsed() >= 3000;
        }, 60000);
        const qsizetype after = requests.indexOf("POST /api/auth/login");
        if (!requests.mid(after).contains("GET /api/"))
            return finish(QStringLiteral("the landing page read nothing (sign-in refused?)"));
    }
    // Idle: nothing is done to the program.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < qint64(idleSeconds) * 1000) {
        output.waitFor([] { return false; }, 200);
        if (child.state() != QProcess::Running)
            return finish(QStringLiteral("the program ended while idle"));
    }
    result.memory = memoryOf(child.processId(), client ? account
                                                : program == MemoryProgram::labelWindow
                                                    ? QStringLiteral("reference")
                                                    : QStringLiteral("same-libraries"));
    return finish(result.memory ? QString() : QStringLiteral("no smaps_rollup"));
}

} // namespace memorybench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int idleSeconds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 30;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        benchrows::row("Resident memory on the landing pages", "an X server", "no DISPLAY", "-", false);
        return 1;
    }
    const memorybench::Result reference =
        memorybench::measure({}, idleSeconds, memorybench::MemoryProgram::labelWindow);
    const memorybench::Result same =
        memorybench::measure({}, idleSeconds, memorybench::MemoryProgram::sameLibraries);
    if (!reference.memory || !same.memory) {
        benchrows::row("Resident memory, references", "-",
                       (reference.failure + QLatin1Char(' ') + same.failure).toStdString(), "-",
                       false);
        return 1;
    }
    const memorybench::Memory ref = *reference.memory;
    const memorybench::Memory lib = *same.memory;
    benchrows::info(benchrows::fmt("Resident memory reference: one label in a window, %.0f s idle",
                                   idleSeconds),
                    benchrows::fmt("Rss %.1f MiB", ref.rssMiB) +
                        benchrows::fmt(", Pss %.1f MiB", ref.pssMiB),
                    "-");
    benchrows::info(
        "Resident memory reference: the same label with the client's libraries and first opens, " +
            benchrows::fmt("%.0f s idle", idleSeconds),
        benchrows::fmt("Rss %.1f MiB", lib.rssMiB) + benchrows::fmt(", Pss %.1f MiB", lib.pssMiB),
        benchrows::fmt("%.2f x the label", lib.rssMiB / ref.rssMiB));
    const char* accounts[] = {"giulia.cliente", "marco.trainer", "laura.titolare", "paolo.reception",
                              "sara.nutrizionista"};
    QStringList only;
    for (int i = 2; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    for (const char* account : accounts) {
        if (!only.isEmpty() && !only.contains(QLatin1String(account)))
            continue;
        const memorybench::Result r = memorybench::measure(QString::fromLatin1(account), idleSeconds);
        const std::string figure = std::string("Resident memory, ") + account + "'s landing page, " +
                                   benchrows::fmt("%.0f s idle", idleSeconds);
        const std::string goal = "< 1.25 x same-libraries reference; < 55 MiB";
        if (!r.memory) {
            benchrows::row(figure, goal, r.failure.toStdString(), "-", false);
            continue;
        }
        const memorybench::Memory m = *r.memory;
        const double ratio = m.rssMiB / lib.rssMiB;
        benchrows::row(figure, goal,
                       benchrows::fmt("Rss %.1f MiB", m.rssMiB) +
                           benchrows::fmt(", Pss %.1f MiB", m.pssMiB),
                       benchrows::fmt("%.2f x", ratio) +
                           benchrows::fmt(" (label window %.2f x)", m.rssMiB / ref.rssMiB),
                       ratio < 1.25 && m.rssMiB < 55);
    }
    return 0;
}
