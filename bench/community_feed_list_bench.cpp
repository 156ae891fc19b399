// 1,000 posts in the feed's list scrolled a screen per frame, against a QListView of 1,000
// one-label rows scrolled the same way; and a page of 20 posts appended, against 20 rows
// inserted into that QListView: each frame painted at once, median of the runs, same run.
#include "bench_rows.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/community/post_card.h"
#include "features/community/post_feed_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <vector>

namespace {

// Sets the starting list and the row where the appended page begins; main builds 20 more posts
// than this.
constexpr int kFeedListPosts = 1000;
constexpr int kFeedListFrames = 30;

QJsonObject feedListBenchPost(int i)
{
    // Ids differ for every i, so the 20 posts added later repeat none of the first 1,000; authors
    // recur every 50 posts.
    return {{"id", QStringLiteral("p%1").arg(i)}, {"author_id", QStringLiteral("u%1").arg(i % 50)},
            {"author_username", QStringLiteral("utente_%1").arg(i % 50)}, {"author_role", i % 7 == 0 ? "trainer" : "client"},
            {"content", QStringLiteral("Allenamento %1 completato: circuito, core e tanto stretching alla fine.").arg(i)},
            {"created_at", "2026-04-01T08:00:00Z"}, {"like_count", i % 13}, {"comment_count", i % 5}};
}

// Scrolls view a screen per frame, painting each frame at once: ms per frame.
double feedListBenchScroll(QAbstractItemView* view)
{
    // Going back to the top and painting there happens before the timer starts, so each run
    // measures the same stretch of list.
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(0);
    view->viewport()->repaint();
    QElapsedTimer t;
    t.start();
    for (int frame = 0; frame < kFeedListFrames; ++frame) {
        // The step is the viewport height, which moves one screen only while the scroll bar counts
        // in pixels.
        bar->setValue(bar->value() + view->viewport()->height());
        // repaint() paints before it returns; update() would merge the frames into one later paint
        // and leave the timer little to measure.
        view->viewport()->repaint();
    }
    // Nanoseconds to milliseconds, then per frame: 60,000,000 ns over 30 frames gives 2 ms.
    return double(t.nsecsElapsed()) / 1e6 / kFeedListFrames;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin; a value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    ProviderContainer container;

    QList<QJsonObject> posts;
    QStringList labels;
    for (int i = 0; i < kFeedListPosts + 20; ++i) {
        posts.append(feedListBenchPost(i));
        labels.append(QStringLiteral("Post %1").arg(i));
    }
    // The card factory keeps a reference to container, so container is declared first and outlives
    // the feed.
    PostFeedList feed([&container](const QJsonObject& post, QWidget* parent) {
        return new PostCard(container, post, {}, false, "local", parent);
    });
    feed.resize(600, 800);
    feed.setPosts(posts.mid(0, kFeedListPosts));
    feed.show();
    QStringListModel model(labels.mid(0, kFeedListPosts));
    QListView plain;
    plain.setModel(&model);
    // The default per-item mode would make the bar count rows, and a step of the viewport height
    // would skip hundreds of them.
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.resize(600, 800);
    plain.show();
    // Handles the pending show and layout events now, so the first timed round doesn't pay for
    // them.
    QCoreApplication::processEvents();

    std::vector<double> feedMs, plainMs;
    for (int round = 0; round < 5; ++round) {
        plainMs.push_back(feedListBenchScroll(&plain));
        feedMs.push_back(feedListBenchScroll(&feed));
    }
    const double f = benchrows::median(feedMs);
    const double p = benchrows::median(plainMs);
    benchrows::info("Feed list reference: a QListView of 1,000 one-label rows, a screen per frame", benchrows::fmt("%.2f ms", p),
                    "1.00 x");
    benchrows::row("1,000 posts in the feed's list, scrolled a screen per frame", "< 2 x one-label rows",
                   benchrows::fmt("%.2f ms", f), benchrows::fmt("%.2f x", f / p), f < 2 * p);

    // A page of 20 appended at the end, the list shown at its end.
    std::vector<double> pageMs, rowsMs;
    for (int round = 0; round < 5; ++round) {
        // Back to 1,000 posts, scrolled to the end and painted before the clock starts, so every
        // round times the same append.
        feed.setPosts(posts.mid(0, kFeedListPosts));
        feed.verticalScrollBar()->setValue(feed.verticalScrollBar()->maximum());
        feed.viewport()->repaint();
        QElapsedTimer t;
        t.start();
        feed.setPosts(posts);
        // Inside the timed part, so work the list has posted to the event loop counts too.
        QCoreApplication::processEvents();
        feed.viewport()->repaint();
        pageMs.push_back(double(t.nsecsElapsed()) / 1e6);

        model.setStringList(labels.mid(0, kFeedListPosts));
        plain.verticalScrollBar()->setValue(plain.verticalScrollBar()->maximum());
        plain.viewport()->repaint();
        t.restart();
        // Inserts empty rows 1,000 to 1,019; the loop below then gives each its label.
        model.insertRows(kFeedListPosts, 20);
        for (int i = 0; i < 20; ++i)
            model.setData(model.index(kFeedListPosts + i), labels[kFeedListPosts + i]);
        QCoreApplication::processEvents();
        plain.viewport()->repaint();
        rowsMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double pg = benchrows::median(pageMs);
    const double rw = benchrows::median(rowsMs);
    benchrows::info("Page reference: 20 one-label rows inserted into that QListView", benchrows::fmt("%.2f ms", rw), "1.00 x");
    benchrows::row("A page of 20 posts appended to the feed's list", "< 1.5 x 20 rows inserted", benchrows::fmt("%.2f ms", pg),
                   benchrows::fmt("%.2f x", pg / rw), pg < 1.5 * rw);
    return 0;
}
