/*
 * Turns service answers about a client's weight, diet, strength and training days into a Metrics
 * value, then derives the texts, colours and bar or cell geometry to show from it. The read
 * functions fill Metrics field by field and stop at the first malformed one, so what was stored
 * before it stays. The text functions show "--" where a value they need is absent. The geometry
 * functions work purely from the sizes passed in, with y growing downwards, and nothing here keeps
 * state between calls.
 */
#include "workspaces/trainer/workouts/client_metrics_rules.h"

#include "core/theme/theme.h"
#include "core/theme/trainer_workouts_palette.h"
#include "core/utils/count_text.h"
#include "workspaces/trainer/workouts/workouts_rules.h"

#include <algorithm>
#include <cmath>

namespace clientmetrics {

namespace P = TrainerWorkoutsPalette;

namespace {

// Only a key that is not there counts as missing. An explicit JSON null does not, so the two
// readers below reject it.
bool metricsMissing(const QJsonValue& v)
{
    return v.isUndefined();
}

// A whole number, or absent (the fallback); anything else ends the load.
bool metricsWhole(const QJsonObject& o, const char* key, int& out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (metricsMissing(v)) {
        out = 0;
        return true;
    }
    // The 2.0e9 limit keeps the cast within int. 3.0 is read as 3, while 3.5, "3" and null are
    // refused and leave out untouched.
    if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || std::fabs(v.toDouble()) > 2.0e9)
        return false;
    out = int(v.toDouble());
    return true;
}

// A list, or absent (empty); anything else ends the load.
bool metricsList(const QJsonObject& o, const char* key, QJsonArray& out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (metricsMissing(v)) {
        out = {};
        return true;
    }
    if (!v.isArray())
        return false;
    out = v.toArray();
    return true;
}

} // namespace

