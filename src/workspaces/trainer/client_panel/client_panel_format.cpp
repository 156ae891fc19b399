/*
 * Turns the backend's loosely typed JSON into the texts, number lists and chart series that the
 * panel shows. Everything is a free function without stored state, so the result depends on the
 * arguments alone. numberOf is the strict gate for values that are calculated or drawn, while
 * asReceived passes a value through for display. The strength functions all walk one table of
 * areas, which fixes their order, labels and colours.
 */
#include "workspaces/trainer/client_panel/client_panel_format.h"

#include "core/theme/progress_colors.h"
#include "core/utils/count_text.h"
#include "core/utils/server_time.h"
#include "workspaces/trainer/client_panel/progress_geometry.h"

#include <QJsonArray>

#include <cmath>

namespace clientpanel {

std::optional<double> numberOf(const QJsonValue& v)
{
    // Text is refused even when it holds digits, so "80" as a string counts as no number. Callers
    // choose what that means: a dash, a zero or a skipped point.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

QString asReceived(const QJsonValue& v, const QString& missing)
{
    // QString::number keeps six significant digits and drops trailing zeros, so 72.50 shows as
    // "72.5". Null, arrays and objects fall through to the missing text.
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return missing;
}

QString countReceived(const QJsonValue& v, const char* one, const char* many)
{
    const QString n = asReceived(v);
    // The noun is chosen by comparing the text, so the number 1 and the string "1" both take the
    // singular; 1.5 takes the plural.
    return n + QLatin1Char(' ') + QLatin1String(n == QLatin1String("1") ? one : many);
}

QString relativeNoteTime(const QJsonValue& updatedAt, const QDateTime& now)
{
    if (!updatedAt.isString())
        return {};
    const auto t = parseServerTime(updatedAt.toString());
    if (!t)
        return {};
    // The seconds are positive for a note updated before now.
    return shortAgoText(t->secsTo(now));
}

QString sessionDayLabel(const QString& date, const QDate& today)
{
    QDate day = QDate::fromString(date, Qt::ISODate);
    if (!day.isValid()) {
        // Only text the ISO date parser refuses is tried as a server time, and then it is the
        // local calendar day that counts.
        if (const auto t = parseServerTime(date))
            day = t->toLocalTime().date();
    }
    if (!day.isValid())
        return date;
    // Positive for past days. Tomorrow gives -1 and so takes the dated form, like every day other
    // than today and yesterday.
    const qint64 diff = day.daysTo(today);
    if (diff == 0)
        return QStringLiteral("Oggi");
    if (diff == 1)
        return QStringLiteral("Ieri");
    static const char* const kSessionWeekdays[] = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};
    static const char* const kSessionMonths[] = {"Gen", "Feb", "Mar", "Apr", "Mag", "Giu",
                                                 "Lug", "Ago", "Set", "Ott", "Nov", "Dic"};
    // QDate counts weekdays from 1 for Monday and months from 1, hence the - 1: a Monday in March
    // reads index 0 and index 2, "Lun" and "Mar". The names are fixed and do not follow the
    // system's locale.
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(kSessionWeekdays[day.dayOfWeek() - 1]))
        .arg(day.day())
        .arg(QLatin1String(kSessionMonths[day.month() - 1]));
}

// A missing type is treated as weight and repetitions. A type not named here leaves only the "Set"
// column, so code filling rows must follow the returned columns.
QStringList setColumns(const QString& metricType)
{
    QStringList cols{QStringLiteral("Set")};
    if (metricType.isEmpty() || metricType == QLatin1String("weight_reps") ||
        metricType == QLatin1String("weight"))
        cols << QStringLiteral("Peso") << QStringLiteral("Rip.");
    else if (metricType == QLatin1String("duration"))
        cols << QStringLiteral("Durata");
    else if (metricType == QLatin1String("distance"))
        cols << QStringLiteral("Distanza");
    else if (metricType == QLatin1String("duration_distance"))
        cols << QStringLiteral("Durata") << QStringLiteral("Distanza");
    return cols;
}

QString weightText(const QJsonValue& v)
{
    const auto n = numberOf(v);
    if (!n)
        return QStringLiteral("--");
    // Tested on the unrounded value: 80 is written without decimals, while 80.04 is asked for with
    // one.
    const bool whole = std::floor(*n) == *n;
    return progressgeo::fixed(*n, whole ? 0 : 1) + QStringLiteral(" kg");
}

QString durationText(const QJsonValue& v)
{
    const auto n = numberOf(v);
    return n ? progressgeo::fixed(*n, 0) + QStringLiteral(" min") : QStringLiteral("--");
}

QString distanceText(const QJsonValue& v)
{
    const auto n = numberOf(v);
    return n ? progressgeo::fixed(*n, 1) + QStringLiteral(" km") : QStringLiteral("--");
}

QString plainText(const QJsonValue& v)
{
    return asReceived(v, QStringLiteral("--"));
}

