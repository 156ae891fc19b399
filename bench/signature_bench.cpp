// The waiver signature at the desk, against plain references in the same run.
// 1. A signature of 5,000 points (20 strokes of 250) fitted and encoded by the signing page's
//    own code into its 600 x 200 PNG, against a new 600 x 200 image with the same points drawn
//    as one hand-made polyline and saved as PNG. The goal row is the first render in a
//    process, as a client meets it once per signature: after the page opened (it warms the
//    encoder then) and the pad has shown the strokes; 9 new processes each for
//    the render and for the reference, alternating, median of each. Goal: under 30 ms. The
//    median of 21 renders in one process is shown beside.
// 2. One pointer move on the pad holding those 5,000 points (19 strokes finished, the 20th being
//    drawn): the point appended and the pad painted into its window's backing store, against
//    a plain widget of the same size painted white with one line. Goal: under 2 ms. The painter
//    drawing every stroke again on each move is shown beside for comparison.
// Rounds alternate the reference and the measured path; figures are medians of wall time.
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "workspaces/front_desk/registration/signature_fitting.h"
#include "workspaces/front_desk/registration/signature_pad.h"

#include <QApplication>
#include <QProcess>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSigStrokes = 20;
constexpr int kSigPointsPerStroke = 250;
constexpr int kSigRounds = 21;
constexpr int kSigMovesPerRound = 50;

volatile qsizetype sigSink = 0;

QList<SignatureStroke> sigStrokes()
{
    QList<SignatureStroke> out;
    for (int s = 0; s < kSigStrokes; ++s) {
        SignatureStroke stroke;
        for (int i = 0; i < kSigPointsPerStroke; ++i) {
            const double t = i / double(kSigPointsPerStroke);
            stroke << QPointF(20 + s * 26 + 24 * t + 6 * std::sin(t * 31),
                              150 + 60 * std::sin(t * 9 + s) * std::cos(t * 3));
        }
        out << stroke;
    }
    return out;
}

// The reference picture: the same points as one polyline, saved as PNG.
qint64 sigReferencePngNs(const QList<SignatureStroke>& strokes)
{
    QElapsedTimer timer;
    timer.start();
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPolygonF line;
        for (const SignatureStroke& s : strokes)
            for (const QPointF& q : s)
                line << QPointF(q.x(), q.y() * 0.5);
        p.drawPolyline(line);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    sigSink = sigSink + bytes.size();
    return timer.nsecsElapsed();
}

qint64 sigRenderNs(const QList<SignatureStroke>& strokes)
{
    QElapsedTimer timer;
    timer.start();
    const std::optional<QByteArray> png = signaturefit::renderPng(strokes);
    const qint64 ns = timer.nsecsElapsed();
    sigSink = sigSink + (png ? png->size() : 0);
    return ns;
}

// A plain widget: white, one line.
class SigReferenceWidget : public QWidget {
public:
    using QWidget::QWidget;
    QPointF end{10, 10};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        p.drawLine(QPointF(0, 0), end);
    }
};

// The painter redrawing every stroke on each move.
class SigFullRepaintWidget : public QWidget {
public:
    SigFullRepaintWidget(QList<SignatureStroke> done, SignatureStroke drawing)
        : current(std::move(drawing))
        , m_done(std::move(done))
    {
    }
    SignatureStroke current;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        SignaturePainter(m_done, current).paint(p, size());
    }

private:
    QList<SignatureStroke> m_done;
};

// The first render (or reference picture) of a new process, in ns, as that process prints it.
double sigColdMs(const QString& mode)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {mode});
    if (!child.waitForFinished(60000))
        return -1;
    return child.readAllStandardOutput().trimmed().toDouble() / 1e6;
}

