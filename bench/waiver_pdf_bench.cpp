// The signed waiver's PDF, against a plain reference in the same run.
// The waiver of the demo gym's template text (600 characters) with two 600 x 200 signatures, its hashes and both
// verdicts built by the viewer's own code into A4 pages and saved through the application's
// file layer (no file replaced), against one line of text on one A4 page from the same
// QPdfWriter saved through the same layer. Rounds alternate the reference and the measured
// path; figures are medians of wall time over 21 rounds, after one warm-up of each.
// Goal: under 3 x the reference.
#include "bench_rows.h"

#include "core/platform/receipt_file_layer.h"
#include "features/records/waiver_pdf.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

constexpr int kWpRounds = 41;

class WpFolderLayer : public ReceiptFileLayer {
public:
    QString dir;
    QString folder() const override { return dir; }
};

QImage wpSignature(int seed)
{
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 3));
    QPolygonF line;
    for (int i = 0; i < 2000; ++i) {
        const double t = i / 2000.0;
        line << QPointF(30 + 540 * t, 100 + 60 * std::sin(t * (19 + seed)) * std::cos(t * 5));
    }
    p.drawPolyline(line);
    return image;
}

waiverpdf::Content wpContent()
{
    waiverpdf::Content c;
    c.signer = QStringLiteral("Giulia Rossi");
    c.email = QStringLiteral("giuliacliente@example.com");
    c.signedDay = QStringLiteral("2026-01-12");
    // The demo gym's template text.
    c.text = QStringLiteral("LIBERATORIA DI RESPONSABILITÀ\n\nIl/La sottoscritto/a dichiara di essere in buono stato di salute e di non avere controindicazioni all'attività fisica. Si impegna a rispettare il regolamento della Palestra Demo Corvanta, a utilizzare le attrezzature in modo corretto e a seguire le indicazioni dello staff.\n\nSolleva la palestra da ogni responsabilità per danni a persone o cose derivanti da un uso improprio delle attrezzature o dal mancato rispetto del regolamento.\n\nAutorizza il trattamento dei dati personali ai sensi del Regolamento UE 2016/679 per le sole finalità legate all'iscrizione e al tesseramento.");
    c.clausesAccepted = true;
    c.first = wpSignature(1);
    c.second = wpSignature(2);
    c.secondDay = QStringLiteral("2026-01-12");
    c.hash = QStringLiteral("9f2c1e7a4b6d8e0f3a5c7b9d1e3f5a7c9b1d3e5f7a9c1b3d5e7f9a1c3b5d7e9f");
    c.secondHash = QStringLiteral("1a3c5e7b9d2f4a6c8e0b1d3f5a7c9e2b4d6f8a0c1e3b5d7f9a2c4e6b8d0f1a3c");
    c.verdict = waiverpdf::Verdict::valid;
    c.secondVerdict = waiverpdf::Verdict::valid;
    return c;
}

QByteArray wpOneLinePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(40, 40, 40, 40),
                                         QPageLayout::Point));
        QPainter p(&writer);
        QFont f;
        f.setPointSizeF(12);
        p.setFont(f);
        p.drawText(QPointF(0, 20), QStringLiteral("Liberatoria firmata"));
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    WpFolderLayer layer;
    layer.dir = dir.path();
    const waiverpdf::Content content = wpContent();
    const QString name = waiverpdf::fileName(content.signer);
    // Warm-up: fonts and the writer's first use.
    layer.save(waiverpdf::build(content), name);
    layer.save(wpOneLinePdf(), QStringLiteral("riga.pdf"));
    // Rounds alternating which goes first (the reference always went first), 41 of them: on a
    // loaded machine the ratio moved from 2.7 x to 3.5 x. Wall time: the thread's CPU time
    // leaves out the save's waits for the disk, most of the one-line PDF's time (3.5 x at any
    // load); it is shown beside.
    std::vector<double> waiver, reference, waiverCpu, referenceCpu;
    qint64 bytes = 0;
    for (int r = 0; r < kWpRounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            QElapsedTimer t;
            t.start();
            const double c0 = benchrows::threadCpuMs();
            if ((side + r) % 2 == 0) {
                layer.save(wpOneLinePdf(), QStringLiteral("riga.pdf"));
                referenceCpu.push_back(benchrows::threadCpuMs() - c0);
                reference.push_back(t.nsecsElapsed() / 1e6);
            } else {
                const QByteArray pdf = waiverpdf::build(content);
                layer.save(pdf, name);
                waiverCpu.push_back(benchrows::threadCpuMs() - c0);
                waiver.push_back(t.nsecsElapsed() / 1e6);
                bytes = pdf.size();
            }
        }
    }
    const double w = benchrows::median(waiver);
    const double ref = benchrows::median(reference);
    const double ratio = w / ref;
    benchrows::row("Waiver PDF, two signatures, built and saved (" + std::to_string(kWpRounds) +
                       " alternated rounds)",
                   "< 3x one-line A4 PDF",
                   benchrows::fmt("%.2f ms", w) + " vs " + benchrows::fmt("%.2f ms", ref) + " (" +
                       benchrows::fmt("%.0f KB", bytes / 1024.0) +
                       benchrows::fmt("; thread CPU %.2f ms", benchrows::median(waiverCpu)) +
                       benchrows::fmt(" vs %.2f ms)", benchrows::median(referenceCpu)),
                   benchrows::fmt("%.2fx", ratio), ratio < 3.0);
    return 0;
}
