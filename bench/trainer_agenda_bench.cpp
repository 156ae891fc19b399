// Two figures of the trainer's pages, each against a plain reference measured in the same run,
// rounds alternating reference and figure; each figure is the median wall time over the rounds.
// - The month grid: a data set of 3,000 events indexed by day, the grid given the index and a
//   month, and painted into a new 1100 x 760 image (cold: a new index and image each time),
//   against a hand-drawn grid of 42 numbered cells into an image of the same size. Goal: < 40 ms.
//   Growth: the same over 300 and 3,000 events.
// - A keystroke in the clients search over 2,000 clients: the screen's own search field given
//   one key (the lists rebuilt, filtered and reset), against a case-insensitive
//   QSortFilterProxyModel refilter of the same 2,000 names. Goal: < 5 ms.
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/agenda/agenda_month_views.h"
#include "workspaces/trainer/agenda/agenda_rules.h"
#include "workspaces/trainer/dashboard/client_list_model.h"
#include "workspaces/trainer/dashboard/trainer_dashboard_screen.h"
#include "workspaces/trainer/trainer_provider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

constexpr int kAgendaEvents = 3000;
constexpr int kAgendaClients = 2000;
constexpr int kAgendaRounds = 31;
constexpr int kGridW = 1100;
constexpr int kGridH = 760;

// Each timed run folds a pixel byte or a row count into this, so the compiler cannot drop the work
// as unused. The value means nothing, and unsigned wrap-around does no harm.
volatile unsigned agendaSink = 0;

// The events depend on the index alone, so a shorter schedule is the exact beginning of a longer
// one and the growth figures compare like with like.
QList<TrainerEvent> agendaSchedule(int count = kAgendaEvents)
{
    // Three months around March 2026, most events in March itself.
    QList<TrainerEvent> out;
    const char* kinds[] = {"personal", "consultation", "course", "workout", "nutrition"};
    for (int i = 0; i < count; ++i) {
        TrainerEvent e;
        // 7 and 89 share no factor, so any 89 consecutive events land on 89 different days, 1
        // February to 30 April 2026. For example, i = 13 gives 91 % 89 = 2, which is 3 February.
        // With 3,000 events each day holds 33 or 34.
        const QDate day = QDate(2026, 2, 1).addDays((i * 7) % 89);
        e.id = QString::number(i);
        e.date = day.toString(QStringLiteral("yyyy-MM-dd"));
        // Hours run from 06 to 19 and minutes over 00, 15, 30 and 45, both padded to two digits: i
        // = 17 gives 09:15.
        e.time = QStringLiteral("%1:%2").arg(6 + i % 14, 2, 10, QLatin1Char('0')).arg((i % 4) * 15, 2, 10, QLatin1Char('0'));
        e.title = QStringLiteral("Sessione con il cliente numero %1").arg(i);
        e.type = QString::fromLatin1(kinds[i % 5]);
        e.completed = i % 3 == 0;
        out << e;
    }
    return out;
}

