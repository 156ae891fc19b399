#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// What the client metrics sheet reads of its four answers, and the geometry of its bars and
// days grid; the widgets only draw these.
namespace clientmetrics {

// The values the four loads fill; each load stops at the first value of the wrong kind and
// keeps what it had stored before it.
struct Metrics {
    QJsonArray weightEntries;
    std::optional<double> currentWeight;
    std::optional<double> weightChange;
    QJsonValue goalWeight = QJsonValue(QJsonValue::Undefined);
    int dietStreak = 0;
    int dietAverage = 0;
    int dietDays = 0;
    QJsonArray dietEntries;
    QJsonObject strength;
    int weekStreak = 0;
    QJsonArray days;
};
void readWeight(Metrics& m, const QJsonObject& answer);
void readDiet(Metrics& m, const QJsonObject& answer);
void readStrength(Metrics& m, const QJsonObject& answer);
void readWeekStreak(Metrics& m, const QJsonObject& answer);

// A number, nothing for anything else (a text, a null, a missing key).
std::optional<double> numberOf(const QJsonValue& v);
// Any value as text ("" when missing or null).
QString shownText(const QJsonValue& v);
// One decimal: "72.0".
QString oneDecimal(double v);

// The texts.
QString quickWeight(const Metrics& m);   // "72.0" or "--"
QString quickStrength(const Metrics& m); // `total_workouts` as text, "--" without
QString weightTrailing(const Metrics& m);
bool weightTrailingIsLoss(const Metrics& m);
QString goalText(const Metrics& m);
QString strengthTrailing(const Metrics& m); // "12 esercizi"

// Above this window width the weight and diet cards sit side by side.
inline constexpr int kSideBySideAbove = 700;
bool sideBySide(int windowWidth);
// 700 above that width, else 95% of it.
int sheetWidth(int windowWidth);

// Card bodies: weight and diet 140 px, strength 120 px.
inline constexpr int kBarsBodyHeight = 140;
inline constexpr int kStrengthBodyHeight = 120;
inline constexpr int kMaxStrengthColumns = 8;
inline constexpr double kDayCell = 28.0;
inline constexpr double kDayGap = 6.0;

// c laid over the solid colour under it, as one solid colour: the cards sit on a known
// surface, and a solid fill is drawn many times faster than a blended one.
QColor opaqueOver(const QColor& c, const QColor& under);
// The surface of the sheet's cards (white at 3% over the sheet).
QColor cardSurface();

struct Bar {
    QRectF rect;
    QColor color;
};
// The weights' bars in a w × h body, standing on its bottom.
QList<QRectF> weightBars(const QList<double>& weights, double w, double h);
// The numeric weights of the entries, in order (an entry without one has no bar).
QList<double> entryWeights(const QJsonArray& entries);
QColor dietColor(double score);
// The diet bars in a w × h body, equal slots; a score that is not a number counts as 0.
QList<Bar> dietBars(const QJsonArray& entries, double w, double h);

// A strength column: its label, colour and bar height.
struct StrengthColumn {
    QString name;
    QString label;
    QColor color;
    double barHeight = 0;
};
double strengthBarHeight(double improvement);
QList<StrengthColumn> strengthColumns(const Metrics& m);

// A day of the grid.
struct DayCell {
    enum class Kind { done, today, rest, missed };
    Kind kind = Kind::rest;
    QString text;
};
DayCell dayCell(const QJsonValue& day);
// The cells' rectangles, wrapped in rows across width and each row centred.
QList<QRectF> dayCellRects(int count, double width);
double daysGridHeight(int count, double width);

} // namespace clientmetrics
