/*
 * Checks a seven-cell week picker from outside: the header text and dates it derives, the signals
 * it emits on clicks, and the pixels it paints. The text tests read the accessors directly, while
 * the paint test renders the picker into an image and samples it at the rectangles the picker
 * itself reports. Expected fills come from blending theme colours, so a palette change needs no
 * new numbers here. Text is recognised by kind of ink rather than by glyph, which keeps the checks
 * independent of exact font shapes.
 */
#include "kit/week_day_picker.h"

#include "core/theme/theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 420; // seven cells of 60

// Midnight in local time, so the day offsets are counted from the start of the day.
QDateTime at(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// The picker over the page background, as it sits in the agenda.
QImage render(WeekDayPicker& picker)
{
    // The size has to be set first, because the image takes its dimensions from the widget.
    picker.resize(kWidth, picker.sizeHint().height());
    QImage image(picker.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(AppColors::background);
    // DrawChildren alone leaves out the widget's window background, so wherever the picker paints
    // nothing the fill above shows through. The empty region means the whole widget.
    picker.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Opaque result of painting top over bottom, channel by channel. With opacity 0.30, a channel of
// 200 over 10 gives 60 + 7 = 67.
QColor over(const QColor& top, qreal opacity, const QColor& bottom)
{
    auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1.0 - opacity))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                  mix(top.blue(), bottom.blue()));
}

// The tolerance applies to each channel separately and absorbs the rounding of blended pixels.
bool dayColorNear(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The most saturated orange pixel and the brightest grey one inside a rectangle.
struct Ink {
    // Each flag turns true on the first matching pixel and stays true; nothing is counted.
    bool orange = false;
    bool grey = false;
    bool light = false;
};
Ink inkIn(const QImage& image, const QRect& rect)
{
    Ink ink;
    // Clipping keeps pixelColor within the image. A rectangle wholly outside leaves nothing to
    // scan, and all flags stay false.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > c.green() + 60 && c.green() > c.blue())
                ink.orange = true;
            // Neutral means the channels nearly agree. Neutral values from 0x90 to 0xC0 set
            // neither flag, which keeps grey and light text apart.
            const bool neutral =
                std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8;
            if (neutral && c.red() > 0x50 && c.red() < 0x90)
                ink.grey = true;
            if (neutral && c.red() > 0xC0)
                ink.light = true;
        }
    }
    return ink;
}

} // namespace

