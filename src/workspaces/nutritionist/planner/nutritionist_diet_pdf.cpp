/*
 * Renders a week's diet plan as an A4 PDF in memory, one page per weekday. For each day
 * buildDietPdf collects the slots into blocks of rows, then runs dietSlots without painting at
 * ever smaller text scales until the day fits. The same function then draws at the chosen scale,
 * so measured and painted layout cannot drift apart. If even the smallest scale is too large, the
 * rows that fit are drawn and a note gives the number left out.
 */
#include "workspaces/nutritionist/planner/nutritionist_diet_pdf.h"

#include "core/theme/nutritionist_palette.h"
#include "core/theme/theme.h"
#include "workspaces/nutritionist/planner/nutritionist_planner.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <cmath>

namespace nutritionistpdf {

namespace {

// Lengths here are in points, since the writer is set to 72 dots per inch.
constexpr qreal kDietPdfMargin = 32;
constexpr qreal kDietCellPad = 4;
// The scales a long day's slot texts are tried at, largest first.
constexpr qreal kDietScales[] = {1.0, 0.88, 0.76, 0.66, 0.58, 0.5};

// The fonts of one scale, with their metrics on the PDF device.
struct DietFonts {
    qreal scale;
    QFont label, header, cell, dash;
    // Must stay declared after the fonts: members are initialised in declaration order, and each
    // metric is built from its font.
    QFontMetricsF labelM, headerM, cellM, dashM;
    DietFonts(qreal s, QPaintDevice* device)
        : scale(s)
        , label(AppTheme::pdfFont(12 * s, true))
        , header(AppTheme::pdfFont(9 * s, true))
        , cell(AppTheme::pdfFont(9.5 * s))
        , dash(AppTheme::pdfFont(10 * s))
        , labelM(label, device)
        , headerM(header, device)
        , cellM(cell, device)
        , dashM(dash, device)
    {
    }
};

// One table line, already formatted as text, in the order of the headers in dietSlots: name,
// amount, kcal, protein, carbs, fat.
struct DietRow {
    QString cells[6];
};

// Measure and draw compute the same heights, so a day that fits when measured also fits when
// drawn. Only draw touches the painter, which may be null in the other two.
enum class DietPass { lowerBound, measure, draw };

// Lays out (and, in the draw pass, paints) a day's slot blocks from y down to at most limit;
// the height used. Rows that would pass the limit are counted in *omitted instead. The lower
// bound pass measures no text: it gives every row one line, so a day it finds too long (any
// row omitted) is too long in the measure pass as well.
qreal dietSlots(QPainter* p, DietPass pass, const DietFonts& f, qreal width, qreal y, qreal limit,
                const QList<std::pair<QString, QList<DietRow>>>& blocks, int* omitted)
{
    const bool draw = pass == DietPass::draw;
    static const qreal weights[] = {3.5, 1.2, 1, 1, 1, 1};
    static const QString headers[] = {QStringLiteral("Alimento"), QStringLiteral("Qt\u00E0"),
                                      QStringLiteral("kcal"),     QStringLiteral("P"),
                                      QStringLiteral("C"),        QStringLiteral("G")};
    qreal colW[6];
    // 8.7 is the sum of the weights, so the columns fill the width exactly; change both together.
    // At a width of 531 the name column gets about 214 and a weight of 1 about 61.
    for (int i = 0; i < 6; ++i)
        colW[i] = width * weights[i] / 8.7;
    const qreal start = y;
    // Paddings and gaps shrink with the text.
    const qreal pad = kDietCellPad * f.scale, gap = 8 * f.scale, labelGap = 3 * f.scale;
    auto rowHeight = [&](const QString* cells, const QFontMetricsF& m) {
        qreal h = m.height();
        // Only the name column may need a second line.
        const qreal inner = colW[0] - 2 * pad;
        // The width test comes first because wrapping is the costlier measurement and short names
        // do not need it. The height of 10000 merely leaves the wrapped text unbounded.
        if (pass != DietPass::lowerBound && m.horizontalAdvance(cells[0]) > inner)
            h = m.boundingRect(QRectF(0, 0, inner, 10000), Qt::TextWordWrap, cells[0]).height();
        return h + 2 * pad;
    };
    auto drawRow = [&](const QString* cells, qreal top, qreal h, const QFont& font, bool head) {
        if (!draw)
            return;
        // The row's frames first, then its texts: two pen changes a row, not two a cell.
        QRectF cellRects[6];
        qreal x = 0;
        for (int i = 0; i < 6; ++i) {
            cellRects[i] = QRectF(x, top, colW[i], h);
            x += colW[i];
        }
        p->setPen(QPen(NutritionistColors::pdfRule, 0.4));
        p->setBrush(head ? QBrush(NutritionistColors::pdfHeaderFill) : QBrush(Qt::NoBrush));
        p->drawRects(cellRects, 6);
        p->setFont(font);
        p->setPen(NutritionistColors::pdfText);
        for (int i = 0; i < 6; ++i)
            p->drawText(cellRects[i].adjusted(pad, pad, -pad, -pad),
                        Qt::AlignLeft | Qt::AlignTop | (i == 0 ? Qt::TextWordWrap : Qt::TextSingleLine), cells[i]);
    };
    // Adds to *omitted without resetting it, so the caller must set it to zero before each pass.
    for (const auto& [label, rows] : blocks) {
        const qreal labelH = f.labelM.height();
        if (y + labelH + labelGap > limit) {
            *omitted += int(rows.size());
            // Goes on instead of stopping, so that rows of later blocks are placed or counted as
            // well.
            continue;
        }
        if (draw) {
            p->setFont(f.label);
            p->setPen(NutritionistColors::pdfAccent);
            p->drawText(QRectF(0, y, width, labelH), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
        }
        y += labelH + labelGap;
        // An empty slot is kept in the list and shows a dash in place of a table.
        if (rows.isEmpty()) {
            if (draw) {
                p->setFont(f.dash);
                p->setPen(NutritionistColors::pdfMuted);
                p->drawText(QRectF(0, y, width, f.dashM.height()), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("\u2014"));
            }
            y += f.dashM.height() + gap;
            continue;
        }
        const qreal headH = f.headerM.height() + 2 * pad;
        if (y + headH > limit) {
            *omitted += int(rows.size());
            continue;
        }
        drawRow(headers, y, headH, f.header, true);
        y += headH;
        for (const DietRow& row : rows) {
            const qreal h = rowHeight(row.cells, f.cellM);
            if (y + h > limit) {
                // y stays where it is, so a shorter row further down may still fit: after a
                // two-line name is left out, a one-line row can take the space.
                ++*omitted;
                continue;
            }
            drawRow(row.cells, y, h, f.cell, false);
            y += h;
        }
        // The gap after a block is not tested against limit, so a day whose last row just fits is
        // not rejected for the blank space below it.
        y += gap;
    }
    return y - start;
}

} // namespace

// Prints the time exactly as passed, without converting the zone; the caller supplies local time.
QString footerText(const QDateTime& localTime)
{
    return QStringLiteral("Generato il ") + localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral(" \u2014 Corvanta");
}

// Sums the whole day and rounds each total to an integer, halves away from zero: 1999.5 becomes
// 2000. The table rows use fmtNum instead, so their figures may show finer detail.
QString bannerTotals(const PlannerDayPlan& day)
{
    const plannerrules::DayTotals t = plannerrules::dayTotals(day);
    auto r = [](double v) { return QString::number(std::lround(v)); };
    return r(t.kcal) + QStringLiteral(" kcal \u00B7 P ") + r(t.protein) + QStringLiteral(" \u00B7 C ") + r(t.carbs) +
           QStringLiteral(" \u00B7 F ") + r(t.fat);
}

// Returns the finished file as bytes and touches no disk. A day with no foods still gets its page.
QByteArray buildDietPdf(const DietPdfInput& input)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // Writer and painter live in an inner block, so both are gone before bytes is returned.
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point. It must be set before the font
        // metrics are built, as they measure on this device. A4 less the margins leaves about 531
        // by 778 units.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Corvanta"));
        writer.setTitle(QStringLiteral("Dieta settimanale"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kDietPdfMargin, kDietPdfMargin, kDietPdfMargin, kDietPdfMargin),
                                         QPageLayout::Point));
        QPainter p(&writer);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF page = writer.pageLayout().paintRectPixels(72);
        const qreal width = page.width();
        const QFont title = AppTheme::pdfFont(22, true), client = AppTheme::pdfFont(12), dayFont = AppTheme::pdfFont(16, true),
                    totalsFont = AppTheme::pdfFont(11, true), footFont = AppTheme::pdfFont(8), noteFont = AppTheme::pdfFont(9, true);
        const QFontMetricsF titleM(title, &writer), clientM(client, &writer), dayM(dayFont, &writer),
            footM(footFont, &writer), noteM(noteFont, &writer);
        const QString footer = footerText(input.madeAt);
        // Fonts and metrics are built once and reused for all seven pages. The vector is complete
        // before the loop, so the pointer chosen into it stays valid.
        std::vector<DietFonts> scales;
        for (qreal s : kDietScales)
            scales.emplace_back(s, &writer);