double gridRunMs(const QList<TrainerEvent>& schedule)
{
    QElapsedTimer t;
    t.start();
    // Indexing is inside the measured time. The grid gets the index by address, so the index is
    // declared first and is destroyed after the grid.
    const AgendaDayIndex index = agenda::indexByDay(schedule);
    AgendaMonthGrid grid;
    grid.resize(kGridW, kGridH);
    grid.setIndex(&index);
    grid.setToday(QDate(2026, 3, 10));
    grid.setMonth(QDate(2026, 3, 1));
    grid.setSelected(QDate(2026, 3, 12));
    QImage image(kGridW, kGridH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // render() paints the widget into the image without it ever being shown.
    grid.render(&image);
    // The clock is read before the pixel, which keeps the sink out of the figure. The byte taken
    // belongs to row 380, pixel 10, at four bytes a pixel.
    const double ms = t.nsecsElapsed() / 1e6;
    agendaSink = agendaSink + image.constBits()[kGridH / 2 * image.bytesPerLine() + 40];
    return ms;
}

double gridReferenceMs()
{
    QElapsedTimer t;
    t.start();
    QImage image(kGridW, kGridH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the clock and the image's bytes are read.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(AppTheme::font(12, 600));
        // A 28-pixel strip stays free on top; the six rows below are (760 - 28) / 6 = 122 pixels
        // high, so the last one ends exactly at 760.
        const qreal w = kGridW / 7.0, h = (kGridH - 28) / 6.0;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 7; ++c) {
                const QRectF cell(c * w, 28 + r * h, w, h);
                p.setPen(QColor(255, 255, 255, 16));
                p.drawRect(cell);
                p.setPen(Qt::white);
                p.drawText(cell.adjusted(6, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(r * 7 + c + 1));
            }
    }
    const double ms = t.nsecsElapsed() / 1e6;
    agendaSink = agendaSink + image.constBits()[kGridH / 2 * image.bytesPerLine() + 40];
    return ms;
}

// First and last names give 64 pairs that then repeat, and the trailing number keeps each name
// unique: i = 10 gives "Giulio Bianchi 10". "ros" matches just the Rossi names, 256 of the 2,000.
QStringList agendaClientNames()
{
    const char* first[] = {"Mario", "Anna", "Giulio", "Sara", "Luca", "Elena", "Paolo", "Marta"};
    const char* last[] = {"Rossi", "Bianchi", "Verdi", "Conti", "Greco", "Bruno", "Gallo", "Riva"};
    QStringList out;
    for (int i = 0; i < kAgendaClients; ++i)
        out << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(first[i % 8]), QString::fromLatin1(last[(i / 8) % 8])).arg(i);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // The platform is chosen while QApplication is constructed, so this must come before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    // Qt's messages are swallowed from here on, so logging neither mixes with the printed rows nor
    // adds output time to the rounds.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    // ---- month grid
    const QList<TrainerEvent> schedule = agendaSchedule();
    // One unmeasured run of each, so first-use costs such as loading fonts do not fall on the
    // first round.
    gridRunMs(schedule);
    gridReferenceMs();
    std::vector<double> gridMs, gridRef;
    for (int r = 0; r < kAgendaRounds; ++r) {
        gridRef.push_back(gridReferenceMs());
        gridMs.push_back(gridRunMs(schedule));
    }
    const double g = benchrows::median(gridMs), gr = benchrows::median(gridRef);
    benchrows::info("Month grid reference: 42 numbered cells", benchrows::fmt("%.2f ms", gr), "1.00 x");
    // The verdict rests on the absolute time; the ratio to the reference is only shown.
    benchrows::row("Month grid, 3,000 events, indexed and painted", "< 40 ms", benchrows::fmt("%.2f ms", g),
                   benchrows::fmt("%.1f x", g / gr), g < 40.0);
    {
        const QList<TrainerEvent> fewer = agendaSchedule(kAgendaEvents / 10);
        std::vector<double> at[2];
        // at[0] collects the 300-event times and at[1] the 3,000-event ones. Even rounds run the
        // small set first and odd rounds the large one, so neither always profits from following
        // the other.
        for (int r = 0; r < kAgendaRounds; ++r) {
            at[r % 2].push_back(gridRunMs(r % 2 ? schedule : fewer));
            at[1 - r % 2].push_back(gridRunMs(r % 2 ? fewer : schedule));
        }
        benchrows::growth("Growth: month grid indexed and painted", "300 -> 3,000 events",
                          benchrows::median(at[0]), benchrows::median(at[1]), 2);
    }

    // ---- clients search
    const QStringList names = agendaClientNames();
    testutil::TestApp testApp;
    TrainerProfile profile;
    for (int i = 0; i < names.size(); ++i)
        profile.clients << TrainerClient(QStringLiteral("c%1").arg(i), names.at(i),
                                         i % 3 ? QStringLiteral("active") : QStringLiteral("at_risk"),
                                         QStringLiteral("Scheda %1").arg(i % 7), i % 11 == 0, 0);
    // The override is in place before the screen is built, so the screen's clients come from this
    // profile. Each call hands out its own copy, leaving the captured one intact.
    testApp.container().overrideWith(trainerDataProvider, [profile](ProviderContainer&) -> QCoro::Task<TrainerProfile> {
        TrainerProfile copy = profile;
        co_return copy;
    });
    QWidget window;
    window.resize(800, 800);
    auto* screen = new TrainerDashboardScreen(testApp.container(), &window);
    screen->setGeometry(window.rect());
    window.show();
    // Waits for the full list, so that loading does not count towards the first keystrokes.
    testutil::waitUntil([&] { return screen->narrowModel()->rowCount() == kAgendaClients; }, 20000);
    QLineEdit* edit = screen->searchEdit(false);

    QStringListModel source(names);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);

    // Each round types "ros" and deletes it again: six keystrokes of each.
    const char keys[] = {'r', 'o', 's'};
    // 31 rounds of six keys put 186 samples behind each median.
    std::vector<double> keyMs, keyRef;
    for (int r = 0; r < kAgendaRounds; ++r) {
        // The proxy's filter text goes r, ro, ros, ro, r, empty. The screen's field gets the same
        // keys, so both are empty again when the next round starts.
        QString typed;
        for (int k = 0; k < 6; ++k) {
            if (k < 3)
                typed += QLatin1Char(keys[k]);
            else
                typed.chop(1);
            QElapsedTimer t;
            t.start();
            proxy.setFilterFixedString(typed);
            // Asking for the row count inside the timed stretch makes the proxy have its filtered
            // mapping ready, work it may otherwise put off.
            agendaSink = agendaSink + unsigned(proxy.rowCount());
            keyRef.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            if (k < 3)
                QTest::keyClick(edit, keys[k]);
            else
                QTest::keyClick(edit, Qt::Key_Backspace);
            agendaSink = agendaSink + unsigned(screen->narrowModel()->rowCount());
            keyMs.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    const double km = benchrows::median(keyMs), kr = benchrows::median(keyRef);
    benchrows::info("Search reference: proxy refilter of 2,000 names", benchrows::fmt("%.3f ms", kr), "1.00 x");
    benchrows::row("Clients search keystroke, 2,000 clients", "< 5 ms", benchrows::fmt("%.3f ms", km),
                   benchrows::fmt("%.1f x", km / kr), km < 5.0);
    return 0;
}