TEST(WeekDayPickerTest, HeaderAndCellsFollowTheWeekAndSelection)
{
    struct Case {
        QDateTime weekStart;
        // The offset as passed in; expectedSelected is what the picker should report after
        // clamping. For example, 9 becomes 6, and 4 May plus 6 days is 10 May.
        int selected;
        QString header;
        int expectedSelected;
        QDate firstCell;
        QDate lastCell;
    };
    const std::vector<Case> cases = {
        // A week across the new year: the header follows the selected day.
        {at(2025, 12, 29), 0, "Dicembre 2025", 0, QDate(2025, 12, 29), QDate(2026, 1, 4)},
        {at(2025, 12, 29), 2, "Dicembre 2025", 2, QDate(2025, 12, 29), QDate(2026, 1, 4)},
        {at(2025, 12, 29), 3, "Gennaio 2026", 3, QDate(2025, 12, 29), QDate(2026, 1, 4)},
        {at(2026, 2, 23), 6, "Marzo 2026", 6, QDate(2026, 2, 23), QDate(2026, 3, 1)},
        // A week that does not start on a Monday.
        {at(2026, 7, 15), 1, "Luglio 2026", 1, QDate(2026, 7, 15), QDate(2026, 7, 21)},
        // Offsets outside the week are clamped.
        {at(2026, 5, 4), 9, "Maggio 2026", 6, QDate(2026, 5, 4), QDate(2026, 5, 10)},
        {at(2026, 5, 4), -3, "Maggio 2026", 0, QDate(2026, 5, 4), QDate(2026, 5, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weekStart.toString(Qt::ISODate).toStdString() + " +" +
                     std::to_string(c.selected));
        // The header month is that of week start plus offset: 29 December plus 2 is still
        // December, plus 3 is 1 January 2026.
        WeekDayPicker picker(c.weekStart, c.selected);
        EXPECT_EQ(picker.headerText(), c.header);
        EXPECT_EQ(picker.selectedDay(), c.expectedSelected);
        EXPECT_EQ(picker.cellDate(0), c.firstCell);
        EXPECT_EQ(picker.cellDate(6), c.lastCell);
    }
}

TEST(WeekDayPickerTest, LabelsFollowThePositionAndMonthsAreItalian)
{
    const QStringList labels = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(WeekDayPicker::dayLabel(i), labels[i]);
    // Positions just outside 0 to 6 give an empty string.
    EXPECT_EQ(WeekDayPicker::dayLabel(7), QString());
    EXPECT_EQ(WeekDayPicker::dayLabel(-1), QString());

    const QStringList months = {"Gennaio",   "Febbraio", "Marzo",    "Aprile",
                                "Maggio",    "Giugno",   "Luglio",   "Agosto",
                                "Settembre", "Ottobre",  "Novembre", "Dicembre"};
    // Months count from 1, the list from 0; 0 and 13 are the first values out of range.
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(WeekDayPicker::monthName(m), months[m - 1]);
    EXPECT_EQ(WeekDayPicker::monthName(0), QString());
    EXPECT_EQ(WeekDayPicker::monthName(13), QString());

    // An invalid week shows an empty header instead of failing.
    WeekDayPicker empty;
    EXPECT_EQ(empty.headerText(), QString());
    EXPECT_FALSE(empty.cellDate(0).isValid());
    // Painting must get through without a valid date, and the size hint must still give a positive
    // height, since an image of zero height would be null.
    EXPECT_FALSE(render(empty).isNull());
}

TEST(WeekDayPickerTest, TapsEmitTheDayAndTheWeekDirection)
{
    WeekDayPicker picker(at(2026, 3, 2), 2);
    picker.resize(kWidth, picker.sizeHint().height());
    picker.show();
    QSignalSpy days(&picker, &WeekDayPicker::daySelected);
    QSignalSpy weeks(&picker, &WeekDayPicker::weekChanged);

    for (int i = 0; i < 7; ++i) {
        // Anywhere in the cell counts, near its corner too.
        const QRectF cell = picker.cellRect(i);
        const QPoint points[] = {cell.center().toPoint(),
                                 (cell.topLeft() + QPointF(1, 1)).toPoint()};
        for (const QPoint& p : points) {
            QTest::mouseClick(&picker, Qt::LeftButton, {}, p);
            // The assertion stops the test before takeFirst could run on an empty list. Taking the
            // entry also resets the count, so each click is judged alone.
            ASSERT_EQ(days.count(), 1) << "cell " << i;
            EXPECT_EQ(days.takeFirst().at(0).toInt(), i);
        }
    }
    EXPECT_EQ(weeks.count(), 0);

    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.previousRect().center().toPoint());
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.nextRect().center().toPoint());
    ASSERT_EQ(weeks.count(), 2);
    // The entries keep the click order: the previous arrow gives -1, the next arrow 1.
    EXPECT_EQ(weeks.at(0).at(0).toInt(), -1);
    EXPECT_EQ(weeks.at(1).at(0).toInt(), 1);

    // The title and the gap under the header are not targets; a press that ends on another
    // cell is not a tap; the right button does nothing.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(kWidth / 2, 24));
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(kWidth / 2, 54));
    QTest::mousePress(&picker, Qt::LeftButton, {}, picker.cellRect(1).center().toPoint());
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, picker.cellRect(4).center().toPoint());
    QTest::mouseClick(&picker, Qt::RightButton, {}, picker.cellRect(3).center().toPoint());
    // The cell clicks above were all taken from the spy, so zero means no new signal; the two week
    // changes are those of the arrows.
    EXPECT_EQ(days.count(), 0);
    EXPECT_EQ(weeks.count(), 2);

    // The picker keeps no state: taps do not move the selection.
    EXPECT_EQ(picker.selectedDay(), 2);
}