        for (int day = 0; day < 7; ++day) {
            // The writer opens with its first page already there, so a new one is needed only from
            // the second day on.
            if (day > 0)
                writer.newPage();
            const PlannerDayPlan dayPlan = input.week.value(day);
            qreal y = 0;
            // Title and client name appear on the first page only. They take height from that day,
            // which may therefore end up at a smaller scale than an equally long later one.
            if (day == 0) {
                p.setFont(title);
                p.setPen(NutritionistColors::pdfAccent);
                p.drawText(QRectF(0, y, width, titleM.height()), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Dieta settimanale"));
                y += titleM.height() + 2;
                p.setFont(client);
                p.setPen(NutritionistColors::pdfText);
                p.drawText(QRectF(0, y, width, clientM.height()), Qt::AlignLeft | Qt::AlignTop,
                           QStringLiteral("Cliente: ") + input.clientName);
                y += clientM.height();
                p.setPen(QPen(NutritionistColors::pdfAccent, 1.2));
                p.drawLine(QPointF(0, y + 8), QPointF(width, y + 8));
                y += 16 + 8;
            }
            // Banner: the weekday and the day's totals, every slot counted.
            const qreal bannerH = dayM.height() + 16;
            QPainterPath banner;
            banner.addRoundedRect(QRectF(0, y, width, bannerH), 6, 6);
            p.fillPath(banner, NutritionistColors::pdfAccent);
            p.setPen(Qt::white);
            p.setFont(dayFont);
            const QRectF bannerText(12, y + 8, width - 24, bannerH - 16);
            p.drawText(bannerText, Qt::AlignLeft | Qt::AlignVCenter, plannerrules::weekdayName(day));
            p.setFont(totalsFont);
            p.drawText(bannerText, Qt::AlignRight | Qt::AlignVCenter, bannerTotals(dayPlan));
            y += bannerH + 10;

            QList<std::pair<QString, QList<DietRow>>> blocks;
            int foods = 0;
            // The callback gives the number of meals for a day; when none is set, five slots are
            // assumed.
            for (const PlannerMealSlot& slot : plannerrules::mealSlots(input.mealsForDay ? input.mealsForDay(day) : 5)) {
                QList<DietRow> rows;
                for (const PlannerAssignedFood& a : dayPlan.value(slot.key)) {
                    rows.append(DietRow{{a.food.name, a.amountLabel(), plannerrules::fmtNum(a.actualKcal()),
                                         plannerrules::fmtNum(a.actualProtein()), plannerrules::fmtNum(a.actualCarbs()),
                                         plannerrules::fmtNum(a.actualFat())}});
                    ++foods;
                }
                blocks.append({slot.label, rows});
            }
            // The foot: a thin rule and the footer line.
            const qreal footTop = page.height() - footM.height() - 16;
            const qreal limit = footTop - 4;
            // The largest scale at which the whole day fits; the smallest, with a count of what
            // is left out, when none does.
            const DietFonts* chosen = &scales.back();
            int omitted = 0;
            for (const DietFonts& f : scales) {
                // Reset for each scale, so that rows left out at a larger one do not count against
                // this one.
                omitted = 0;
                dietSlots(nullptr, DietPass::lowerBound, f, width, y, limit, blocks, &omitted);
                // The exact pass runs only when the cheap one finds no overflow, which spares
                // measuring wrapped names at scales that cannot fit.
                if (omitted == 0)
                    dietSlots(nullptr, DietPass::measure, f, width, y, limit, blocks, &omitted);
                if (omitted == 0) {
                    chosen = &f;
                    break;
                }
            }
            const qreal noteRoom = noteM.height() + 4;
            if (omitted > 0) {
                // Counted again while drawing, because the limit is now lower by the height of the
                // note and more rows may drop out than the trial passes found. The note must be
                // written after this call, when the number is final.
                omitted = 0;
                dietSlots(&p, DietPass::draw, *chosen, width, y, limit - noteRoom, blocks, &omitted);
                p.setFont(noteFont);
                p.setPen(NutritionistColors::pdfAccent);
                p.drawText(QRectF(0, limit - noteRoom, width, noteRoom), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("%1 di %2 alimenti di questo giorno non entrano nella pagina e non sono elencati.")
                               .arg(omitted)
                               .arg(foods));
            } else {
                dietSlots(&p, DietPass::draw, *chosen, width, y, limit, blocks, &omitted);
            }
            p.setPen(QPen(NutritionistColors::pdfRule, 1));
            p.drawLine(QPointF(0, footTop + 8), QPointF(width, footTop + 8));
            p.setFont(footFont);
            p.setPen(NutritionistColors::pdfMuted);
            p.drawText(QRectF(0, footTop + 16, width, footM.height()), Qt::AlignLeft | Qt::AlignTop, footer);
        }
        // Ending the painter completes the document in the buffer, and it has to happen while the
        // writer still exists.
        p.end();
    }
    return bytes;
}

} // namespace nutritionistpdf
