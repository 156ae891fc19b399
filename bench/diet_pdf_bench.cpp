// The diet PDF of a full week: 8 meal slots of 5 foods a day, seven A4 pages, built by the
// planner's own builder into bytes, against plain QPainter::drawText of the same texts on
// seven A4 pages of a QPdfWriter in the same font, in the same run, rounds alternating which
// goes first. Goal: median < 2 x the reference, on the thread's CPU time (no file is written;
// on wall time one run moved from 1.6 x to 2.2 x with the waits for a core), wall time beside.
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "workspaces/nutritionist/planner/nutritionist_diet_pdf.h"
#include "workspaces/nutritionist/planner/nutritionist_food_catalogue.h"
#include "workspaces/nutritionist/planner/nutritionist_planner.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <vector>

namespace {

// Samples for each side; the loop in main makes twice as many runs.
constexpr int kDietPdfRounds = 31;
// Volatile, so the sizes added to it are really stored and the built bytes count as used.
volatile qsizetype dietPdfSink = 0;

nutritionistpdf::DietPdfInput dietPdfWeek()
{
    nutritionistpdf::DietPdfInput in;
    in.clientName = QStringLiteral("Giorgia Sala");
    in.mealsForDay = [](int) { return 8; };
    // A fixed time keeps the footer text the same from run to run.
    in.madeAt = QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7));
    const QList<PlannerFoodItem>& foods = plannercatalogue::builtInFoods();
    for (int day = 0; day < 7; ++day) {
        // Each day starts 11 foods further on, so the days differ: k starts at 0 on day 0 and at
        // 11 on day 1.
        int k = day * 11;
        for (const PlannerMealSlot& slot : plannerrules::mealSlots(8))
            for (int i = 0; i < 5; ++i, ++k) {
                // The index runs from 1 to size - 1 and wraps there, so entry 0 is never taken;
                // the catalogue needs at least two foods, or the modulo divides by zero.
                const PlannerFoodItem& f = foods.at(1 + k % (foods.size() - 1));
                // Even i gives grams (60, 80, 100), odd i gives pieces (2, 4), so both kinds of
                // amount label are drawn.
                in.week[day][slot.key] << PlannerAssignedFood{f, i % 2 ? 1 + i : 60 + 10 * i, i % 2 ? QStringLiteral("qty") : QStringLiteral("g")};
            }
    }
    return in;
}

// Every text the builder puts on a day's page, in order.
QStringList dietPdfTexts(const nutritionistpdf::DietPdfInput& in, int day)
{
    // Must follow the builder's texts: if the PDF gains or loses one, this list has to change too,
    // or the two sides no longer draw the same work.
    QStringList t;
    if (day == 0)
        t << QStringLiteral("Dieta settimanale") << QStringLiteral("Cliente: ") + in.clientName;
    const PlannerDayPlan plan = in.week.value(day);
    t << plannerrules::weekdayName(day) << nutritionistpdf::bannerTotals(plan);
    for (const PlannerMealSlot& slot : plannerrules::mealSlots(8)) {
        // The slot's label and six column headings, then six texts per food: 7 + 5 x 6 = 37 for a
        // slot of five foods.
        t << slot.label << QStringLiteral("Alimento") << QStringLiteral("Qt\u00E0") << QStringLiteral("kcal") << QStringLiteral("P")
          << QStringLiteral("C") << QStringLiteral("F");
        for (const PlannerAssignedFood& a : plan.value(slot.key))
            t << a.food.name << a.amountLabel() << plannerrules::fmtNum(a.actualKcal()) << plannerrules::fmtNum(a.actualProtein())
              << plannerrules::fmtNum(a.actualCarbs()) << plannerrules::fmtNum(a.actualFat());
    }
    t << nutritionistpdf::footerText(in.madeAt);
    return t;
}

double dietPdfReferenceMs(const QList<QStringList>& pages)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter and then the writer, so the document is complete in
        // bytes before its size is read.
        QPdfWriter writer(&buffer);
        // At 72 dpi one unit is one point, so the coordinates below are in points.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(32, 32, 32, 32),
                                         QPageLayout::Point));
        QPainter p(&writer);
        QFont f(AppTheme::pdfFamily());
        f.setPointSizeF(9.5);
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setStyleStrategy(QFont::PreferNoShaping);
        p.setFont(f);
        for (int day = 0; day < 7; ++day) {
            // The painter starts on the first page, so only the six later days ask for a new one.
            if (day > 0)
                writer.newPage();
            // Six texts to a row, 90 points apart: the seventh goes back to x 0 at y 14.4. Rows
            // 2.4 points apart overlap at this font size; the page is there for its drawing cost,
            // not to be read.
            qreal y = 12;
            int column = 0;
            for (const QString& text : pages[day]) {
                p.drawText(QPointF(column * 90, y), text);
                column = (column + 1) % 6;
                if (column == 0)
                    y += 2.4;
            }
        }
    }
    dietPdfSink = dietPdfSink + bytes.size();
    // Wall time only; main reads the thread's CPU time around the call.
    return timer.nsecsElapsed() / 1e6;
}

double dietPdfFigureMs(const nutritionistpdf::DietPdfInput& in)
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray bytes = nutritionistpdf::buildDietPdf(in);
    dietPdfSink = dietPdfSink + bytes.size();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    const nutritionistpdf::DietPdfInput in = dietPdfWeek();
    QList<QStringList> pages;
    // Collected before any timing, so the reference pays for drawing the texts and not for
    // composing them.
    for (int day = 0; day < 7; ++day)
        pages << dietPdfTexts(in, day);
    // One discarded run of each side, so first-use costs such as font loading stay out of the
    // samples.
    dietPdfReferenceMs(pages);
    dietPdfFigureMs(in);
    std::vector<double> ref, fig, refWall, figWall;
    for (int r = 0; r < 2 * kDietPdfRounds; ++r) {
        // True for r = 0 and 3, false for 1 and 2, then the same again: each pair holds one run of
        // each side, and the side that goes first swaps from pair to pair.
        const bool reference = (r % 2 == 0) == (r / 2 % 2 == 0);
        const double c0 = benchrows::threadCpuMs();
        const double wall = reference ? dietPdfReferenceMs(pages) : dietPdfFigureMs(in);
        (reference ? ref : fig).push_back(benchrows::threadCpuMs() - c0);
        (reference ? refWall : figWall).push_back(wall);
    }
    const double f = benchrows::median(fig), rr = benchrows::median(ref);
    benchrows::info("Diet PDF reference: plain drawText of the same texts, seven A4 pages (thread CPU)",
                    benchrows::fmt("%.1f ms", rr) + benchrows::fmt(" (wall %.1f ms)", benchrows::median(refWall)),
                    "1.00 x");
    // The verdict rests on the CPU medians alone; 30 ms against 20 ms would show 1.50 x and pass.
    benchrows::row("Diet PDF, a week of 8 slots x 5 foods (thread CPU)", "< 2 x reference",
                   benchrows::fmt("%.1f ms", f) + benchrows::fmt(" (wall %.1f ms)", benchrows::median(figWall)),
                   benchrows::fmt("%.2f x", f / rr), f < 2.0 * rr);
    return 0;
}
