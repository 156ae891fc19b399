/*
 * Recomputes an owner's subscription figures from the members' records. Active subscriptions are
 * first counted by plan name, then each plan gets its count and a monthly price, and these two
 * feed the revenue rows and the totals. The plan name is the one link between records, plans and
 * revenue rows, so it must be spelled alike in them. The plans must be handled before owner_data,
 * whose rows need the monthly prices.
 */
#include "support/demo_owner_figures.h"

#include <QHash>
#include <QJsonArray>
#include <QtMath>
#include <algorithm>

namespace standin {

namespace {

// Rounds to whole cents, so 66.666 becomes 66.67. qRound gives an int, which limits amounts to
// about 21 million euros.
double ownerFiguresCents(double euros)
{
    return qRound(euros * 100) / 100.0;
}

// What a month of the plan costs: its term's price over its months.
double ownerFiguresMonthly(const QJsonObject& plan)
{
    const double term = plan.contains(QLatin1String("annual_price"))
                            ? plan.value(QLatin1String("annual_price")).toDouble()
                        : plan.contains(QLatin1String("term_price"))
                            ? plan.value(QLatin1String("term_price")).toDouble()
                            : plan.value(QLatin1String("price")).toDouble();
    // The term price is divided by the plan's months: 480 over 12 is 40 a month. Missing months
    // count as 1, and the lower bound keeps a 0 from dividing.
    return term / std::max(1, plan.value(QLatin1String("duration_months")).toInt(1));
}

} // namespace

QJsonObject demoOwnerFigures(QJsonObject bundle, const QList<QJsonObject>& memberRecords)
{
    QHash<QString, int> activeOn;
    int active = 0;
    for (const QJsonObject& member : memberRecords) {
        const QJsonObject sub = member.value(QLatin1String("subscription")).toObject();
        if (sub.value(QLatin1String("status")).toString() != QLatin1String("active"))
            continue;
        // Counts a member even when his plan is not among the bundle's plans, so active_members
        // can exceed the sum over the plans.
        ++active;
        ++activeOn[sub.value(QLatin1String("plan")).toString()];
    }
    QJsonArray plans = bundle.value(QLatin1String("plans")).toArray();
    QHash<QString, double> monthlyOf;
    for (qsizetype i = 0; i < plans.size(); ++i) {
        QJsonObject plan = plans.at(i).toObject();
        const QString name = plan.value(QLatin1String("name")).toString();
        plan.insert(QStringLiteral("active_subscriptions"), activeOn.value(name));
        monthlyOf.insert(name, ownerFiguresMonthly(plan));
        plans.replace(i, plan);
    }
    bundle.insert(QStringLiteral("plans"), plans);

    QJsonObject owner = bundle.value(QLatin1String("owner_data")).toObject();
    QJsonArray byPlan = owner.value(QLatin1String("revenue_by_plan")).toArray();
    double takings = 0;
    for (qsizetype i = 0; i < byPlan.size(); ++i) {
        QJsonObject row = byPlan.at(i).toObject();
        const QString name = row.value(QLatin1String("name")).toString();
        // A row whose plan is unknown keeps its old figures and adds nothing to the takings.
        if (!monthlyOf.contains(name))
            continue;
        const int count = activeOn.value(name);
        // Rounded for each row before adding, so the total equals the sum of the rows shown. A
        // plan of 100 for 3 months with 2 members gives 66.67.
        const double revenue = ownerFiguresCents(count * monthlyOf.value(name));
        row.insert(QStringLiteral("count"), count);
        row.insert(QStringLiteral("revenue"), revenue);
        takings += revenue;
        byPlan.replace(i, row);
    }
    takings = ownerFiguresCents(takings);
    owner.insert(QStringLiteral("revenue_by_plan"), byPlan);
    owner.insert(QStringLiteral("active_members"), active);
    // The card takings stay as they were (up to the whole); the rest was taken at the desk.
    const double stripe =
        std::min(owner.value(QLatin1String("subscription_revenue_stripe")).toDouble(), takings);
    owner.insert(QStringLiteral("subscription_revenue"), takings);
    owner.insert(QStringLiteral("subscription_revenue_stripe"), stripe);
    owner.insert(QStringLiteral("subscription_revenue_cash_estimated"),
                 ownerFiguresCents(takings - stripe));
    double sessions = 0;
    for (const char* key :
         {"appointment_revenue_online", "appointment_revenue_cash",
          "nutrition_appointment_revenue_online", "nutrition_appointment_revenue_cash"})
        sessions += owner.value(QLatin1String(key)).toDouble();
    owner.insert(QStringLiteral("monthly_revenue"), ownerFiguresCents(takings + sessions));
    bundle.insert(QStringLiteral("owner_data"), owner);

    QJsonObject stats = bundle.value(QLatin1String("stats")).toObject();
    // Counts the records whatever their subscription status, unlike active_members.
    stats.insert(QStringLiteral("total_members"), int(memberRecords.size()));
    bundle.insert(QStringLiteral("stats"), stats);
    return bundle;
}

} // namespace standin
