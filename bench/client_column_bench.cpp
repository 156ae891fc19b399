// Two figures of the workouts page's client column, each against a plain reference measured in
// the same run, rounds alternating reference and figure; each figure is the median.
// - A keystroke in the client search over 600 clients: the page's own search field given one
//   key (the cards refiltered) and the cards repainted, against a case-insensitive
//   QSortFilterProxyModel refilter of the same 600 names and a plain QListView over it
//   repainted at the same size. Goal: < 2 x the reference.
// - The client metrics sheet's painted bodies (30 weights, 30 diet days, 8 strength columns,
//   14 days) each drawn by its own paint code into a new image of its size, against the same 82 plain antialiased
//   rounded rectangles drawn into images of the same sizes. Goal: < 2 x the reference.
#include "bench_rows.h"
#include "bench_search_keys.h"
#include "core/theme/theme.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/workouts/client_drop_list.h"
#include "workspaces/trainer/workouts/client_metrics_sheet.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTest>

#include <cstdio>
#include <vector>

namespace {

// Also the load signal: main waits until the column's model holds exactly this many rows before it
// measures.
constexpr int kColumnClients = 600;
constexpr int kColumnRounds = 31;
// Each timed drawing adds one byte of its finished image here. Being volatile, the sum has to be
// written, so the pixels count as used and the drawing cannot be dropped as dead work.
volatile unsigned columnSink = 0;

// First names repeat every 10 clients and last names change every 10, so a pair comes back after
// 120: clients 5 and 125 share both names. The number at the end of the name keeps all 600
// different.
QList<TrainerClient> columnBenchClients()
{
    const char* first[] = {"Giulia", "Luca", "Sara", "Paolo", "Elena", "Davide", "Marta", "Andrea", "Chiara", "Marco"};
    const char* last[] = {"Rossi", "Moretti", "Conti", "Greco", "Rinaldi", "Colombo", "Gallo", "Bruno", "Ferrari", "Russo",
                          "Romano", "Ricci"};
    QList<TrainerClient> out;
    for (int i = 0; i < kColumnClients; ++i) {
        TrainerClient c(QStringLiteral("c%1").arg(i),
                        QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(first[i % 10]), QString::fromLatin1(last[(i / 10) % 12])).arg(i),
                        QStringLiteral("active"), QStringLiteral("Piano"), false, i % 4);
        // One client in three, 200 in all, has a split and an expiry date, so the cards carry a
        // mixture of contents.
        if (i % 3 == 0) {
            c.assignedSplit = QStringLiteral("Push Pull Legs");
            c.planExpiry = QStringLiteral("2027-01-31");
        }
        out << c;
    }
    return out;
}

// A template because draw() belongs to the concrete body classes and not to QWidget; main has to
// pass the typed pointers. Making and clearing the image is inside the timing, as it is in
// columnRectsReference.
template <typename Body>
double columnRender(const Body* body)
{
    QElapsedTimer t;
    t.start();
    QImage image(body->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the clock is read and before the image's bytes
        // are.
        QPainter p(&image);
        body->draw(p);
    }
    const double ms = t.nsecsElapsed() / 1e6;
    columnSink = columnSink + image.constBits()[image.sizeInBytes() / 2];
    return ms;
}

