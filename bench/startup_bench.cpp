// Process start to the first frame on screen of the login page of the real, built client,
// against the smallest Qt Widgets program (one label) and the same label with the client's
// libraries and first opens (same_libraries_reference.cpp), started the same way, run by run
// in rotating order. Each start gets a fresh temporary HOME and XDG folders with its own INI,
// whose "diagnostics/first_frame_log" names the file where the program writes the monotonic
// time of its first frame. The client's INI points at the stand-in backend, run as a program.
// Usage: corvanta_startup_bench [runs] [other client binary...] (other builds in the same
// rotation).
#include "bench_programs.h"
#include "bench_rows.h"
#include "bench_start.h"
#include "standin_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

qint64 nowNs()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

struct Program {
    QString binary;
    QString iniName; // the application name of its INI under the organisation "Corvanta"
};

// One start: milliseconds from the start of the process to its first frame (negative when none
// came), and the process's CPU time and minor page faults by then (negative when not written).
struct Start {
    double ms = -1;
    double cpuMs = -1;
    double faults = -1;
};

Start firstFrame(const Program& program, const QString& templateIni, const QString& platform)
{
    const benchstart::Folders folders(program.iniName, templateIni, platform);
    QProcess child;
    child.setProcessEnvironment(folders.environment());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());

    const qint64 start = nowNs();
    child.start(program.binary, {});
    Start result;
    const qint64 limit = start + qint64(20) * 1000 * 1000 * 1000;
    while (nowNs() < limit) {
        if (child.waitForFinished(2))
            break;
        const QByteArray line = folders.frameLine();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.mid(12).trimmed().split(' ');
        bool ok = false;
        const qint64 at = fields.value(0).toLongLong(&ok);
        if (ok) {
            result.ms = double(at - start) / 1e6;
            if (fields.size() >= 3) {
                result.cpuMs = fields[1].toDouble() / 1000;
                result.faults = fields[2].toDouble();
            }
            break;
        }
    }
    if (result.ms < 0) {
        // A start without a frame: how it ended, so a lost round can be told from a slow one.
        const bool ended = child.state() == QProcess::NotRunning;
        std::fprintf(stderr, "%s: no first frame after %.0f ms (%s, exit code %d)\n",
                     qPrintable(QFileInfo(program.binary).fileName()), double(nowNs() - start) / 1e6,
                     !ended ? "still running"
                            : child.exitStatus() == QProcess::CrashExit ? "crashed" : "exited",
                     ended ? child.exitCode() : 0);
    }
    benchstart::stop(child);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 15;
    // Further arguments: other builds of the client (an A/B of binaries), started in the same
    // rotation as the built client and the reference; each gets an info row of its own.
    QStringList others;
    for (int i = 2; i < argc; ++i)
        others << QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
    const QString platform = qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("offscreen")
                                                                    : QStringLiteral("xcb");
    QTemporaryDir work;
    const QString templateIni = work.filePath(QStringLiteral("template.ini"));

    // The stand-in writes its address into the template; every client start copies it.
    benchstandin::Process standin({}, templateIni);
    const QString referenceIni = work.filePath(QStringLiteral("reference.ini"));
    {
        // The references have no backend: an empty INI of their own.
        QFile empty(referenceIni);
        empty.open(QIODevice::WriteOnly);
    }

    // Index 0 is the one-label reference, 1 the built client, 2 the same-libraries reference,
    // then the other builds.
    std::vector<Program> programs{
        {referenceProgram(), QStringLiteral("FirstFrameReference")},
        {clientProgram(), QStringLiteral("Corvanta")},
        {sameLibrariesReferenceProgram(), QStringLiteral("SameLibrariesReference")}};
    constexpr size_t kSame = 2;
    for (const QString& other : others)
        programs.push_back({other, QStringLiteral("Corvanta")});
    const auto iniOf = [&](size_t p) { return p == 1 || p > kSame ? templateIni : referenceIni; };
    // One start of each first, unmeasured: the page cache holds every binary afterwards.
    for (size_t p = 0; p < programs.size(); ++p)
        firstFrame(programs[p], iniOf(p), platform);

    const size_t n = programs.size();
    std::vector<std::vector<double>> times(n), ratios(n), sameRatios(n), cpu(n), faults(n);
    int lost = 0;
    for (int i = 0; i < runs; ++i) {
        // Each run starts with a different program, and every other run goes backwards, so no
        // program always follows the same one.
        std::vector<double> ms(n, -1);
        for (size_t k = 0; k < n; ++k) {
            const size_t step = i % 2 == 0 ? k : n - 1 - k;
            const size_t p = (step + size_t(i / 2)) % n;
            const Start s = firstFrame(programs[p], iniOf(p), platform);
            ms[p] = s.ms;
            if (s.cpuMs >= 0) {
                cpu[p].push_back(s.cpuMs);
                faults[p].push_back(s.faults);
            }
        }
        std::printf("run %2d: client %.1f ms, minimal %.1f ms, same libraries %.1f ms", i + 1,
                    ms[1], ms[0], ms[kSame]);
        for (size_t p = kSame + 1; p < n; ++p)
            std::printf(", build %zu %.1f ms", p - kSame, ms[p]);
        std::printf("\n");
        if (std::any_of(ms.begin(), ms.end(), [](double v) { return v < 0; })) {
            ++lost;
            continue;
        }
        for (size_t p = 0; p < n; ++p) {
            times[p].push_back(ms[p]);
            ratios[p].push_back(ms[p] / ms[0]);
            sameRatios[p].push_back(ms[p] / ms[kSame]);
        }
    }
    if (times[0].empty()) {
        std::fprintf(stderr, "no first frame seen\n");
        return 1;
    }
    const double ratio = benchrows::median(ratios[1]);
    const double sameRatio = benchrows::median(sameRatios[1]);
    const double ms = benchrows::median(times[1]);
    const std::string where = platform == QLatin1String("xcb") ? "X server" : "offscreen";
    const std::string pairs = std::to_string(times[1].size()) + " rounds" +
                              (lost ? ", " + std::to_string(lost) + " lost" : "");
    benchrows::row("First frame of the login page (" + where + ", " + pairs + ")",
                   "< 1.2 x same-libraries reference",
                   benchrows::fmt("%.1f ms", ms) +
                       benchrows::fmt(" (same libraries %.1f ms)", benchrows::median(times[kSame])),
                   benchrows::fmt("%.2f", sameRatio), sameRatio < 1.2 && lost == 0);
    benchrows::row("First frame of the login page against the one-label window", "< 1.3 x",
                   benchrows::fmt("%.1f ms", ms) +
                       benchrows::fmt(" (minimal %.1f ms)", benchrows::median(times[0])),
                   benchrows::fmt("%.2f", ratio), ratio < 1.3 && lost == 0);
    benchrows::info("  same-libraries reference against the one-label window",
                    benchrows::fmt("%.1f ms", benchrows::median(times[kSame])),
                    benchrows::fmt("%.2f", benchrows::median(ratios[kSame])));
    benchrows::row("First frame of the login page, absolute", "< 150 ms (idle 8-core machine)",
                   benchrows::fmt("%.1f ms", ms), "-", ms < 150 && lost == 0);
    // CPU time and page faults by the first frame move less with the machine's load than wall
    // time: shown beside it, for the breakdown.
    for (size_t p = 0; p < n; ++p) {
        if (cpu[p].empty())
            continue;
        const std::string name = p == 0       ? "minimal"
                                 : p == 1     ? "client"
                                 : p == kSame ? "same libraries"
                                              : "build " + std::to_string(p - kSame);
        benchrows::info("  " + name + ": process CPU and minor page faults by the first frame",
                        benchrows::fmt("%.1f ms", benchrows::median(cpu[p])) +
                            benchrows::fmt(", %.0f faults", benchrows::median(faults[p])),
                        cpu[0].empty() ? "-"
                                       : benchrows::fmt("%.2f", benchrows::median(cpu[p]) /
                                                                    benchrows::median(cpu[0])));
    }
    for (size_t p = kSame + 1; p < n; ++p)
        benchrows::info("  build " + std::to_string(p - kSame) + ": " +
                            programs[p].binary.toStdString(),
                        benchrows::fmt("%.1f ms", benchrows::median(times[p])),
                        benchrows::fmt("%.2f", benchrows::median(ratios[p])));
    return 0;
}
