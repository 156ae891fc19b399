// The camera scanner's decoder: one 1280 x 720 camera-like frame holding an EAN-13 offered on
// the UI thread and decoded on the decoder's worker, offer to answer on the UI thread, against
// one plain read of the same frame (grey conversion and a pass over every byte) in the same
// run. The UI thread's share is the offer call itself, which never waits for the decode.
#include "bench_programs.h"
#include "bench_rows.h"

#include "core/platform/barcode_module.h"
#include "core/platform/camera_scanner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>

#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8
#endif
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <vector>

namespace {

// Builds one synthetic frame, waits for a single decoder to warm up, then runs 31 rounds that each
// offer the frame, spin an event loop until the answer arrives and read the same frame plainly.
// The decoded handler passes each result to main through one shared variable and ends the loop. A
// refused offer or a wrong code makes main return 1, while a missed time goal leaves its return
// value alone.
constexpr const char* kScanBenchCode = "4006381333931";

// A grey, noisy 1280 x 720 frame with the code printed a little off-centre.
QImage scanBenchFrame()
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::EAN13);
    writer.setMargin(10);
    const ZXing::BitMatrix bits = writer.encode(std::string(kScanBenchCode), 420, 150);
    QImage frame(1280, 720, QImage::Format_RGB32);
    // The fixed seed gives the same noise, and so the same picture, in each run.
    QRandomGenerator noise(7);
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            // Grey runs from 90 to 160: 90, plus noise of 0 to 39, plus a ramp of 0 to 31 across
            // the width. The lowest blue is therefore 78, and no channel needs clamping.
            const int g = 90 + int(noise.bounded(40)) + x / 40;
            line[x] = qRgb(g, g - 5, g - 12);
        }
    }
    QPainter p(&frame);
    // The 420 x 150 code sits centred on this 480 x 200 label: 30 + 420 + 30 across and 25 + 150 +
    // 25 down.
    const QRect label(420, 260, 480, 200);
    p.fillRect(label, QColor(235, 232, 225));
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            if (bits.get(x, y))
                p.fillRect(label.x() + 30 + x, label.y() + 25 + y, 1, 1, QColor(25, 25, 30));
    return frame;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin when constructed; a
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    setModuleFolder(benchProgram("src"));
    const QImage frame = scanBenchFrame();

    // A new page's decoder: it warms its worker while the camera starts.
    QElapsedTimer warmTimer;
    warmTimer.start();
    BarcodeFrameDecoder decoder;
    {
        QEventLoop warm;
        QObject::connect(&decoder, &BarcodeFrameDecoder::warmed, &warm, &QEventLoop::quit);
        QTimer::singleShot(10000, &warm, &QEventLoop::quit);
        // The signal is connected before this check, and the wait is skipped if the decoder is
        // already warm, since a quit sent before exec is forgotten. The timer caps the wait at 10
        // seconds, after which the run goes on.
        if (!decoder.isWarm())
            warm.exec();
    }
    const double warmMs = double(warmTimer.nsecsElapsed()) / 1e6;
    DecodedFrame last;
    QEventLoop loop;
    QObject::connect(&decoder, &BarcodeFrameDecoder::decoded, &loop, [&](const DecodedFrame& f) {
        last = f;
        loop.quit();
    });

    std::vector<double> roundMs, workerMs, offerMs, refMs;
    QElapsedTimer t;
    qint64 sink = 0;
    for (int round = 0; round < 31; ++round) {
        t.start();
        // The clock keeps running after this call, so the round's time below includes the offer as
        // well as the wait for the answer.
        const bool taken = decoder.offerImage(frame);
        offerMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!taken)
            return 1;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        roundMs.push_back(double(t.nsecsElapsed()) / 1e6);
        workerMs.push_back(double(last.decodeNs) / 1e6);
        // The whole list is compared, so an empty answer, a second code or a duplicate fails the
        // round just as a wrong digit does.
        if (last.codes != QStringList{QString::fromLatin1(kScanBenchCode)}) {
            std::fprintf(stderr, "round %d read %s\n", round, qPrintable(last.codes.join(',')));
            return 1;
        }

        t.start();
        const QImage grey = frame.convertToFormat(QImage::Format_Grayscale8);
        qint64 sum = 0;
        for (int y = 0; y < grey.height(); ++y) {
            const uchar* line = grey.constScanLine(y);
            for (int x = 0; x < grey.width(); ++x)
                sum += line[x];
        }
        refMs.push_back(double(t.nsecsElapsed()) / 1e6);
        // Adding the sum to a value that main returns a result from keeps the compiler from
        // dropping the reference pass as unused work.
        sink += sum;
    }

    for (size_t i = 0; i < roundMs.size(); ++i)
        std::fprintf(stderr, "round %zu: offer %.3f ms, worker %.2f ms, answer %.2f ms, reference %.2f ms\n", i,
                     offerMs[i], workerMs[i], roundMs[i], refMs[i]);
    const double cold = roundMs.front();
    const double median = benchrows::median(roundMs);
    const double reference = benchrows::median(refMs);
    const double offerMax = *std::max_element(offerMs.begin(), offerMs.end());
    const double offerMedian = benchrows::median(offerMs);
    benchrows::row("barcode frame 1280x720 on the worker, offer to answer (median of 31)", "< 30 ms",
                   benchrows::fmt("%.2f ms", median),
                   benchrows::fmt("%.1fx one plain read of the frame", median / reference), median < 30.0);
    // The first answer is divided by the first plain read, not by the median, so both sides carry
    // their first-use costs.
    benchrows::row("barcode frame 1280x720, a new page's first frame", "< 30 ms", benchrows::fmt("%.2f ms", cold),
                   benchrows::fmt("%.1fx the first plain read of the frame", cold / refMs.front()), cold < 30.0);
    benchrows::info("barcode decoder warm-up (worker start, reader's first use, while the camera starts)",
                    benchrows::fmt("%.2f ms", warmMs), benchrows::fmt("%.1fx one plain read", warmMs / reference));
    benchrows::row(
        "barcode frame, UI thread's share (offer call, median of 31)", "< 1 ms",
        benchrows::fmt("%.3f ms", offerMedian),
        benchrows::fmt("%.3fx the worker's decode", offerMedian / benchrows::median(workerMs)),
        offerMedian < 1.0);
    benchrows::info(
        "barcode frame, UI thread's share, worst of 31 (preemption on a loaded machine included)",
        benchrows::fmt("%.3f ms", offerMax),
        benchrows::fmt("%.3fx the worker's decode", offerMax / benchrows::median(workerMs)));
    // The sum of unsigned bytes cannot be negative, so this returns 0.
    return sink < 0;
}