// Entry b of sizes goes with entry b of counts, so both lists need the same length and order. One
// timer spans all the images, which is why main compares the result with the sum of four
// columnRender times.
double columnRectsReference(const QList<QSize>& sizes, const QList<int>& counts)
{
    QElapsedTimer t;
    t.start();
    for (int b = 0; b < sizes.size(); ++b) {
        QImage image(sizes.at(b), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::primary);
        const int n = counts.at(b);
        // Each rectangle gets an equal slot and leaves 1 pixel free on both sides: 300 wide with
        // 30 bars gives slots of 10 and bars of 8. Slots narrower than 4 would leave less than 2,
        // so the width is held at 2 and something is still filled.
        const qreal w = qreal(sizes.at(b).width()) / n;
        for (int i = 0; i < n; ++i)
            p.drawRoundedRect(QRectF(i * w + 1, sizes.at(b).height() / 3.0, std::max(2.0, w - 2), sizes.at(b).height() / 2.0), 3, 3);
        // The painter shares its scope with the image here, so it is ended by hand before the
        // bytes are read.
        p.end();
        columnSink = columnSink + image.constBits()[image.sizeInBytes() / 2];
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    // Drops Qt's own messages; the failures below are written with fprintf to stderr and still
    // show.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    // ---- client search
    const QList<TrainerClient> clients = columnBenchClients();
    testutil::TestApp testApp;
    // The profile is handed over directly, with its own copy of the client list, so the names on
    // the cards are the ones the reference filters.
    testApp.container().overrideWith(trainerDataProvider, [clients](ProviderContainer&) -> QCoro::Task<TrainerProfile> {
        TrainerProfile profile;
        profile.clients = clients;
        co_return profile;
    });
    testApp.container().overrideWith(trainerExercisesProvider, [](ProviderContainer&) -> QCoro::Task<QJsonArray> {
        QJsonArray none;
        co_return none;
    });
    // Declared after testApp, so the window and the screen it owns are destroyed before the
    // container the screen was given.
    QWidget window;
    window.resize(1440, 900);
    auto* screen = new TrainerWorkoutsScreen(testApp.container(), &window);
    screen->setGeometry(window.rect());
    window.show();
    testutil::waitUntil([&] { return screen->clientColumn()->model()->rowCount() == kColumnClients; }, 20000);
    QLineEdit* edit = screen->clientSearchField();
    QListView* cards = screen->clientColumn()->view();
    // The cards are on screen, so each repaint draws them.
    if (!cards->isVisible() || cards->height() < 200) {
        std::fprintf(stderr, "the client cards are not shown\n");
        return 1;
    }

    QStringList names;
    for (const TrainerClient& c : clients)
        names << c.name;
    QStringListModel source(names);
    // The proxy filters column 0 by its display text unless told otherwise, which in a string list
    // model is the name itself.
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QListView plain;
    // Lets the list measure one item and reuse its size instead of measuring each row.
    plain.setUniformItemSizes(true);
    plain.setModel(&proxy);
    // Same size as the cards' view, so both repaints cover an equal area.
    plain.resize(cards->size());
    plain.show();

    // Each round types "ros" and deletes it again: six keystrokes of each.
    const char keys[] = {'r', 'o', 's'};
    benchsearch::KeySamples keySamples;
    const auto shown = [&] { return screen->clientColumn()->model()->rowCount(); };
    // Only the last name at index 0 contains "ros", in any letter case. It falls on clients 0-9,
    // 120-129, 240-249, 360-369 and 480-489, which makes the 50 passed here; a change to the name
    // tables or to kColumnClients changes that number.
    if (!benchsearch::typeAndDelete(edit, cards, proxy, plain, keys, kColumnRounds, shown, 50, keySamples))
        return 1;
    const double km = benchrows::median(keySamples.figure), kr = benchrows::median(keySamples.reference);
    benchrows::info("Client search reference: proxy refilter and plain list repaint, 600 names",
                    benchrows::fmt("%.3f ms", kr), "1.00 x");
    benchrows::row("Client column search keystroke and repaint, 600 clients", "< 2 x reference",
                   benchrows::fmt("%.3f ms", km), benchrows::fmt("%.2f x", km / kr), km < 2.0 * kr);

    // ---- metrics sheet
    QJsonArray weights, diet, exercises, days;
    // Weights fall slowly with a small ripple (70.0, 70.1, 70.2, 69.7). 37 shares no factor with
    // 100, so the 30 scores all differ (0, 37, 74, 11) and the bars get many heights.
    for (int i = 0; i < 30; ++i) {
        weights.append(QJsonObject{{"weight", 70.0 - i * 0.1 + (i % 3) * 0.2}});
        diet.append(QJsonObject{{"score", (i * 37) % 100}});
    }
    // Improvements run from -20 to 43 in steps of 9: three are negative and five positive, so both
    // signs are drawn.
    for (int i = 0; i < 8; ++i)
        exercises.append(QJsonObject{{"name", QStringLiteral("Esercizio composto %1").arg(i)}, {"improvement", i * 9 - 20}});
    // Days 0, 3, 6, 9 and 12 are completed, and the last day alone is today, so the grid holds
    // days in different states.
    for (int i = 0; i < 14; ++i)
        days.append(QJsonObject{{"day_name", "L"}, {"completed", i % 3 == 0}, {"is_today", i == 13}, {"total", i % 2}});
    auto& backend = testApp.backend();
    // The answers are registered before the sheet exists, and the m1 in their paths has to match
    // the id given to the sheet.
    backend.on("GET", "/api/trainer/client/m1/weight-history", standin::Reply::json(QJsonObject{{"data", weights}}));
    backend.on("GET", "/api/trainer/client/m1/diet-consistency", standin::Reply::json(QJsonObject{{"data", diet}}));
    backend.on("GET", "/api/trainer/client/m1/strength-progress",
               standin::Reply::json(QJsonObject{{"total_workouts", 12}, {"exercises", exercises}}));
    backend.on("GET", "/api/trainer/client/m1/week-streak", standin::Reply::json(QJsonObject{{"days", days}}));
    QWidget sheetWindow;
    sheetWindow.resize(1280, 900);
    auto* sheet = new ClientMetricsSheet(testApp.container(), QStringLiteral("m1"), QStringLiteral("Elena"), &sheetWindow);
    // Taller than its window on purpose of layout only: columnRender draws each body into an image
    // of the body's full size, so what the window cuts off is measured too.
    sheet->setGeometry(0, 0, 700, 1400);
    sheetWindow.show();
    if (!testutil::waitUntil([&] { return !sheet->isLoading(); }, 20000)) {
        std::fprintf(stderr, "metrics did not load\n");
        return 1;
    }
    // Lets events still queued after the load, such as layout requests, run before the bodies'
    // sizes are read.
    QCoreApplication::processEvents();
    auto* weightBody = sheet->findChild<MetricsBarsBody*>("weightBars");
    auto* dietBody = sheet->findChild<MetricsBarsBody*>("dietBars");
    auto* strengthBody = sheet->findChild<StrengthColumnsBody*>("strengthColumns");
    auto* daysBody = sheet->findChild<DaysGridBody*>("daysGrid");
    // This order is shared with counts below. findChild gives null when no child has that type and
    // name, and the loop tests for null before it asks for a size.
    const QList<QWidget*> bodies{weightBody, dietBody, strengthBody, daysBody};
    QList<QSize> sizes;
    for (QWidget* b : bodies) {
        if (!b || b->width() < 10 || b->height() < 10) {
            std::fprintf(stderr, "a metrics body is missing or empty\n");
            return 1;
        }
        sizes << b->size();
    }
    // Bars, bars, columns and days in the order of bodies, 82 together. These must follow the
    // lengths of the arrays built above, or the reference draws a different number of shapes.
    const QList<int> counts{30, 30, 8, 14};
    std::vector<double> paintMs, paintRef;
    for (int r = 0; r < kColumnRounds; ++r) {
        paintRef.push_back(columnRectsReference(sizes, counts));
        double total = 0;
        // A braced list is evaluated from left to right, so the bodies are drawn in the same order
        // every round, each timed by itself and then summed.
        const double parts[] = {columnRender(weightBody), columnRender(dietBody), columnRender(strengthBody),
                                columnRender(daysBody)};
        for (double one : parts)
            total += one;
        paintMs.push_back(total);
    }
    const double pm = benchrows::median(paintMs), pr = benchrows::median(paintRef);
    benchrows::info("Metrics sheet reference: 82 plain rounded rectangles in images of the same sizes",
                    benchrows::fmt("%.3f ms", pr), "1.00 x");
    // The verdict is the strict comparison of the two medians: 1.9 ms against a reference of 1.0
    // ms passes, and exactly 2.0 ms does not.
    benchrows::row("Client metrics sheet bodies painted (30 + 30 + 8 + 14)", "< 2 x reference",
                   benchrows::fmt("%.3f ms", pm), benchrows::fmt("%.2f x", pm / pr), pm < 2.0 * pr);
    return 0;
}
