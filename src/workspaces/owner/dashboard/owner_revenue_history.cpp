/*
 * Builds the revenue history sheet and opens it over a given widget. The sheet sums the records up
 * into three tiles, hands them to the trend chart and then to a list that shows them month by
 * month. Records are taken as oldest first: the list walks them backwards and compares each month
 * with the entry before it. The list formats its rows once, in its constructor; rowHeight and
 * paintEvent later work from those rows and share the same size constants, so a change to a row's
 * layout has to be made in both. Opening runs as a coroutine that the caller does not wait for.
 */
#include "workspaces/owner/dashboard/owner_revenue_history.h"

#include "core/platform/provider_container.h"
#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "kit/app_overlay.h"
#include "kit/draggable_sheet_frame.h"
#include "kit/styled_text.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_revenue_chart.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

OwnerRevenueSummary ownerRevenueSummary(const QList<QVariantMap>& records)
{
    OwnerRevenueSummary s;
    if (records.isEmpty())
        return s;
    bool first = true;
    for (const QVariantMap& r : records) {
        // A missing or non-finite total counts as 0 but still counts as a month in the average.
        double t = r.value(QStringLiteral("total")).toDouble();
        if (!std::isfinite(t))
            t = 0.0;
        s.sum += t;
        // The peak starts from the first total and not from 0, so it is right even if no total is
        // positive. Totals 100, 300 and 200 give a sum of 600, a peak of 300 and an average of
        // 200.
        s.peak = first ? t : std::max(s.peak, t);
        first = false;
    }
    s.average = s.sum / double(records.size());
    return s;
}

OwnerRevenueHistorySheet::OwnerRevenueHistorySheet(QList<QVariantMap> records, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerRevenueHistorySheet"));
    // Counted up front, because the list at the end of the constructor takes the records by move.
    const int n = int(records.size());
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 24);
    col->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Andamento Ricavi"), this);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 800;").arg(AppColors::text.name()));
    col->addWidget(title);
    m_subtitle = new QLabel(QStringLiteral("Ultimi %1 mesi").arg(n), this);
    StyledText::setTextColour(m_subtitle, AppColors::textSecondary);
    col->addWidget(m_subtitle);

    // The same cleaning of totals applies here as in the chart, so the figures and the line agree
    // on a month with an unusable total.
    const OwnerRevenueSummary s = ownerRevenueSummary(records);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // The first figure names the months it adds up.
    tiles->addWidget(summaryTile(QStringLiteral("Totale %1 mesi").arg(n), OwnerPalette::rise, s.sum), 1);
    tiles->addWidget(summaryTile(QStringLiteral("Media mensile"), OwnerPalette::online, s.average), 1);
    tiles->addWidget(summaryTile(QStringLiteral("Picco"), OwnerPalette::cash, s.peak), 1);
    col->addLayout(tiles);

    // The chart gets a copy, since the records are still needed for the list.
    m_chart = new OwnerRevenueTrendChart(records, this);
    col->addWidget(m_chart);
    auto* heading = new QLabel(QStringLiteral("Mese per mese"), this);
    heading->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(AppColors::text.name()));
    col->addWidget(heading);
    // The last use of the records, so they can be moved; anything added below must not read them.
    m_list = new OwnerMonthlyRevenueList(std::move(records), this);
    col->addWidget(m_list);
    col->addStretch(1);
}

