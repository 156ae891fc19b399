// Process start to the first frame on screen of the login page of the real, built client,
// against the smallest Qt Widgets program (one label) started the same way, run by run in
// alternating order. Each start gets a fresh temporary HOME and XDG folders with its own INI,
// whose "diagnostics/first_frame_log" names the file where the program writes the monotonic
// time of its first frame. The client's INI points at the stand-in backend, run as a program.
#include "bench_programs.h"
#include "bench_rows.h"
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

// Milliseconds from the start of the process to its first frame; negative when none came.
double firstFrameMs(const Program& program, const QString& templateIni, const QString& platform)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString runtime = dir.filePath(QStringLiteral("run"));
    for (const QString& sub : {home, config, runtime, dir.filePath(QStringLiteral("data")),
                               dir.filePath(QStringLiteral("cache"))})
        QDir().mkpath(sub);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    const QString ini = config + QStringLiteral("/Corvanta/") + program.iniName +
                        QStringLiteral(".ini");
    QDir().mkpath(QFileInfo(ini).absolutePath());
    QFile::copy(templateIni, ini);
    const QString log = dir.filePath(QStringLiteral("first_frame.log"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("diagnostics/first_frame_log"), log);
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());

    const qint64 start = nowNs();
    child.start(program.binary, {});
    double ms = -1;
    const qint64 limit = start + qint64(20) * 1000 * 1000 * 1000;
    QFile frame(log);
    while (nowNs() < limit) {
        if (child.waitForFinished(2))
            break;
        if (frame.exists() && frame.open(QIODevice::ReadOnly)) {
            const QByteArray line = frame.readLine();
            frame.close();
            // A line is whole once its newline is there.
            if (line.startsWith("first_frame ") && line.endsWith('\n')) {
                bool ok = false;
                const qint64 at = line.mid(12).trimmed().toLongLong(&ok);
                if (ok) {
                    ms = double(at - start) / 1e6;
                    break;
                }
            }
        }
    }
    child.terminate();
    if (!child.waitForFinished(3000)) {
        child.kill();
        child.waitForFinished(3000);
    }
    return ms;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 15;
    const QString platform = qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("offscreen")
                                                                    : QStringLiteral("xcb");
    QTemporaryDir work;
    const QString templateIni = work.filePath(QStringLiteral("template.ini"));

    // The stand-in writes its address into the template; every client start copies it.
    benchstandin::Process standin({}, templateIni);
    {
        // The reference has no backend: an empty INI of its own.
        QFile empty(work.filePath(QStringLiteral("reference.ini")));
        empty.open(QIODevice::WriteOnly);
    }

    const Program client{clientProgram(), QStringLiteral("Corvanta")};
    const Program reference{referenceProgram(),
                            QStringLiteral("FirstFrameReference")};
    // One start of each first, unmeasured: the page cache holds both binaries afterwards.
    firstFrameMs(client, templateIni, platform);
    firstFrameMs(reference, work.filePath(QStringLiteral("reference.ini")), platform);

    std::vector<double> real, minimal, ratios;
    int lost = 0;
    for (int i = 0; i < runs; ++i) {
        double r = -1, m = -1;
        if (i % 2 == 0) {
            m = firstFrameMs(reference, work.filePath(QStringLiteral("reference.ini")), platform);
            r = firstFrameMs(client, templateIni, platform);
        } else {
            r = firstFrameMs(client, templateIni, platform);
            m = firstFrameMs(reference, work.filePath(QStringLiteral("reference.ini")), platform);
        }
        std::printf("run %2d: client %.1f ms, minimal %.1f ms\n", i + 1, r, m);
        if (r < 0 || m < 0) {
            ++lost;
            continue;
        }
        real.push_back(r);
        minimal.push_back(m);
        ratios.push_back(r / m);
    }
    if (real.empty()) {
        std::fprintf(stderr, "no first frame seen\n");
        return 1;
    }
    const double ratio = median(ratios);
    const double ms = median(real);
    const std::string where = platform == QLatin1String("xcb") ? "X server" : "offscreen";
    benchrows::row("First frame of the login page (" + where + ", " + std::to_string(real.size()) +
                       " pairs" + (lost ? ", " + std::to_string(lost) + " lost" : "") + ")",
                   "< 1.5 x minimal Qt program",
                   benchrows::fmt("%.1f ms", ms) + benchrows::fmt(" (minimal %.1f ms)", median(minimal)),
                   benchrows::fmt("%.2f", ratio), ratio < 1.5 && lost == 0);
    benchrows::row("First frame of the login page, absolute", "< 150 ms (idle 8-core machine)",
                   benchrows::fmt("%.1f ms", ms), "-", ms < 150 && lost == 0);
    return 0;
}
