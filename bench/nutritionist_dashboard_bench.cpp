// The nutritionist's client list over 3,000 clients, against a plain reference measured in the
// same run, rounds alternating reference and figure; each figure is the median wall time:
// - a keystroke in the dashboard's search field, the list filtered and its rows repainted;
// - a tap on a stat pill (a filter on or off), the list filtered and its rows repainted;
// the reference for both is a case-insensitive QSortFilterProxyModel refilter of the same
// 3,000 names by a typed needle, taken beside each step. Goal: < 3 x the reference.
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "kit/list_frame.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_widgets.h"
#include "workspaces/nutritionist/nutritionist_provider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTest>

#include <vector>

namespace {

constexpr int kNutriClients = 3000;
constexpr int kNutriRounds = 31;

volatile unsigned nutriSink = 0;

QJsonObject nutriData(QStringList& names)
{
    const char* first[] = {"Giorgia", "Marco", "Anna", "Luca", "Elena", "Paolo", "Sara", "Davide"};
    const char* last[] = {"Sala", "Rossi", "Conti", "Marino", "Greco", "Bruno", "Gallo", "Riva"};
    const char* status[] = {"Active", "Active", "At Risk", "Paused"};
    QJsonArray clients;
    for (int i = 0; i < kNutriClients; ++i) {
        const QString name = QStringLiteral("%1 %2 %3")
                                 .arg(QString::fromLatin1(first[i % 8]), QString::fromLatin1(last[(i / 8) % 8]))
                                 .arg(i);
        names << name;
        QJsonObject c{{"id", QStringLiteral("c%1").arg(i)}, {"name", name},
                      {"status", QString::fromLatin1(status[i % 4])}, {"weight", 55 + i % 40}};
        if (i % 3 == 0)
            c.insert("calories_target", 1800 + i % 700);
        clients.append(c);
    }
    return QJsonObject{{"name", "Sara Romano"}, {"active_clients", 1500}, {"at_risk_clients", 750},
                       {"clients", clients}};
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    QStringList names;
    const QJsonObject data = nutriData(names);
    testutil::TestApp testApp;
    testApp.container().overrideWith(nutritionistDataProvider, [data](ProviderContainer&) -> QCoro::Task<QJsonObject> {
        QJsonObject copy = data;
        co_return copy;
    });
    QWidget window;
    window.resize(1280, 800);
    auto* screen = new NutritionistDashboardScreen(testApp.container(), &window);
    screen->setGeometry(window.rect());
    window.show();
    testutil::waitUntil([&] { return screen->wideList()->proxy()->rowCount() == kNutriClients; }, 20000);
    QLineEdit* edit = screen->searchEdit(true);
    QListView* view = screen->wideList()->view();
    NutritionistStatPill* pill = screen->statPill(QStringLiteral("active"), true);

    QStringListModel source(names);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    auto reference = [&](const QString& needle) {
        QElapsedTimer t;
        t.start();
        proxy.setFilterFixedString(needle);
        nutriSink = nutriSink + unsigned(proxy.rowCount());
        return t.nsecsElapsed() / 1e6;
    };

    // Each round types "ros" and deletes it again, then taps the pill on and off.
    const char keys[] = {'r', 'o', 's'};
    std::vector<double> keyMs, keyRef, pillMs;
    bool sameRows = true;
    for (int r = 0; r < kNutriRounds; ++r) {
        QString typed;
        for (int k = 0; k < 6; ++k) {
            if (k < 3)
                typed += QLatin1Char(keys[k]);
            else
                typed.chop(1);
            keyRef.push_back(reference(typed));
            QElapsedTimer t;
            t.start();
            if (k < 3)
                QTest::keyClick(edit, keys[k]);
            else
                QTest::keyClick(edit, Qt::Key_Backspace);
            view->viewport()->repaint();
            nutriSink = nutriSink + unsigned(screen->wideList()->proxy()->rowCount());
            keyMs.push_back(t.nsecsElapsed() / 1e6);
            // The list keeps exactly the names the reference keeps.
            sameRows = sameRows && screen->wideList()->proxy()->rowCount() == proxy.rowCount();
        }
        // One reference for both figures: the refilter by a typed needle, taken beside each tap.
        for (int k = 0; k < 2; ++k) {
            keyRef.push_back(reference(k ? QStringLiteral("ro") : QStringLiteral("a")));
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
            view->viewport()->repaint();
            nutriSink = nutriSink + unsigned(screen->wideList()->proxy()->rowCount());
            pillMs.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    const double km = benchrows::median(keyMs), kr = benchrows::median(keyRef);
    const double pm = benchrows::median(pillMs);
    benchrows::info("Nutritionist list reference: proxy refilter of 3,000 names", benchrows::fmt("%.3f ms", kr),
                    "1.00 x");
    benchrows::row("Nutritionist clients search keystroke, 3,000 clients, filtered and repainted", "< 3 x",
                   benchrows::fmt("%.3f ms", km), benchrows::fmt("%.2f x", km / kr), sameRows && km < 3 * kr);
    benchrows::row("Nutritionist stat pill tap, 3,000 clients, filtered and repainted", "< 3 x",
                   benchrows::fmt("%.3f ms", pm), benchrows::fmt("%.2f x", pm / kr), pm < 3 * kr);
    return 0;
}