QString countText(int n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

WeightSeries weightSeries(const QJsonObject& weightHistory)
{
    WeightSeries out;
    for (const QJsonValue& p : weightHistory.value(QStringLiteral("data")).toArray()) {
        const QJsonObject point = p.toObject();
        const auto w = numberOf(point.value(QStringLiteral("weight")));
        // A point without a number is left out together with its label, so both lists keep equal
        // length and matching indexes.
        if (!w)
            continue;
        out.values << *w;
        out.labels << progressgeo::dateLabel(point.value(QStringLiteral("date")).toString());
    }
    return out;
}

std::optional<QString> weightChangeText(const WeightSeries& s)
{
    if (s.values.isEmpty())
        return std::nullopt;
    // Compares the last point with the first in the order received, without sorting: 80, 82, 78.5
    // gives -1.5. One point alone gives 0.
    const double change = s.values.last() - s.values.first();
    return (change >= 0 ? QStringLiteral("+") : QString()) + progressgeo::fixed(change, 1) +
           QStringLiteral(" kg");
}

DietSeries dietSeries(const QJsonObject& diet)
{
    DietSeries out;
    for (const QJsonValue& p : diet.value(QStringLiteral("data")).toArray()) {
        const QJsonObject point = p.toObject();
        // Unlike a weigh-in, an entry without a score stays in as 0, so it keeps its place and
        // label in the chart.
        out.values << numberOf(point.value(QStringLiteral("score"))).value_or(0.0);
        out.labels << progressgeo::dateLabel(point.value(QStringLiteral("date")).toString());
    }
    return out;
}

namespace {
// The goals object names the areas differently from the categories object, hence two keys. The
// colour is held by address, so its value is read when it is used and not while static objects are
// being set up.
struct StrengthArea {
    const char* key;
    const char* label;
    const char* goalKey;
    const QColor* color;
};
const StrengthArea kStrengthAreas[] = {
    {"upper_body", "Upper", "upper", &ProgressColors::orange},
    {"lower_body", "Lower", "lower", &ProgressColors::violet},
    {"cardio", "Cardio", "cardio", &ProgressColors::green},
};

double strengthAreaProgress(const QJsonObject& categories, const char* key)
{
    return numberOf(categories.value(QLatin1String(key)).toObject().value(QStringLiteral("progress")))
        .value_or(0.0);
}
} // namespace

// Builds one series for each area that has at least one numeric strength. Points without a number
// stay as empty values, so positions still match the dates: 10, none, 12 remains three entries.
StrengthChart strengthChart(const QJsonObject& categories)
{
    StrengthChart out;
    bool labelsTaken = false;
    for (const StrengthArea& area : kStrengthAreas) {
        const QJsonValue a = categories.value(QLatin1String(area.key));
        if (!a.isObject())
            continue;
        const QJsonArray points = a.toObject().value(QStringLiteral("data")).toArray();
        QList<std::optional<double>> values;
        bool any = false;
        for (const QJsonValue& p : points) {
            const auto v = numberOf(p.toObject().value(QStringLiteral("strength")));
            any = any || v.has_value();
            values << v;
        }
        if (!any)
            continue;
        out.series.push_back({QLatin1String(area.label), *area.color, values});
        // The labels come from the first area that is kept; the dates of later areas are not read.
        // An area dropped above cannot supply them.
        if (!labelsTaken) {
            labelsTaken = true;
            for (const QJsonValue& p : points)
                out.labels << progressgeo::dateLabel(p.toObject().value(QStringLiteral("date")).toString());
        }
    }
    return out;
}

double meanStrengthProgress(const QJsonObject& categories)
{
    if (categories.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (const StrengthArea& area : kStrengthAreas)
        sum += strengthAreaProgress(categories, area.key);
    // The divisor is the fixed number of areas, so an area without data pulls the mean down: 9 for
    // one area and nothing for the others gives 3. A change to the table must change this number
    // too.
    return sum / 3.0;
}

QString strengthFigure(double mean)
{
    // The arrow follows the sign before rounding, and 0 points up. A negative mean keeps its minus
    // sign beside the down arrow.
    return (mean >= 0 ? QStringLiteral("↑ ") : QStringLiteral("↓ ")) + progressgeo::fixed(mean, 0) +
           QLatin1Char('%');
}

QList<GoalBadge> goalBadges(const QJsonObject& categories, const QJsonObject& goals)
{
    QList<GoalBadge> out;
    for (const StrengthArea& area : kStrengthAreas) {
        const double progress = strengthAreaProgress(categories, area.key);
        const QJsonValue goal = goals.value(QLatin1String(area.goalKey));
        // The goal's value is not looked at beyond being present and not null, and the badge shows
        // the progress: a goal with no progress gives "0%".
        const bool hasGoal = !goal.isUndefined() && !goal.isNull();
        if (progress != 0.0 || hasGoal)
            out.push_back({progressgeo::fixed(progress, 0) + QLatin1Char('%'), *area.color});
    }
    return out;
}

} // namespace clientpanel
