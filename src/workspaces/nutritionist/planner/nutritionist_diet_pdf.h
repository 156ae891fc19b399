#pragma once

#include "workspaces/nutritionist/planner/nutritionist_planner_records.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>

// The client's week as seven A4 pages, one a weekday: banner with the day's totals, a table per
// meal slot of the day's layout, the footer with the time it was made. A day too long for its
// page is set smaller; what still does not fit is counted in a line at its foot.
namespace nutritionistpdf {

struct DietPdfInput {
    QString clientName;
    std::function<int(int day)> mealsForDay;
    PlannerWeekPlan week;
    QDateTime madeAt; // local time of the footer
};
QByteArray buildDietPdf(const DietPdfInput& input);

// "Generato il 2025-03-14 09:05:07 — Corvanta".
QString footerText(const QDateTime& localTime);
// "… kcal · P … · C … · F …", each rounded half away from zero.
QString bannerTotals(const PlannerDayPlan& day);

} // namespace nutritionistpdf