TEST(WeekDayPickerTest, CellsPaintSelectionAndToday)
{
    const QColor selectedFill = over(AppColors::primary, 0.15, AppColors::background);
    const QColor todayBorder = over(AppColors::primary, 0.30, AppColors::background);

    struct Case {
        const char* name;
        int selected;
        QDate today;
        // Counted from Monday 2 March 2026, so 6 March is cell 4.
        int todayCell; // -1 when today is not in the week
    };
    const std::vector<Case> cases = {
        {"today elsewhere", 1, QDate(2026, 3, 6), 4},
        {"today selected", 4, QDate(2026, 3, 6), 4},
        {"today outside", 0, QDate(2026, 4, 20), -1},
    };
    // The label sits on the padding of 8, the day number 2 under it.
    const int split = int(8 + QFontMetricsF(AppTheme::font(10, 600)).height() + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WeekDayPicker picker(at(2026, 3, 2), c.selected);
        // Pinning today makes the result independent of the date the test runs on.
        picker.setToday(c.today);
        const QImage image = render(picker);
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE("cell " + std::to_string(i));
            const QRectF box = picker.cellBoxRect(i);
            const int midY = int(box.center().y());
            // Inside the box, clear of the text; and the box's left edge.
            const QColor inside = image.pixelColor(int(box.left()) + 5, midY);
            const QColor edge = image.pixelColor(int(box.left()), midY);
            const bool selected = i == c.selected;
            // Being today does not depend on the selection: cell 4 reports it even when selected.
            EXPECT_EQ(picker.isCellToday(i), i == c.todayCell);
            if (selected) {
                EXPECT_TRUE(dayColorNear(inside, selectedFill)) << inside.name().toStdString();
                // A selected cell shows its fill right to the edge, with no today border even when
                // it is today.
                EXPECT_TRUE(dayColorNear(edge, selectedFill)) << edge.name().toStdString();
            } else {
                EXPECT_TRUE(dayColorNear(inside, AppColors::background)) << inside.name().toStdString();
                const QColor expectedEdge = i == c.todayCell ? todayBorder : AppColors::background;
                EXPECT_TRUE(dayColorNear(edge, expectedEdge)) << edge.name().toStdString();
            }
            // Label in primary when selected, grey otherwise; the day number in primary or light.
            const QRect cell = box.toAlignedRect();
            // The split falls in the middle of the 2 pixel gap: with a label 15 high, the label
            // ends at 23, the number starts at 25 and the split is 24.
            const Ink top = inkIn(image, QRect(cell.left(), cell.top(), cell.width(), split));
            const Ink bottom = inkIn(
                image, QRect(cell.left(), cell.top() + split, cell.width(), cell.height() - split));
            // The scanned area includes the box edge, so the faint border of an unselected today
            // must not count as orange.
            EXPECT_EQ(top.orange, selected);
            EXPECT_EQ(top.grey, !selected);
            EXPECT_EQ(bottom.orange, selected);
            // Only light is checked for an unselected number, as the smoothed edges of light
            // glyphs can fall into the grey range.
            EXPECT_EQ(bottom.light, !selected);
        }
    }
}

TEST(WeekDayPickerTest, TodayDefaultsToTheLocalDate)
{
    const QDate today = QDate::currentDate();
    // The week starts two days ago, which puts today in cell 2. The start at 8:00 shows that cells
    // compare by date, not by time. Without a setToday call the picker has to find the date
    // itself.
    WeekDayPicker picker(QDateTime(today.addDays(-2), QTime(8, 0)), 0);
    EXPECT_EQ(picker.today(), today);
    EXPECT_TRUE(picker.isCellToday(2));
    EXPECT_FALSE(picker.isCellToday(0));
}
