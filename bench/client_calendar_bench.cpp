// The client's month calendar against a plain reference measured in the same run, rounds
// alternating: 600 events in December 2026, the grid switched to that month (its marks gathered
// again) and painted into a new image, against a hand-drawn grid of 42 numbered cells into an
// image of the same size. Median wall time of 41 rounds. Goal: < 2 x the reference.
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "workspaces/client/calendar_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include <vector>

namespace {

constexpr int kCalendarEvents = 600;
constexpr int kCalendarRounds = 41;
constexpr int kCalendarW = 560;

volatile unsigned calendarSink = 0;

QList<CalendarEvent> calendarMonthEvents()
{
    const char* kinds[] = {"workout", "course", "appointment", "rest", "milestone"};
    QList<CalendarEvent> out;
    for (int i = 0; i < kCalendarEvents; ++i) {
        CalendarEvent e;
        e.date = calendarDayKey(QDate(2026, 12, 1 + i % 31));
        e.title = QStringLiteral("Evento %1").arg(i);
        e.type = QString::fromLatin1(kinds[i % 5]);
        e.completed = i % 4 == 0;
        out << e;
    }
    return out;
}

double calendarRunMs(CalendarMonthGrid& grid, int height, int month, int year)
{
    QElapsedTimer t;
    t.start();
    grid.setMonth(year, month);
    QImage image(kCalendarW, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    grid.render(&image);
    const double ms = t.nsecsElapsed() / 1e6;
    calendarSink = calendarSink + image.constBits()[height / 2 * image.bytesPerLine() + 40];
    return ms;
}

double calendarReferenceMs(int height)
{
    QElapsedTimer t;
    t.start();
    QImage image(kCalendarW, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(AppTheme::font(14, 400));
        const qreal w = kCalendarW / 7.0, h = (height - 36) / 6.0;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 7; ++c) {
                const QRectF cell(c * w, 36 + r * h, w, h);
                p.setPen(QColor(255, 255, 255, 16));
                p.drawRect(cell);
                p.setPen(Qt::white);
                p.drawText(cell, Qt::AlignCenter, QString::number(r * 7 + c + 1));
            }
    }
    const double ms = t.nsecsElapsed() / 1e6;
    calendarSink = calendarSink + image.constBits()[height / 2 * image.bytesPerLine() + 40];
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    CalendarMonthGrid grid;
    grid.setEvents(calendarMonthEvents());
    grid.setToday(QDate(2026, 12, 16));
    grid.setSelected(QDate(2026, 12, 18));
    grid.setMonth(2026, 12);
    const int height = grid.heightForWidth(kCalendarW);
    grid.resize(kCalendarW, height);
    // Warm-up: fonts and glyph caches.
    calendarRunMs(grid, height, 11, 2026);
    calendarReferenceMs(height);
    std::vector<double> runs, refs;
    for (int r = 0; r < kCalendarRounds; ++r) {
        refs.push_back(calendarReferenceMs(height));
        // The shown month alternates, as the chevrons do: November (no events) and December.
        runs.push_back(calendarRunMs(grid, height, 12, 2026));
        calendarRunMs(grid, height, 11, 2026);
    }
    const double m = benchrows::median(runs), ref = benchrows::median(refs);
    benchrows::info("Calendar reference: 42 numbered cells", benchrows::fmt("%.2f ms", ref), "1.00 x");
    benchrows::row("Client calendar, 600 events: month switch and paint", "< 2 x", benchrows::fmt("%.2f ms", m),
                   benchrows::fmt("%.2f x", m / ref), m < 2.0 * ref);
    return 0;
}
