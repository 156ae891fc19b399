// The leaderboard's ranking, 2,000 rows: the list (its model and painted rows) given the rows
// in a 640 x 600 box, shown and painted, then scrolled to the end a page at a time, each page
// painted. The reference, in the same run, rounds alternating: a plain QListView of the same
// size over a QStringListModel of the same names, shown and scrolled the same way.
#include "bench_list_scroll.h"

#include "core/theme/theme.h"
#include "workspaces/client/leaderboard_parts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>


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

    const auto ours = [&] {
        QElapsedTimer t;
        t.start();
        LeaderboardRankingList list;
        list.setFixedSize(640, 600);
        list.rankingModel()->setRows(rows);
        const double built = t.nsecsElapsed() / 1e6;
        return built + benchlist::showAndScroll(&list, kRankingPage);
    };
    const auto plain = [&] { return benchlist::plainListMs(names, QSize(640, 600), kRankingPage); };
    const auto [a, b] = benchlist::alternate(15, ours, plain);
    const double ratio = a / b;
    benchrows::row("Leaderboard, 2,000 ranking rows shown and scrolled", "< 2 x",
                   benchrows::fmt("%.1f ms", a) + " vs " + benchrows::fmt("%.1f ms", b), benchrows::fmt("%.2f x", ratio),
                   ratio < 2.0);
    return 0;
}