QWidget* OwnerRevenueHistorySheet::summaryTile(const QString& label, const QColor& color, double amount)
{
    auto* tile = new QWidget(this);
    tile->setObjectName(QStringLiteral("ownerRevenueSummaryTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector keeps the background and border on the tile and off its
    // labels. HexArgb is needed because the plain colour name drops the alpha and the tints would
    // come out opaque.
    tile->setStyleSheet(QStringLiteral("QWidget#ownerRevenueSummaryTile { background: %1; border: 1px solid %2;"
                                       " border-radius: 12px; }")
                            .arg(AppColors::withOpacity(color, 0.10).name(QColor::HexArgb),
                                 AppColors::withOpacity(color, 0.30).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(12, 10, 12, 10);
    auto* l = new QLabel(label, tile);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    const QString text = formatMoney(amount, MoneyStyle::euroPointAdaptive);
    auto* v = new QLabel(text, tile);
    v->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 800;").arg(color.name()));
    col->addWidget(l);
    col->addWidget(v);
    // Records what the tile shows, in the order of the calls: total, average, peak.
    m_summary << qMakePair(label, text);
    return tile;
}

// ---- month by month

namespace {

const char* const kOwnerFullMonths[12] = {"Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
                                          "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};

// A missing key and a non-finite value both read as 0, so the callers can compare and add amounts
// without further checks.
double ownerHistoryAmount(const QVariantMap& r, const char* key)
{
    const double v = r.value(QLatin1String(key)).toDouble();
    return std::isfinite(v) ? v : 0.0;
}

qint64 ownerHistoryWeight(double amount)
{
    return std::clamp<qint64>(qint64(amount * 1000.0), 0, 1000000);
}

// Heights shared by rowHeight and paintEvent. A row with one line of chips is 12 + 22 + 8 + 4 + 8
// + 18 + 12 = 84 high, and one without chips 58.
constexpr int kOwnerListLine = 22;
constexpr int kOwnerListChip = 18;
constexpr int kOwnerListPad = 12;

// The chips wrapped into lines of width w: how many lines.
int ownerChipLines(const QList<OwnerMonthlyRevenueList::Chip>& chips, bool noRevenue, int w)
{
    const QFontMetrics fm(AppTheme::font(11, 400));
    int lines = 1;
    int x = 0;
    // The same wrapping steps as place in paintEvent, so both must change together. An item moves
    // down only if something already stands on the line; one wider than w stays at the line's
    // start and leaves no blank line. With w = 200 and items of 90, the second ends at 102 + 90 =
    // 192 and fits, and the third wraps.
    auto place = [&](int itemWidth) {
        if (x > 0 && x + itemWidth > w) {
            ++lines;
            x = 0;
        }
        x += itemWidth + 12;
    };
    for (const auto& c : chips)
        place(12 + fm.horizontalAdvance(c.text));
    if (noRevenue)
        place(fm.horizontalAdvance(QStringLiteral("Nessun ricavo")));
    return lines;
}

} // namespace

QString OwnerMonthlyRevenueList::labelFor(const QVariantMap& record)
{
    // year_month comes first here and month is the fallback, the reverse of
    // ownerRevenueChartLabel.
    QString text = record.value(QStringLiteral("year_month")).toString();
    if (!record.contains(QStringLiteral("year_month")) || record.value(QStringLiteral("year_month")).isNull())
        text = record.value(QStringLiteral("month")).toString();
    // "2024-03" becomes "Marzo 2024". A text too short or without a valid month is shown as it is,
    // so the row still has something to be recognised by.
    if (text.size() < 7)
        return text;
    bool ok = false;
    const int month = text.mid(5, 2).toInt(&ok);
    if (!ok || month < 1 || month > 12)
        return text;
    return QString::fromLatin1(kOwnerFullMonths[month - 1]) + QLatin1Char(' ') + text.left(4);
}

OwnerMonthlyRevenueList::OwnerMonthlyRevenueList(QList<QVariantMap> records, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerMonthlyRevenueList"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the policy says so; without this, chips that wrap
    // on a narrow sheet would not make the list taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The bars share one scale, the highest total; it stays 0 when no total is positive.
    double scale = 0.0;
    for (const QVariantMap& r : records)
        scale = std::max(scale, ownerHistoryAmount(r, "total"));
    // Backwards, so the newest month comes out on top while i - 1 is still the month before.
    for (int i = int(records.size()) - 1; i >= 0; --i) {
        const QVariantMap& r = records.at(i);
        Row row;
        row.label = labelFor(r);
        const double total = ownerHistoryAmount(r, "total");
        // The oldest record has nothing to compare with, and a previous total of 0 or less gives
        // no base, so in both cases the change stays unset and paintEvent draws neither arrow nor
        // percentage. From 800 to 1000 it is "+25%".
        if (i > 0) {
            const double older = ownerHistoryAmount(records.at(i - 1), "total");
            if (older > 0) {
                const double change = (total - older) / older * 100.0;
                row.change = ownerRevenueChangeText(change);
                row.rising = change >= 0;
            }
        }
        row.total = formatMoney(total, MoneyStyle::euroPoint);
        // A total of 500 against a highest of 2000 fills 0.25 of the track. The clamp turns a
        // negative total into an empty bar.
        row.fill = scale > 0 ? std::clamp(total / scale, 0.0, 1.0) : 0.0;
        const double online = ownerHistoryAmount(r, "subscriptions_stripe");
        const double cash = ownerHistoryAmount(r, "subscriptions_cash_estimated");
        const double appointments = ownerHistoryAmount(r, "appointments");
        const double nutrition = ownerHistoryAmount(r, "nutrition");
        // A total of 0 or less has an empty bar, so there is nothing to split. Appointments and
        // nutrition share the third section, and their chips share its violet.
        if (total > 0) {
            row.weights[0] = ownerHistoryWeight(online);
            row.weights[1] = ownerHistoryWeight(cash);
            row.weights[2] = ownerHistoryWeight(appointments + nutrition);
        }
        // Any source other than "stripe", a missing one included, marks the cash amount as an
        // estimate: its chip gets "stimato" and is drawn in italics.
        const bool estimate = r.value(QStringLiteral("subscriptions_source")).toString() != QLatin1String("stripe");
        auto chip = [](const char* name, double amount) {
            return QString::fromLatin1(name) + QStringLiteral(" ") + formatMoney(amount, MoneyStyle::euroPoint);
        };
        if (online > 0)
            row.chips << Chip{chip("Online", online), OwnerPalette::online, false};
        if (cash > 0)
            row.chips << Chip{chip("Cash", cash) + (estimate ? QStringLiteral(" stimato") : QString()),
                              OwnerPalette::cash, estimate};
        if (appointments > 0)
            row.chips << Chip{chip("Appuntamenti", appointments), OwnerPalette::violet, false};
        if (nutrition > 0)
            row.chips << Chip{chip("Nutrizione", nutrition), OwnerPalette::violet, false};
        // An exact comparison is enough, because missing and non-finite totals were already turned
        // into exactly 0.
        row.noRevenue = total == 0.0;
        m_rows << row;
    }
}

int OwnerMonthlyRevenueList::rowHeight(const Row& row, int width) const
{
    // The 8 above the chips is counted only when there is something to show below the bar, the
    // same condition paintEvent uses.
    const bool anyChip = !row.chips.isEmpty() || row.noRevenue;
    return kOwnerListPad + kOwnerListLine + 8 + 4 + (anyChip ? 8 + ownerChipLines(row.chips, row.noRevenue, width) * kOwnerListChip : 0)
           + kOwnerListPad;
}

int OwnerMonthlyRevenueList::heightForWidth(int width) const
{
    int h = 0;
    for (const Row& r : m_rows)
        h += rowHeight(r, width);
    return h;
}

QSize OwnerMonthlyRevenueList::sizeHint() const
{
    // 360 stands in while the widget has no width, as wrapping cannot be worked out for 0.
    const int w = width() > 0 ? width() : 360;
    return QSize(360, heightForWidth(w));
}

void OwnerMonthlyRevenueList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const QFont bold = AppTheme::font(13, 700);
    const QFont small = AppTheme::font(11, 400);
    QFont italic = small;
    italic.setItalic(true);
    int y = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows.at(i);
        // The next row starts at y + h, whatever this one painted, so content higher than
        // rowHeight says would run into the row below.
        const int h = rowHeight(row, w);
        int top = y + kOwnerListPad;
        // The month, its change, its total.
        p.setFont(bold);
        p.setPen(AppColors::text);
        const QFontMetrics fm(bold);
        p.drawText(QRect(0, top, w, kOwnerListLine), Qt::AlignLeft | Qt::AlignVCenter, row.label);
        // The change follows the month's name, so its place depends on the width of the label in
        // the bold font.
        int x = fm.horizontalAdvance(row.label) + 10;
        if (row.change) {
            const QColor c = row.rising ? OwnerPalette::approve : OwnerPalette::fall;
            paintOwnerDashboardIcon(p, QRectF(x, top + 4, 14, 14),
                                    row.rising ? QStringLiteral("trend-up") : QStringLiteral("trend-down"), c);
            p.setFont(AppTheme::font(11, 600));
            p.setPen(c);
            p.drawText(QRect(x + 17, top, 80, kOwnerListLine), Qt::AlignLeft | Qt::AlignVCenter, *row.change);
        }
        p.setFont(bold);
        p.setPen(AppColors::text);
        p.drawText(QRect(0, top, w, kOwnerListLine), Qt::AlignRight | Qt::AlignVCenter, row.total);
        top += kOwnerListLine + 8;
        // The bar on its track, split by channel.
        const QRectF track(0, top, w, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::white(0.05));
        p.drawRoundedRect(track, 2, 2);
        const qreal filled = track.width() * row.fill;
        if (filled > 0) {
            // The sections are plain rectangles; the clip gives the filled part its round ends. It
            // sits between save and restore, otherwise it would also cut off the chips and the
            // rows after it.
            QPainterPath clip;
            clip.addRoundedRect(QRectF(track.left(), track.top(), filled, 4), 2, 2);
            p.save();
            p.setClipPath(clip);
            const qint64 sum = row.weights[0] + row.weights[1] + row.weights[2];
            const QColor colours[3] = {OwnerPalette::online, OwnerPalette::cash, OwnerPalette::violet};
            qreal sx = track.left();
            // The sum check prevents a division by 0 when a total is positive but no channel has a
            // weight; the track then stays bare. With 200 px filled and weights 30000, 10000 and
            // 0, the sections are 150, 50 and 0 wide.
            for (int k = 0; k < 3 && sum > 0; ++k) {
                const qreal sw = filled * double(row.weights[k]) / double(sum);
                p.fillRect(QRectF(sx, track.top(), sw, 4), colours[k]);
                sx += sw;
            }
            p.restore();
        }
        top += 4;
        // The chips, wrapping.
        if (!row.chips.isEmpty() || row.noRevenue) {
            top += 8;
            int cx = 0;
            int line = 0;
            // Returns the item's top left corner and moves the cursor past it plus a gap of 12.
            auto place = [&](int itemWidth) {
                if (cx > 0 && cx + itemWidth > w) {
                    ++line;
                    cx = 0;
                }
                const int at = cx;
                cx += itemWidth + 12;
                return QPoint(at, top + line * kOwnerListChip);
            };
            const QFontMetrics sm(small);
            for (const Chip& c : row.chips) {
                // Measured in the font the chip is drawn with, since italics can differ in width.
                // The dot takes the first 6 px and the text begins at 12.
                const int tw = (c.estimate ? QFontMetrics(italic) : sm).horizontalAdvance(c.text);
                const QPoint at = place(12 + tw);
                p.setPen(Qt::NoPen);
                p.setBrush(c.colour);
                p.drawEllipse(QPointF(at.x() + 3, at.y() + kOwnerListChip / 2.0), 3, 3);
                p.setFont(c.estimate ? italic : small);
                p.setPen(AppColors::textSecondary);
                p.drawText(QRect(at.x() + 12, at.y(), tw + 2, kOwnerListChip), Qt::AlignLeft | Qt::AlignVCenter, c.text);
            }
            if (row.noRevenue) {
                const QString none = QStringLiteral("Nessun ricavo");
                const QPoint at = place(QFontMetrics(italic).horizontalAdvance(none));
                p.setFont(italic);
                p.setPen(AppColors::textSecondary);
                p.drawText(QRect(at.x(), at.y(), w - at.x(), kOwnerListChip), Qt::AlignLeft | Qt::AlignVCenter, none);
            }
        }
        y += h;
        // y already points at the next row, so the line straddles the border between the two; the
        // last row has none.
        if (i + 1 < m_rows.size())
            p.fillRect(QRectF(0, y - 0.5, w, 1), AppColors::white(0.06));
    }
}

namespace {

// The options are taken by value so that they live in the coroutine's frame; the caller's local
// copy is gone while the sheet is still open.
QCoro::Task<> ownerRevenueHistoryOpen(QWidget* context, QWidget* content, SheetOptions options)
{
    co_await showAppBottomSheet(context, content, OwnerPalette::dotRing, options);
}

} // namespace

void showOwnerRevenueHistorySheet(QWidget* context, const QList<QVariantMap>& records)
{
    // The context is dereferenced just below to get the window's height, so null must stop here.
    if (records.isEmpty() || !context)
        return;
    const int windowHeight = context->window()->height();
    QWidget* scroll = ownerDraggableSheet(new OwnerRevenueHistorySheet(records), 0.85, 0.50, 0.95,
                                          QStringLiteral("ownerRevenueHistoryScroll"));
    SheetOptions options;
    options.isScrollControlled = true;
    // The same 0.95 as handed to ownerDraggableSheet, so keep the two equal. A window 800 high
    // allows 760.
    options.maxHeight = int(windowHeight * 0.95);
    // Returns at once without waiting for the sheet to close.
    fireAndForget(ownerRevenueHistoryOpen(context, scroll, options), "[OwnerDashboard]");
}
