// The post composer's two figures, in one run:
// - six 12-megapixel photos picked from disk, shown as thumbnails and published (each stored
//   through a signed URL of the stand-in, running as its own program, then the post's form):
//   the process's peak resident growth against the photos' size on disk;
// - the composer's work per keystroke on a 5,000-character text (counter, status line,
//   "Pubblica") against one QTextBoundaryFinder walk of the same text.
#include "bench_photo.h"
#include "bench_rows.h"
#include "standin_process.h"

#include "bench_loop.h"
#include "core/config/api_config.h"
#include "core/platform/image_picker.h"
#include "core/state/core_providers.h"
#include "features/community/create_post_sheet.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

// The paths it was given, read by the real picker code.
class ComposerBenchPicker : public ImagePicker {
public:
    // Filled by main through its shared pointer, after the picker has been put into the container.
    QStringList paths;

protected:
    // Answers at once with the listed files, without a dialog and whatever the flag says. The copy
    // leaves the member intact for another call.
    QCoro::Task<QStringList> choosePaths(bool) override
    {
        QStringList chosen = paths;
        co_return chosen;
    }
};

// Returns the number after the key, in kB: "VmRSS:   123456 kB" gives 123456. The key includes its
// colon. The result is -1 if the file cannot be opened or no line starts with the key.
qint64 statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The peak resident size starts again from the current one.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Runs the event loop by hand until the condition holds. Deferred deletes are sent explicitly
// because processEvents() alone does not deliver them when no event loop is running, and objects
// released with deleteLater() would stay in memory. The condition is tested once more after the
// loop, so one met in the last turn still counts.
void spinUntil(const std::function<bool()>& done, int timeoutMs = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!done())
        throw std::runtime_error("timed out");
}

