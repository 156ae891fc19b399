#pragma once

#include "core/utils/ordered_json.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_records.h"

#include <QDate>
#include <QJsonValue>

#include <exception>
#include <optional>

// What "Assegna dieta" and "Rimuovi dieta" send, and the texts around them.
namespace nutritionistdiet {

// The meal objects of one day: slot by slot in the order the day holds them, each food in its
// slot's order, values rounded half away from zero.
OJson dayMeals(const PlannerDayPlan& day);
// A target or goal from the detail as its field shows it: 2000.0 as "2000", absent as "".
QString targetText(const QJsonValue& v);

// The four target fields read for the targets request. Calories empty: no request; calories
// another text that is no number: the commit stops with invalidCalories before any request;
// the other three go as 0 when they are no number. Point or comma, rounded half away from zero.
struct Targets {
    bool send = false;
    bool invalidCalories = false;
    int calories = 0, protein = 0, carbs = 0, fat = 0;
};
Targets readTargets(const QString& calories, const QString& protein, const QString& carbs, const QString& fat);
inline const QString kInvalidCalories = QStringLiteral("Calorie non valide: inserisci un numero intero o decimale.");

// "Errore <code>: <detail>" for the HTTP client's error (its message without a detail; the
// code empty without a response), else the error's own text.
QString failureText(const std::exception_ptr& error);

// "dieta_<name>_<yyyy-MM-dd>.pdf", every character of the name but A-Z, a-z, 0-9, "_" and "-"
// an underscore.
QString pdfFileName(const QString& clientName, const QDate& day);

} // namespace nutritionistdiet
