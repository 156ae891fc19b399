// Framing a banner by dragging over the editor's preview while it holds a 4000 x 3000 picked
// photo: each move runs from the mouse move into the preview until the preview has painted the
// new framing. The reference, in the same run, is a plain widget that draws one pre-scaled
// pixmap of the same size at the new offset and repaints. The first frame (the photo decoded
// and scaled once) is shown apart.
#include "bench_photo.h"
#include "bench_rows.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_editor_panel.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

QByteArray benchPhoto()
{
    const QImage img = benchphoto::frame();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 90);
    return bytes;
}

// The reference: a pre-scaled pixmap drawn at an offset.
class PlainFramed : public QWidget {
public:
    QPixmap pixmap;
    QPointF offset;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawPixmap(offset, pixmap);
    }
};

double benchP95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(0.95 * double(v.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    ProviderContainer container;
    BannerDraft draft;
    draft.headline = QStringLiteral("Estate in forma");
    draft.subhead = QStringLiteral("Tre mesi al prezzo di due");
    draft.ctaLabel = QStringLiteral("Scopri");
    draft.imageZoom = 2.0;
    BannerEditorOptions options;
    options.categoryLabel = QStringLiteral("PROMO");
    options.categoryAccent = AppColors::amber;
    options.ctaTargets = {BannerCtaTarget::none, BannerCtaTarget::offerDetail};
    BannerEditorPanel panel(container, draft, options);
    panel.resize(420, 1200);
    panel.show();
    QApplication::processEvents();
    BannerCardView* preview = panel.preview();

    // Cold: the picked photo's first frame.
    const QByteArray photo = benchPhoto();
    QElapsedTimer t;
    t.start();
    draft.setPickedImage(photo, QStringLiteral("foto.jpg"));
    panel.stepZoom(1.0);   // no change: only for the rebuild below
    panel.resetFraming();
    draft.imageZoom = 2.0;
    panel.stepZoom(1.2);
    preview->repaint();
    const double firstMs = double(t.nsecsElapsed()) / 1e6;

    PlainFramed plain;
    plain.resize(preview->size());
    plain.pixmap = QPixmap::fromImage(QImage(int(preview->imageRect().width()), int(preview->imageRect().height()),
                                             QImage::Format_ARGB32_Premultiplied));
    plain.pixmap.fill(Qt::darkCyan);
    plain.show();
    QApplication::processEvents();

    std::vector<double> dragMs;
    std::vector<double> refMs;
    const int scalesBefore = preview->scaleCount();
    const QPoint start(preview->width() / 2, preview->height() / 2);
    for (int round = 0; round < 4; ++round) {
        QTest::mousePress(preview, Qt::LeftButton, {}, start);
        for (int i = 1; i <= 120; ++i) {
            const QPoint at = start + QPoint((i % 60) * 3 - 90, (i % 40) * 2 - 40);
            // The thread's CPU time: the p95 of the wall time caught the machine's preemptions.
            double c0 = benchrows::threadCpuMs();
            QTest::mouseMove(preview, at);
            preview->repaint();
            dragMs.push_back(benchrows::threadCpuMs() - c0);
            c0 = benchrows::threadCpuMs();
            plain.offset = QPointF(at.x() - 300, at.y() - 200);
            plain.repaint();
            refMs.push_back(benchrows::threadCpuMs() - c0);
        }
        QTest::mouseRelease(preview, Qt::LeftButton, {}, start);
    }
    if (preview->scaleCount() != scalesBefore) {
        std::fprintf(stderr, "the photo was scaled again while dragging\n");
        return 1;
    }
    const double med = benchrows::median(dragMs);
    const double p95 = benchP95(dragMs);
    benchrows::row("banner drag over a 4000x3000 photo, per move (median, thread CPU)", "< 4 ms",
                   benchrows::fmt("%.2f ms", med),
                   benchrows::fmt("%.2fx plain pixmap", med / benchrows::median(refMs)), med < 4.0);
    benchrows::row("banner drag over a 4000x3000 photo, per move (p95, thread CPU)", "< 4 ms",
                   benchrows::fmt("%.2f ms", p95),
                   benchrows::fmt("%.2fx plain pixmap", p95 / benchP95(refMs)), p95 < 4.0);
    benchrows::info("banner photo first frame (decode and scale once)",
                    benchrows::fmt("%.1f ms", firstMs),
                    benchrows::fmt("plain pixmap move %.3f ms", benchrows::median(refMs)));
    return 0;
}
