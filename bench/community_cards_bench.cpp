// A post card with three pictures, an event and a first comment built and painted at 560 wide,
// against a card of the same text alone, pair by pair; and 200 event posts shown in a feed list
// and left idle for 30 s, against 200 text posts over the same time: the UI thread's CPU time,
// each from the build to the end of the wait.
#include "bench_rows.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/community/post_card.h"
#include "features/community/post_feed_list.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QTimer>

#include <ctime>
#include <vector>

namespace {

const QString kCardsBenchText = QStringLiteral(
    "Open day in palestra con @marco_trainer: lezioni di prova gratuite, aperitivo finale e tanta musica. "
    "Porta un amico e prenota il tuo posto!");

QJsonObject cardsBenchPlain(int i)
{
    return {{"id", QStringLiteral("t%1").arg(i)}, {"author_username", "laura_titolare"}, {"author_role", "owner"},
            {"content", kCardsBenchText}, {"created_at", "2026-04-01T08:00:00Z"}, {"like_count", 4}};
}

QJsonObject cardsBenchRich(int i)
{
    QJsonObject post = cardsBenchPlain(i);
    post.insert("post_type", "event");
    post.insert("image_url", "http://127.0.0.1:9/1.jpg");
    post.insert("image_blurhash", "LEHV6nWB2yk8pyo0adR*.7kCMdnj");
    post.insert("additional_image_urls",
                QJsonArray{QJsonObject{{"url", "http://127.0.0.1:9/2.jpg"}, {"blurhash", "LGF5?xYk^6#M@-5c,1J5@[or[Q6."}},
                           QJsonObject{{"url", "http://127.0.0.1:9/3.jpg"}, {"blurhash", "L6PZfSi_.AyE_3t7t7R**0o#DgR4"}}});
    post.insert("event_title", "Open day serale");
    post.insert("event_date", QDate::currentDate().addDays(3).toString(Qt::ISODate));
    post.insert("event_time", "18:30");
    post.insert("event_location", "Sala corsi");
    post.insert("participant_count", 18);
    post.insert("max_participants", 40);
    post.insert("first_comment", QJsonObject{{"author_id", "g1"}, {"author_username", "giulia_cliente"},
                                             {"content", "Ci sarò con mia sorella!"}});
    return post;
}

double cardsBenchThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Built, laid out at 560 wide and painted once.
double cardsBenchBuildAndPaint(ProviderContainer& container, const QJsonObject& post, QImage& canvas)
{
    QElapsedTimer t;
    t.start();
    {
        PostCard card(container, post, {}, false, "local");
        card.resize(560, card.heightForWidth(560) > 0 ? card.heightForWidth(560) : card.sizeHint().height());
        card.render(&canvas);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// 200 posts in a shown feed list, then the event loop idle for idleMs: the UI thread's CPU.
double cardsBenchIdle(ProviderContainer& container, bool events, int idleMs)
{
    const double start = cardsBenchThreadCpuMs();
    {
        PostFeedList list([&container](const QJsonObject& post, QWidget* parent) {
            return new PostCard(container, post, {}, false, "local", parent);
        });
        list.resize(600, 800);
        QList<QJsonObject> posts;
        for (int i = 0; i < 200; ++i) {
            QJsonObject post = events ? cardsBenchRich(i) : cardsBenchPlain(i);
            if (events) {
                post.remove("image_url");
                post.remove("additional_image_urls");
                post.remove("first_comment");
            }
            posts.append(post);
        }
        list.setPosts(posts);
        list.show();
        QEventLoop loop;
        QTimer::singleShot(idleMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return cardsBenchThreadCpuMs() - start;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    ProviderContainer container;
    QImage canvas(560, 1400, QImage::Format_ARGB32_Premultiplied);

    std::vector<double> richMs;
    std::vector<double> plainMs;
    for (int round = 0; round < 41; ++round) {
        const bool richFirst = round % 2 == 0;
        double r = 0, p = 0;
        if (richFirst) {
            r = cardsBenchBuildAndPaint(container, cardsBenchRich(round), canvas);
            p = cardsBenchBuildAndPaint(container, cardsBenchPlain(round), canvas);
        } else {
            p = cardsBenchBuildAndPaint(container, cardsBenchPlain(round), canvas);
            r = cardsBenchBuildAndPaint(container, cardsBenchRich(round), canvas);
        }
        if (round > 0) { // the first pair warms the caches
            richMs.push_back(r);
            plainMs.push_back(p);
        }
    }
    const double rich = benchrows::median(richMs);
    const double plain = benchrows::median(plainMs);
    benchrows::info("Post card reference: the same text alone, built and painted at 560 wide",
                    benchrows::fmt("%.2f ms", plain), "1.00 x");
    benchrows::row("Post card with three pictures, an event and a first comment, built and painted", "< 3 x text card",
                   benchrows::fmt("%.2f ms", rich), benchrows::fmt("%.2f x", rich / plain), rich < 3 * plain);

    // The idle time in six alternated rounds a side (and one of each unmeasured first): in one
    // round a side, whichever side a loaded machine slowed moved the ratio across its goal.
    const int idleMs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 30000;
    constexpr int kIdleRounds = 6;
    cardsBenchIdle(container, false, 200);
    cardsBenchIdle(container, true, 200);
    double textCpu = 0, eventCpu = 0;
    for (int round = 0; round < kIdleRounds; ++round) {
        const bool textFirst = round % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            const bool events = (side == 0) != textFirst;
            const double cpu = cardsBenchIdle(container, events, idleMs / kIdleRounds);
            (events ? eventCpu : textCpu) += cpu;
        }
    }
    benchrows::info(QStringLiteral("Idle reference: 200 text posts in a feed list, then %1 s idle "
                                   "(%2 alternated rounds), UI-thread CPU")
                        .arg(idleMs / 1000)
                        .arg(kIdleRounds)
                        .toStdString(),
                    benchrows::fmt("%.1f ms", textCpu), "1.00 x");
    benchrows::row(
        QStringLiteral(
            "200 event posts in a feed list, then %1 s idle (%2 alternated rounds), UI-thread CPU")
            .arg(idleMs / 1000)
            .arg(kIdleRounds)
            .toStdString(),
        "< 1.5 x text cards", benchrows::fmt("%.1f ms", eventCpu),
        benchrows::fmt("%.2f x", eventCpu / textCpu), eventCpu < 1.5 * textCpu);
    return 0;
}
