// The leaderboard's ranking, 2,000 rows: the list (its model and painted rows) given the rows
// in a 640 x 600 box, shown and painted, then scrolled to the end a page at a time, each page
// painted. The reference, in the same run, rounds alternating: a plain QListView of the same
// size over a QStringListModel of the same names, shown and scrolled the same way.
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "workspaces/client/leaderboard_parts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QStringListModel>

#include <vector>

namespace {

constexpr int kRankingRows = 2000;
constexpr int kRankingPage = 8; // rows of 72 in a 600 box

QJsonArray leaderboardBenchRows()
{
    const char* names[] = {"Giulia Rossi", "Marco Bianchi", "Sara Romano", "Paolo Esposito", "Laura Ferrari"};
    QJsonArray out;
    for (int i = 0; i < kRankingRows; ++i) {
        QJsonObject row{{"rank", i + 1},
                        {"name", QStringLiteral("%1 %2").arg(QLatin1String(names[i % 5])).arg(i)},
                        {"gems", 50000 - i * 7},
                        {"streak", i % 30},
                        {"user_id", QStringLiteral("u-%1").arg(i)}};
        if (i == 41)
            row.insert("isCurrentUser", true);
        out.append(row);
    }
    return out;
}

double leaderboardBenchScroll(QAbstractItemView* view)
{
    QElapsedTimer t;
    t.start();
    view->show();
    view->viewport()->grab();
    const QAbstractItemModel* model = view->model();
    for (int row = kRankingPage; row < model->rowCount(); row += kRankingPage) {
        view->scrollTo(model->index(row, 0), QAbstractItemView::PositionAtTop);
        view->viewport()->grab();
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    const QJsonArray rows = leaderboardBenchRows();
    QStringList names;
    for (const QJsonValue& r : rows)
        names << r.toObject().value("name").toString();

    std::vector<double> oursMs;
    std::vector<double> plainMs;
    for (int round = 0; round < 15; ++round) {
        const auto ours = [&] {
            QElapsedTimer t;
            t.start();
            LeaderboardRankingList list;
            list.setFixedSize(640, 600);
            list.rankingModel()->setRows(rows);
            const double built = t.nsecsElapsed() / 1e6;
            oursMs.push_back(built + leaderboardBenchScroll(&list));
        };
        const auto plain = [&] {
            QElapsedTimer t;
            t.start();
            QListView view;
            QStringListModel model;
            view.setModel(&model);
            view.setUniformItemSizes(true);
            view.setFixedSize(640, 600);
            model.setStringList(names);
            const double built = t.nsecsElapsed() / 1e6;
            plainMs.push_back(built + leaderboardBenchScroll(&view));
        };
        if (round % 2) {
            ours();
            plain();
        } else {
            plain();
            ours();
        }
        QApplication::processEvents();
    }
    // The first round of each warms fonts and caches.
    oursMs.erase(oursMs.begin());
    plainMs.erase(plainMs.begin());
    const double a = benchrows::median(oursMs);
    const double b = benchrows::median(plainMs);
    const double ratio = a / b;
    benchrows::row("Leaderboard, 2,000 ranking rows shown and scrolled", "< 2 x",
                   benchrows::fmt("%.1f ms", a) + " vs " + benchrows::fmt("%.1f ms", b), benchrows::fmt("%.2f x", ratio),
                   ratio < 2.0);
    return 0;
}