// Text is not parsed: "80" gives nothing, as do null and a missing key.
std::optional<double> numberOf(const QJsonValue& v)
{
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

QString shownText(const QJsonValue& v)
{
    return trainerworkouts::valueText(v);
}

QString oneDecimal(double v)
{
    return QString::number(v, 'f', 1);
}

void readWeight(Metrics& m, const QJsonObject& answer)
{
    QJsonArray data;
    if (!metricsList(answer, "data", data) || data.isEmpty())
        return;
    const std::optional<double> last = numberOf(data.last().toObject().value(QLatin1String("weight")));
    if (!last)
        return;
    // Stored before the first entry is checked, so a bad first weight still leaves the current one
    // to show, without a change.
    m.currentWeight = *last;
    const std::optional<double> first = numberOf(data.first().toObject().value(QLatin1String("weight")));
    if (!first)
        return;
    // Last minus first, in list order: 80 then 78.5 gives -1.5, and a single entry gives 0.
    m.weightChange = *last - *first;
    m.goalWeight = answer.value(QLatin1String("goal_weight"));
    m.weightEntries = data;
}

// Each value is stored as soon as it passes. With a streak of 4 and an average of 72.5, the streak
// is kept while average, days and entries stay as they were.
void readDiet(Metrics& m, const QJsonObject& answer)
{
    int value = 0;
    if (!metricsWhole(answer, "current_streak", value))
        return;
    m.dietStreak = value;
    if (!metricsWhole(answer, "average_score", value))
        return;
    m.dietAverage = value;
    if (!metricsWhole(answer, "total_days", value))
        return;
    m.dietDays = value;
    QJsonArray data;
    if (!metricsList(answer, "data", data))
        return;
    m.dietEntries = data;
}

void readStrength(Metrics& m, const QJsonObject& answer)
{
    m.strength = answer;
}

void readWeekStreak(Metrics& m, const QJsonObject& answer)
{
    int streak = 0;
    if (!metricsWhole(answer, "current_streak", streak))
        return;
    m.weekStreak = streak;
    QJsonArray days;
    if (!metricsList(answer, "days", days))
        return;
    m.days = days;
}

QString quickWeight(const Metrics& m)
{
    return m.currentWeight ? oneDecimal(*m.currentWeight) : QStringLiteral("--");
}

QString quickStrength(const Metrics& m)
{
    const QJsonValue v = m.strength.value(QLatin1String("total_workouts"));
    if (m.strength.isEmpty() || v.isUndefined())
        return QStringLiteral("--");
    return shownText(v);
}

QString weightTrailing(const Metrics& m)
{
    if (!m.weightChange)
        return QStringLiteral("--");
    const double change = *m.weightChange;
    // A negative number brings its own sign, so only the plus is added: 1.5 becomes "+1.5 kg", and
    // no change reads "+0.0 kg".
    return (change >= 0 ? QStringLiteral("+") : QString()) + oneDecimal(change) + QStringLiteral(" kg");
}

bool weightTrailingIsLoss(const Metrics& m)
{
    return m.weightChange && *m.weightChange < 0;
}

// The goal shows only beside a complete weight reading, so a current weight without a change still
// gives "--".
QString goalText(const Metrics& m)
{
    if (!m.currentWeight || !m.weightChange || m.goalWeight.isUndefined() || m.goalWeight.isNull())
        return QStringLiteral("--");
    return shownText(m.goalWeight);
}

QString strengthTrailing(const Metrics& m)
{
    const QJsonValue list = m.strength.value(QLatin1String("exercises"));
    return quantityText(list.isArray() ? list.toArray().size() : 0, QStringLiteral("esercizio"),
                        QStringLiteral("esercizi"));
}

bool sideBySide(int windowWidth)
{
    return windowWidth > kSideBySideAbove;
}

int sheetWidth(int windowWidth)
{
    // The cast truncates: a window 411 wide that is not side by side gives 390.
    return sideBySide(windowWidth) ? 700 : int(windowWidth * 0.95);
}

// Source-over blending with under taken as opaque; the result has full alpha. A channel of 1.0 at
// alpha 0.03 over 0.1 becomes 0.127.
QColor opaqueOver(const QColor& c, const QColor& under)
{
    const qreal a = c.alphaF();
    return QColor::fromRgbF(c.redF() * a + under.redF() * (1 - a), c.greenF() * a + under.greenF() * (1 - a),
                            c.blueF() * a + under.blueF() * (1 - a));
}

QColor cardSurface()
{
    return opaqueOver(AppColors::white(0.03), P::modalSurface);
}

QList<QRectF> weightBars(const QList<double>& weights, double w, double h)
{
    QList<QRectF> out;
    if (weights.isEmpty() || w <= 0 || h <= 0)
        return out;
    const auto [lo, hi] = std::minmax_element(weights.begin(), weights.end());
    // One unit of padding below and above keeps the lowest bar off zero and puts equal weights at
    // half height. For 80 and 82 the scale runs from 79 to 83, so the shares are 0.25 and 0.75.
    const double low = *lo - 1.0;
    const double range = (*hi + 1.0) - low;
    const double slot = w / weights.size();
    const double barW = std::clamp(slot - 2.0, 2.0, 12.0);
    for (int i = 0; i < weights.size(); ++i) {
        const double share = range > 0 ? (weights.at(i) - low) / range : 0.5;
        // 0.85 leaves headroom: at h = 100 those shares give bars of 21.25 and 63.75, measured up
        // from the bottom edge.
        const double barH = std::clamp(share * h * 0.85, 4.0, h);
        const double cx = slot * i + slot / 2.0;
        out << QRectF(cx - barW / 2.0, h - barH, barW, barH);
    }
    return out;
}

// Entries without a numeric weight are dropped, so positions in the result need not match those in
// entries.
QList<double> entryWeights(const QJsonArray& entries)
{
    QList<double> out;
    for (const QJsonValue& e : entries)
        if (const std::optional<double> w = numberOf(e.toObject().value(QLatin1String("weight"))))
            out << *w;
    return out;
}

QColor dietColor(double score)
{
    // The bounds belong to the better colour: 70 is green, 40 is orange, 39.9 is red.
    const QColor base = score >= 70 ? P::green : score >= 40 ? P::orange : P::red;
    return AppColors::withOpacity(base, 0.6);
}

QList<Bar> dietBars(const QJsonArray& entries, double w, double h)
{
    QList<Bar> out;
    if (entries.isEmpty() || w <= 0 || h <= 0)
        return out;
    const double slot = w / entries.size();
    for (int i = 0; i < entries.size(); ++i) {
        // A missing score counts as 0 and keeps its slot, so the other days do not shift; it
        // appears as a red bar of the minimum height.
        const double score = numberOf(entries.at(i).toObject().value(QLatin1String("score"))).value_or(0.0);
        // The scale is fixed at 0 to 100 rather than fitted to the data: with h = 100 a score of
        // 50 gives 42.5, and 120 is capped at 100.
        const double barH = std::clamp(score / 100.0 * h * 0.85, 4.0, h);
        const double barW = std::max(slot - 2.0, 1.0);
        out << Bar{QRectF(slot * i + 1.0, h - barH, barW, barH), dietColor(score)};
    }
    return out;
}

double strengthBarHeight(double improvement)
{
    // Height shows size only, the sign being left to colour and label. -40 gives 48, 0 gives 6 and
    // 250 gives 120.
    return std::clamp(std::fabs(improvement), 5.0, 100.0) * 1.2;
}

QList<StrengthColumn> strengthColumns(const Metrics& m)
{
    QList<StrengthColumn> out;
    const QJsonArray list = m.strength.value(QLatin1String("exercises")).toArray();
    for (int i = 0; i < list.size() && i < kMaxStrengthColumns; ++i) {
        const QJsonObject e = list.at(i).toObject();
        // A missing improvement is treated as 0, which shows as "+0%" in green with the shortest
        // bar.
        const double improvement = numberOf(e.value(QLatin1String("improvement"))).value_or(0.0);
        const bool up = improvement >= 0;
        StrengthColumn c;
        c.name = shownText(e.value(QLatin1String("name")));
        c.label = (up ? QStringLiteral("+") : QString()) + QString::number(improvement, 'f', 0) + QStringLiteral("%");
        c.color = up ? P::green : P::red;
        c.barHeight = strengthBarHeight(improvement);
        out << c;
    }
    return out;
}

// The order of the tests decides: a completed today shows the tick, and an unfinished today shows
// its name rather than counting as missed. Flags must be JSON true; 1 or "true" do not count.
DayCell dayCell(const QJsonValue& value)
{
    const QJsonObject day = value.toObject();
    const QString name = shownText(day.value(QLatin1String("day_name")));
    if (day.value(QLatin1String("completed")) == QJsonValue(true))
        return {DayCell::Kind::done, QStringLiteral("✓")};
    if (day.value(QLatin1String("is_today")) == QJsonValue(true))
        return {DayCell::Kind::today, name};
    // A total that is not a number counts as nothing planned.
    if (numberOf(day.value(QLatin1String("total"))).value_or(0.0) <= 0)
        return {DayCell::Kind::rest, name};
    return {DayCell::Kind::missed, QStringLiteral("✕")};
}

QList<QRectF> dayCellRects(int count, double width)
{
    QList<QRectF> out;
    if (count <= 0)
        return out;
    // A row of n cells has n - 1 gaps, so one gap is added to the width before dividing. At least
    // one cell is placed per row, however narrow the width.
    const int perRow = std::max(1, int((width + kDayGap) / (kDayCell + kDayGap)));
    for (int i = 0; i < count; ++i) {
        const int row = i / perRow;
        const int col = i % perRow;
        // The last row may be shorter and is centred by its own width: 10 cells at 7 per row leave
        // 3 in the second.
        const int inRow = std::min(perRow, count - row * perRow);
        const double rowWidth = inRow * kDayCell + (inRow - 1) * kDayGap;
        const double left = std::max(0.0, (width - rowWidth) / 2.0);
        out << QRectF(left + col * (kDayCell + kDayGap), row * (kDayCell + kDayGap), kDayCell, kDayCell);
    }
    return out;
}

double daysGridHeight(int count, double width)
{
    if (count <= 0)
        return 0;
    // Must stay the same formula as in dayCellRects, or the height would not match the rows laid
    // out there. Rows round up: 10 cells at 7 per row take 2 rows and one gap.
    const int perRow = std::max(1, int((width + kDayGap) / (kDayCell + kDayGap)));
    const int rows = (count + perRow - 1) / perRow;
    return rows * kDayCell + (rows - 1) * kDayGap;
}

} // namespace clientmetrics
