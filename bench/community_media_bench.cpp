// A post text of 2,000 characters with 40 mentions, laid out at 400 wide and painted by the
// rich text view, against a plain word-wrapped QLabel of the same text; and the chat camera's
// photo (a 4000 x 3000 frame to 1200 wide, JPEG 85) scaled and encoded on the worker as the
// camera sheet does, against a bare QImage scale and JPEG save of the same frame on the same
// thread pool (so both wait alike for a worker).
// Each pair alternates in one run; the figures are medians.
#include "bench_loop.h"
#include "bench_photo.h"
#include "bench_rows.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/community/chat_camera.h"
#include "features/community/rich_post_text.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroFuture>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QtConcurrent/QtConcurrentRun>

#include <vector>

namespace {

QString mediaBenchText()
{
    QString text;
    int mentions = 0;
    int word = 0;
    while (text.size() < 2000) {
        if (word % 4 == 3 && mentions < 40) {
            text += QStringLiteral("@atleta_%1 ").arg(mentions, 2, 10, QLatin1Char('0'));
            ++mentions;
        } else {
            text += QStringLiteral("allenamento ");
        }
        ++word;
    }
    return text.left(2000);
}

QCoro::Task<QByteArray> mediaBenchOnWorker(QImage frame)
{
    QFuture<QByteArray> work = QtConcurrent::run([frame] {
        return encodeCameraPhoto(frame, QStringLiteral("jpeg"), kChatPhotoLimits);
    });
    const QByteArray jpeg = co_await work;
    co_return jpeg;
}

// The reference on the same pool, so both wait alike for a worker on a busy machine.
QCoro::Task<QByteArray> mediaBenchBareOnWorker(QImage frame)
{
    QFuture<QByteArray> work = QtConcurrent::run([frame] {
        QByteArray bare;
        QBuffer buffer(&bare);
        buffer.open(QIODevice::WriteOnly);
        frame.scaledToWidth(1200, Qt::SmoothTransformation).save(&buffer, "JPEG", 85);
        return bare;
    });
    const QByteArray jpeg = co_await work;
    co_return jpeg;
}

double mediaBenchMs(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    ProviderContainer container;
    const QString text = mediaBenchText();
    const QFont font = AppTheme::font(15, 400);
    QImage canvas(400, 2000, QImage::Format_ARGB32_Premultiplied);

    std::vector<double> richMs;
    std::vector<double> labelMs;
    int richMentions = 0;
    for (int round = 0; round < 61; ++round) {
        QElapsedTimer t;
        t.start();
        {
            RichPostText rich(container, text, font, AppColors::text);
            const int h = rich.heightForWidth(400);
            rich.resize(400, h);
            rich.render(&canvas);
            richMentions = int(rich.mentions().size());
        }
        const double r = mediaBenchMs(t);
        t.start();
        {
            QLabel label(text);
            label.setFont(font);
            label.setWordWrap(true);
            label.setTextFormat(Qt::PlainText);
            const int h = label.heightForWidth(400);
            label.resize(400, h);
            label.render(&canvas);
        }
        const double l = mediaBenchMs(t);
        if (round > 0) { // the first pair warms the font caches
            richMs.push_back(r);
            labelMs.push_back(l);
        }
    }
    const double rich = benchrows::median(richMs);
    const double label = benchrows::median(labelMs);
    benchrows::info("Post text reference: plain QLabel, 2,000 characters at 400 wide, laid out and painted",
                    benchrows::fmt("%.3f ms", label), "1.00 x");
    benchrows::row(QStringLiteral("Post text, 2,000 characters with %1 mentions, laid out and painted")
                       .arg(richMentions)
                       .toStdString(),
                   "< 2 x plain QLabel", benchrows::fmt("%.3f ms", rich), benchrows::fmt("%.2f x", rich / label),
                   richMentions == 40 && rich < 2 * label);

    const QImage frame = benchphoto::frame();
    std::vector<double> sheetMs;
    std::vector<double> bareMs;
    QSize sent;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer t;
        t.start();
        const QByteArray jpeg = benchloop::run(mediaBenchOnWorker(frame));
        const double s = mediaBenchMs(t);
        sent = QImage::fromData(jpeg).size();
        t.start();
        benchloop::run(mediaBenchBareOnWorker(frame));
        const double b = mediaBenchMs(t);
        sheetMs.push_back(s);
        bareMs.push_back(b);
    }
    const double sheet = benchrows::median(sheetMs);
    const double bare = benchrows::median(bareMs);
    benchrows::info("Chat photo reference: bare QImage scale to 1200 wide and JPEG 85 save on a worker, 4000 x 3000",
                    benchrows::fmt("%.2f ms", bare), "1.00 x");
    benchrows::row("Chat camera photo, 4000 x 3000 to 1200 x 900 JPEG on the worker", "< 1.5 x bare scale and save",
                   benchrows::fmt("%.2f ms", sheet), benchrows::fmt("%.2f x", sheet / bare),
                   sent == QSize(1200, 900) && sheet < 1.5 * bare);
    return 0;
}