// A camera-like photo: the bench frame with sensor noise, so it compresses like a real one.
QString writePhoto(const QString& dir, int index)
{
    QImage img = benchphoto::frame();
    // A seed per index makes the photos differ from each other but stay the same from run to run.
    QRandomGenerator rng(quint32(index + 1));
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Gives -12..11, added equally to the three channels, so the noise changes brightness.
            // The clamp below keeps results in a byte: 250 + 11 becomes 255.
            const int n = int(rng.bounded(24u)) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    const QString path = dir + QStringLiteral("/foto_%1.jpg").arg(index);
    if (!img.save(path, "JPEG", 90))
        throw std::runtime_error("cannot write a photo");
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first, so that standard locations resolve to Qt's test directories and not to the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    benchstandin::Process standin({{QStringLiteral("GET /api/community/feed"), QJsonObject{{"posts", QJsonArray{}}}}});
    testutil::TestApp testApp{ApiTimeouts{}};
    ApiConfig::setBaseUrl(standin.baseUrl());
    testApp.storeSession(benchstandin::kToken,
                         testutil::TestApp::storedUser("u-bench", "bench", benchstandin::kToken, "client"));
    const auto auth = testApp.container().read(authProvider);
    // The stored session has to be restored before a sheet opens.
    spinUntil([&] { return auth->restoreFinished(); });
    auto picker = std::make_shared<ComposerBenchPicker>();
    testApp.container().overrideWith<ImagePicker>(imagePickerProvider, picker);

    QTemporaryDir dir;
    qint64 fileBytes = 0;
    for (int i = 0; i < 6; ++i) {
        picker->paths << writePhoto(dir.path(), i);
        // The size on disk, after JPEG compression, is what the memory growth is divided by.
        fileBytes += QFileInfo(picker->paths.last()).size();
    }

    QWidget window;
    window.resize(1280, 800);
    auto* overlay = new OverlayHost(&window);
    window.show();

    // Six photos: picked, shown, published; the peak measured from the sheet's opening on.
    CreatePostSheet* sheet = showCreatePostSheet(testApp.container(), &window, QStringLiteral("local"));
    spinUntil([&] { return sheet->isVisible(); });
    QCoreApplication::processEvents();
    // Writing the photos held full uncompressed frames in memory and raised the peak. The reset
    // comes after that and after the sheet is visible, and the base is read right behind it, so
    // only picking, showing and publishing count.
    const bool peakReset = resetPeak();
    const qint64 baseKb = statusKb("VmRSS:");
    QElapsedTimer elapsed;
    elapsed.start();
    sheet->pictureButton()->click();
    spinUntil([&] { return sheet->draft().pictures.size() == 6; });
    QCoreApplication::processEvents();
    sheet->publishButton()->click();
    // The overlay having no sheets left is the sign that publishing has finished.
    spinUntil([&] { return overlay->sheets().isEmpty(); });
    const double submitMs = double(elapsed.nsecsElapsed()) / 1e6;
    const qint64 peakKb = statusKb("VmHWM:");
    // From kB to bytes, to match the file sizes: a peak 10000 kB above the base is 10,240,000
    // bytes, which over 6,400,000 bytes of files gives 1.6.
    const double growth = double(peakKb - baseKb) * 1024.0;
    const double ratio = growth / double(fileBytes);
    benchrows::row("Composer: six 12-megapixel photos picked, shown and published (peak resident growth over"
                   " their files)",
                   "< 2 x the files",
                   benchrows::fmt("%.1f MB", growth / 1048576.0) +
                       benchrows::fmt(" for %.1f MB of files,", double(fileBytes) / 1048576.0) +
                       benchrows::fmt(" %.0f ms", submitMs) + (peakReset ? "" : " (peak not reset)"),
                   benchrows::fmt("%.2f", ratio), peakReset && ratio < 2.0);

    // The counter per keystroke on 5,000 characters.
    CreatePostSheet* typing = showCreatePostSheet(testApp.container(), &window, QStringLiteral("local"));
    spinUntil([&] { return typing->isVisible(); });
    QString text;
    const QString words = QString::fromUtf8("Allenamento di oggi 💪🏽 squat e panca, poi 👨‍👩‍👧 a casa. ");
    while (text.size() < 5000)
        text += words;
    // Cuts at 5000 UTF-16 units, not graphemes; an emoji made of several units counts as one in
    // the walk, so the grapheme count is lower.
    text.truncate(5000);
    typing->textField()->setText(text);
    QCoreApplication::processEvents();
    // Read back from the field, so the walk covers exactly the text the composer holds.
    const QString counted = typing->textField()->text();
    int graphemes = 0;
    auto walk = [&] {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, counted);
        int n = 0;
        // toNextBoundary() returns -1 past the end. For "ab" it gives 1, 2, -1, so n is 2.
        while (finder.toNextBoundary() > 0)
            ++n;
        graphemes = n;
    };
    auto timeIt = [](const std::function<void()>& f) {
        QElapsedTimer t;
        t.start();
        f();
        return double(t.nsecsElapsed()) / 1e3;
    };
    // Untimed turns of both sides, so first-use costs stay out of the samples.
    for (int i = 0; i < 50; ++i) {
        walk();
        typing->onTextChanged();
    }
    std::vector<double> walkUs, keyUs;
    for (int i = 0; i < 400; ++i) {
        // The side that goes first changes each turn, so neither always runs on what the other
        // left in the caches.
        if (i % 2 == 0) {
            walkUs.push_back(timeIt(walk));
            keyUs.push_back(timeIt([&] { typing->onTextChanged(); }));
        } else {
            keyUs.push_back(timeIt([&] { typing->onTextChanged(); }));
            walkUs.push_back(timeIt(walk));
        }
    }
    const double key = benchrows::median(keyUs);
    const double ref = benchrows::median(walkUs);
    // The label has to show the walk's own count, so a fast but wrong counter cannot meet the
    // goal.
    const bool counterRight = typing->counterLabel()->text() == QString::number(graphemes) + QStringLiteral("/500");
    benchrows::row("Composer: a keystroke's counter, status and Pubblica on 5,000 characters (median of 400)",
                   "< 2 x one grapheme walk",
                   benchrows::fmt("%.1f us", key) + benchrows::fmt(" (walk %.1f us,", ref) +
                       benchrows::fmt(" %.0f graphemes)", graphemes) + (counterRight ? "" : " counter wrong"),
                   benchrows::fmt("%.2f", key / ref), counterRight && key < 2.0 * ref);
    return 0;
}
