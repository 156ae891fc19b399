// 10,000 followers arriving in 200 pages of 50: each page's time runs from its answer being
// handed to the followers list until the list has laid out and painted again. The reference,
// in the same run and alternating page by page, appends the same 50 names to a
// QStringListModel under a plain QListView of the same size and paints it. Then the full list
// is scrolled end to end, a screen a step, three times: the resident memory of the last two
// passes must stay flat (rows are painted, nothing is kept per row drawn).
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "features/profiles/follow_list.h"
#include "kit/pull_refresh_area.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kFollowersBenchPages = 200;
constexpr int kFollowersBenchPageSize = 50;

QJsonObject followersBenchPage(int page)
{
    QJsonArray items;
    for (int i = 0; i < kFollowersBenchPageSize; ++i) {
        const int n = page * kFollowersBenchPageSize + i;
        items.append(QJsonObject{{"id", QStringLiteral("u%1").arg(n)},
                                 {"username", QStringLiteral("atleta_%1").arg(n)},
                                 {"name", QStringLiteral("Atleta %1").arg(n)},
                                 {"is_following", n % 3 == 0}});
    }
    return {{"items", items},
            {"next_cursor", QStringLiteral("c%1").arg(page + 1)},
            {"has_more", page + 1 < kFollowersBenchPages}};
}

// The process's resident memory in MB (Linux: /proc/self/statm).
double followersBenchRssMb()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    AppTheme::apply(qapp);
    testutil::TestApp app;
    // The list's own first request finds nobody; the pages below come in by hand.
    app.backend().on("GET", "*", standin::Reply::json(QJsonObject{{"items", QJsonArray{}}, {"has_more", true}}));

    QWidget window;
    window.resize(1280, 800);
    auto* list = new FollowList(app.container(), QStringLiteral("u0"), FollowListMode::followers, &window);
    list->setGeometry(0, 0, 640, 800);
    QStringListModel plainModel;
    auto* plain = new QListView(&window);
    plain->setModel(&plainModel);
    plain->setUniformItemSizes(true);
    plain->setGeometry(640, 0, 640, 800);
    window.show();
    testutil::waitUntil([&] { return !list->isLoading(); });

    std::vector<double> listMs;
    std::vector<double> plainMs;
    QElapsedTimer t;
    auto appendList = [&](int page) {
        const QJsonObject answer = followersBenchPage(page);
        t.start();
        list->applyPage(answer);
        const double a = double(t.nsecsElapsed()) / 1e6;
        QCoreApplication::sendPostedEvents();
        const double b = double(t.nsecsElapsed()) / 1e6;
        list->repaint();
        const double c = double(t.nsecsElapsed()) / 1e6;
        if (qEnvironmentVariableIsSet("FOLLOWERS_BENCH_DETAIL")) {
            QElapsedTimer e;
            e.start();
            list->repaint();
            const double again = double(e.nsecsElapsed()) / 1e6;
            e.start();
            list->view()->repaint();
            const double rows = double(e.nsecsElapsed()) / 1e6;
            e.start();
            plain->repaint();
            const double plainAgain = double(e.nsecsElapsed()) / 1e6;
            std::fprintf(stderr, "page %d: append %.3f layout %.3f paint %.3f again %.3f rows %.3f plain %.3f\n", page, a,
                         b - a, c - b, again, rows, plainAgain);
        }
        return c;
    };
    auto appendPlain = [&](int page) {
        QStringList names;
        for (int i = 0; i < kFollowersBenchPageSize; ++i)
            names << QStringLiteral("atleta_%1").arg(page * kFollowersBenchPageSize + i);
        t.start();
        const int at = plainModel.rowCount();
        plainModel.insertRows(at, int(names.size()));
        for (int i = 0; i < names.size(); ++i)
            plainModel.setData(plainModel.index(at + i), names.at(i));
        QCoreApplication::sendPostedEvents();
        plain->repaint();
        return double(t.nsecsElapsed()) / 1e6;
    };
    for (int page = 0; page < kFollowersBenchPages; ++page) {
        double l = 0;
        double p = 0;
        if (page % 2) {
            l = appendList(page);
            p = appendPlain(page);
        } else {
            p = appendPlain(page);
            l = appendList(page);
        }
        if (page > 0) { // the first pair warms the caches
            listMs.push_back(l);
            plainMs.push_back(p);
        }
    }
    if (list->model()->rowCount() != kFollowersBenchPages * kFollowersBenchPageSize) {
        std::fprintf(stderr, "the list holds %d rows\n", list->model()->rowCount());
        return 1;
    }
    const double lm = benchrows::median(listMs);
    const double pm = benchrows::median(plainMs);
    benchrows::info("Follower page reference: 50 names appended to a QStringListModel on a plain QListView, painted",
                    benchrows::fmt("%.3f ms", pm), "1.00 x");
    benchrows::row("Followers list, a page of 50 appended and painted (200 pages, 10,000 people)", "< 2 x plain list",
                   benchrows::fmt("%.3f ms", lm), benchrows::fmt("%.2f x", lm / pm), lm < 2 * pm);

    // End to end a screen a step; the last page ended the paging, so only the rows already
    // there are drawn.
    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    auto scrollPass = [&] {
        const int step = std::max(1, list->scrollArea()->viewport()->height());
        for (int v = 0; v <= bar->maximum(); v += step) {
            bar->setValue(v);
            list->view()->repaint();
        }
        bar->setValue(0);
        QCoreApplication::processEvents();
    };
    scrollPass();
    const double warm = followersBenchRssMb();
    scrollPass();
    scrollPass();
    const double after = followersBenchRssMb();
    const double growth = after - warm;
    if (list->model()->rowCount() != kFollowersBenchPages * kFollowersBenchPageSize) {
        std::fprintf(stderr, "scrolling changed the list: %d rows\n", list->model()->rowCount());
        return 1;
    }
    benchrows::info("Followers list, resident memory after the first scroll pass", benchrows::fmt("%.1f MB", warm), "-");
    benchrows::row("Followers list, 10,000 people scrolled end to end twice more: memory growth", "< 1 MB (flat)",
                   benchrows::fmt("%.2f MB", growth), "-", growth < 1.0);
    return 0;
}
