#pragma once

#include "workspaces/trainer/client_panel/progress_painters.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// The texts and derived values of the client panel, apart from the widgets.
namespace clientpanel {

// "12m fa", "3h fa", "2g fa"; "" for a missing or unreadable time. A time without a zone is UTC.
QString relativeNoteTime(const QJsonValue& updatedAt, const QDateTime& now);

// "Oggi", "Ieri", else "Lun 3 Mar"; counted in calendar days. An unreadable date as it is.
QString sessionDayLabel(const QString& date, const QDate& today);

QStringList setColumns(const QString& metricType);
QString weightText(const QJsonValue& v);   // "80 kg", "82.5 kg", "--"
QString durationText(const QJsonValue& v); // "30 min"
QString distanceText(const QJsonValue& v); // "2.3 km"
QString plainText(const QJsonValue& v);    // a value as received, "--" when missing
QString countText(int n, const char* one, const char* many); // "1 sessione", "3 sessioni"

// The weigh-ins that carry a number, with their labels.
struct WeightSeries {
    QList<double> values;
    QStringList labels;
};
WeightSeries weightSeries(const QJsonObject& weightHistory);
// "+0.0 kg", "-1.5 kg"; nothing without points.
std::optional<QString> weightChangeText(const WeightSeries& s);

struct DietSeries {
    QList<double> values;
    QStringList labels;
};
DietSeries dietSeries(const QJsonObject& diet);

struct StrengthChart {
    QList<ChartSeries> series;
    QStringList labels;
};
StrengthChart strengthChart(const QJsonObject& categories);
double meanStrengthProgress(const QJsonObject& categories);
QString strengthFigure(double mean); // "↑ 3%", "↓ -5%"

struct GoalBadge {
    QString text;
    QColor color;
};
// Upper, Lower, Cardio: shown when the progress is not 0 or goals names the area.
QList<GoalBadge> goalBadges(const QJsonObject& categories, const QJsonObject& goals);

// The number of a JSON value, nothing when it is not a finite number.
std::optional<double> numberOf(const QJsonValue& v);
// A value as received for a figure ("0" when missing).
QString asReceived(const QJsonValue& v, const QString& missing = QStringLiteral("0"));
// A count as received followed by its noun, singular for 1: "1 giorno", "3 giorni", "0 giorni".
QString countReceived(const QJsonValue& v, const char* one, const char* many);

} // namespace clientpanel