// A pad showing the signature, as the client drew it: 19 strokes finished, the last one drawn.
void sigDrawOnPad(SignaturePad& pad, const QList<SignatureStroke>& strokes)
{
    for (qsizetype s = 0; s + 1 < strokes.size(); ++s) {
        pad.panStart(strokes[s].first());
        for (qsizetype i = 1; i < strokes[s].size(); ++i)
            pad.panUpdate(strokes[s][i]);
        pad.panEnd();
    }
    const SignatureStroke& last = strokes.last();
    pad.panStart(last.first());
    for (qsizetype i = 1; i < last.size(); ++i)
        pad.panUpdate(last[i]);
    pad.repaint();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);

    const QList<SignatureStroke> strokes = sigStrokes();
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode == QLatin1String("--first-render") || mode == QLatin1String("--first-reference")) {
        SignaturePad pad;
        pad.resize(560, 300);
        pad.show();
        // What the signing page does when it opens; the reference gets the same.
        signaturefit::warmEncoder();
        sigDrawOnPad(pad, strokes);
        const qint64 ns = mode == QLatin1String("--first-render") ? sigRenderNs(strokes) : sigReferencePngNs(strokes);
        std::printf("%lld\n", static_cast<long long>(ns));
        return 0;
    }

    // The pad holding the signature, drawn as the client drew it.
    const QSize padSize(560, 300);
    SignaturePad pad;
    pad.resize(padSize);
    pad.show();
    sigDrawOnPad(pad, strokes);
    const SignatureStroke& last = strokes.last();

    // 1. The PNG: first in new processes, then in this one.
    std::vector<double> coldRender, coldReference;
    for (int i = 0; i < 9; ++i) {
        coldReference.push_back(sigColdMs(QStringLiteral("--first-reference")));
        coldRender.push_back(sigColdMs(QStringLiteral("--first-render")));
    }
    const double firstRenderUs = benchrows::median(coldRender) * 1000.0;
    const double firstReferenceUs = benchrows::median(coldReference) * 1000.0;
    std::vector<double> refPng, renderPng;
    for (int round = 0; round < kSigRounds; ++round) {
        refPng.push_back(sigReferencePngNs(strokes) / 1000.0);
        renderPng.push_back(sigRenderNs(strokes) / 1000.0);
    }
    const double refPngUs = benchrows::median(refPng);
    const double renderUs = benchrows::median(renderPng);
    benchrows::info("Signature PNG reference in one process: one 5,000-point polyline, 600 x 200 PNG",
                    benchrows::fmt("%.2f ms", refPngUs / 1000.0), "1.00 x");
    benchrows::info("Signature PNG reference, first in a new process (median of 9)",
                    benchrows::fmt("%.2f ms", firstReferenceUs / 1000.0), "1.00 x");
    benchrows::row("Signature of 5,000 points to its 600 x 200 PNG, first in a new process (median of 9)", "< 30 ms",
                   benchrows::fmt("%.2f ms", firstRenderUs / 1000.0), benchrows::fmt("%.2f x", firstRenderUs / firstReferenceUs),
                   firstRenderUs > 0 && firstRenderUs < 30000.0);
    benchrows::info("  the same, median of 21 in one process", benchrows::fmt("%.2f ms", renderUs / 1000.0),
                    benchrows::fmt("%.2f x", renderUs / refPngUs));

    // 2. A pointer move on the pad.
    SigReferenceWidget reference;
    reference.resize(padSize);
    reference.show();
    SigFullRepaintWidget full(strokes.mid(0, kSigStrokes - 1), last);
    full.resize(padSize);
    full.show();
    QCoreApplication::processEvents();

    std::vector<double> refMove, padMove, fullMove;
    double wiggle = 0;
    for (int round = 0; round < kSigRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kSigMovesPerRound; ++i) {
            reference.end = QPointF(300 + std::fmod(wiggle += 0.7, 200), 150);
            reference.repaint();
        }
        refMove.push_back(timer.nsecsElapsed() / 1000.0 / kSigMovesPerRound);
        timer.restart();
        for (int i = 0; i < kSigMovesPerRound; ++i) {
            wiggle += 0.7;
            pad.panUpdate(QPointF(300 + std::fmod(wiggle, 200), 150 + std::sin(wiggle) * 40));
            pad.repaint();
        }
        padMove.push_back(timer.nsecsElapsed() / 1000.0 / kSigMovesPerRound);
        timer.restart();
        for (int i = 0; i < 5; ++i) {
            full.current << QPointF(300 + std::fmod(wiggle += 0.7, 200), 150);
            full.repaint();
        }
        fullMove.push_back(timer.nsecsElapsed() / 1000.0 / 5);
    }
    sigSink = sigSink + pad.currentStroke().size();
    const double refMoveUs = benchrows::median(refMove);
    const double padMoveUs = benchrows::median(padMove);
    const double fullMoveUs = benchrows::median(fullMove);
    benchrows::info("Pad move reference: plain widget, white and one line, 560 x 300",
                    benchrows::fmt("%.3f ms", refMoveUs / 1000.0), "1.00 x");
    benchrows::row("Pointer move on the pad holding 5,000 points", "< 2 ms",
                   benchrows::fmt("%.3f ms", padMoveUs / 1000.0), benchrows::fmt("%.2f x", padMoveUs / refMoveUs),
                   padMoveUs < 2000.0);
    benchrows::info("  the painter drawing every stroke again per move",
                    benchrows::fmt("%.2f ms", fullMoveUs / 1000.0), benchrows::fmt("%.2f x", fullMoveUs / refMoveUs));
    return 0;
}
