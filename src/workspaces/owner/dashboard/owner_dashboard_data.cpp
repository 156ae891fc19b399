/*
 * Turns one dashboard bundle of JSON into an OwnerDashboardData and keeps the last good one across
 * loads. The small readers share one rule: a missing or null value gives a default, while a
 * present value of another kind throws OwnerDashboardParseError with the key in its text.
 * parseOwnerDashboardBundle builds a separate value from them, and
 * OwnerDashboardState::commitBundle replaces the stored data once that value is complete. After
 * each commit the state filters out the pending trainers that were already answered, since a
 * bundle may still list them.
 */
#include "workspaces/owner/dashboard/owner_dashboard_data.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace {

[[noreturn]] void dashboardWrongKind(const QString& where)
{
    throw OwnerDashboardParseError(QStringLiteral("dashboard bundle: %1 has the wrong kind")
                                       .arg(where)
                                       .toStdString());
}

// A missing section comes back as an empty object, so the readers that are then given it fall to
// their own defaults.
QJsonObject dashboardObject(const QJsonObject& parent, const QString& key)
{
    const QJsonValue v = parent.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isObject())
        dashboardWrongKind(key);
    return v.toObject();
}

double dashboardAmount(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return 0.0;
    // A non-finite number counts as the wrong kind too, so sums and formatting further on never
    // meet NaN or infinity.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        dashboardWrongKind(key);
    return v.toDouble();
}

// Cut toward zero; clamped into int.
int dashboardWholeOf(double d)
{
    // Converting a double outside int's range is undefined in C++, hence the limits are tested
    // before the cast: 3.9 gives 3, -3.9 gives -3 and 3e9 gives 2147483647. NaN would pass both
    // tests, so the caller has to reject it first.
    const double t = std::trunc(d);
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}

// Keeps "not given" apart from 0, which dashboardCount merges for callers that need no such
// difference.
std::optional<int> dashboardOptionalCount(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        dashboardWrongKind(key);
    return dashboardWholeOf(v.toDouble());
}

int dashboardCount(const QJsonObject& o, const QString& key)
{
    return dashboardOptionalCount(o, key).value_or(0);
}

// The fallback stands in for a missing or null text alone; an empty string in the bundle is
// returned as it is.
QString dashboardText(const QJsonObject& o, const QString& key, const QString& fallback)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isString())
        dashboardWrongKind(key);
    return v.toString();
}

bool dashboardFlag(const QJsonObject& o, const QString& key, bool fallback)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isBool())
        dashboardWrongKind(key);
    return v.toBool();
}

QList<QVariantMap> dashboardMaps(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        dashboardWrongKind(key);
    QList<QVariantMap> out;
    const QJsonArray items = v.toArray();
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // One bad item fails the whole list, and its position goes into the error, as in
        // "plans[2]". The fields inside an item are not checked here.
        if (!items[i].isObject())
            dashboardWrongKind(QStringLiteral("%1[%2]").arg(key).arg(i));
        out << items[i].toObject().toVariantMap();
    }
    return out;
}

} // namespace

QStringList OwnerDashboardData::stepIds() const
{
    QStringList ids;
    for (const QVariantMap& s : steps)
        ids << s.value(QStringLiteral("key")).toString();
    return ids;
}

QStringList OwnerDashboardData::doneStepIds() const
{
    QStringList ids;
    for (const QVariantMap& s : steps) {
        const QVariant done = s.value(QStringLiteral("done"));
        // The type is tested before the value because QVariant would also convert a number or a
        // text to true. A step whose done is 1 or "true" therefore doesn't count.
        if (done.typeId() == QMetaType::Bool && done.toBool())
            ids << s.value(QStringLiteral("key")).toString();
    }
    return ids;
}

OwnerDashboardData parseOwnerDashboardBundle(const QJsonObject& bundle)
{
    OwnerDashboardData d;
    const QJsonObject owner = dashboardObject(bundle, QStringLiteral("owner_data"));
    const QJsonObject settings = dashboardObject(bundle, QStringLiteral("settings"));
    const QJsonObject onboarding = dashboardObject(bundle, QStringLiteral("onboarding"));

    d.monthlyRevenue = dashboardAmount(owner, QStringLiteral("monthly_revenue"));
    d.subscriptionRevenue = dashboardAmount(owner, QStringLiteral("subscription_revenue"));
    d.subscriptionRevenueStripe = dashboardAmount(owner, QStringLiteral("subscription_revenue_stripe"));
    d.subscriptionRevenueCashEstimated =
        dashboardAmount(owner, QStringLiteral("subscription_revenue_cash_estimated"));
    d.revenueSource = dashboardText(owner, QStringLiteral("revenue_source"), QStringLiteral("local"));
    d.appointmentRevenueOnline = dashboardAmount(owner, QStringLiteral("appointment_revenue_online"));
    d.appointmentRevenueCash = dashboardAmount(owner, QStringLiteral("appointment_revenue_cash"));
    d.nutritionAppointmentRevenueOnline =
        dashboardAmount(owner, QStringLiteral("nutrition_appointment_revenue_online"));
    d.nutritionAppointmentRevenueCash =
        dashboardAmount(owner, QStringLiteral("nutrition_appointment_revenue_cash"));
    d.appointmentCount = dashboardCount(owner, QStringLiteral("appointment_count"));
    d.nutritionAppointmentCount = dashboardCount(owner, QStringLiteral("nutrition_appointment_count"));
    d.activeMembers = dashboardCount(owner, QStringLiteral("active_members"));
    d.staffActive = dashboardCount(owner, QStringLiteral("staff_active"));
    d.revenueByPlan = dashboardMaps(owner, QStringLiteral("revenue_by_plan"));

    d.revenueHistory = dashboardMaps(bundle, QStringLiteral("revenue_history"));
    d.plans = dashboardMaps(bundle, QStringLiteral("plans"));
    d.offers = dashboardMaps(bundle, QStringLiteral("offers"));
    d.templates = dashboardMaps(bundle, QStringLiteral("templates"));
    d.messageLog = dashboardMaps(bundle, QStringLiteral("message_log"));
    d.activityFeed = dashboardMaps(bundle, QStringLiteral("activity_feed"));
    d.trainers = dashboardMaps(bundle, QStringLiteral("trainers"));
    d.pendingTrainers = dashboardMaps(bundle, QStringLiteral("pending_trainers"));
    d.commissions = dashboardMaps(bundle, QStringLiteral("commissions"));

    // The list is read a second time as raw JSON so that dashboardCount can check each figure.
    // dashboardMaps above has already thrown if plans was not an array of objects, so toArray and
    // toObject hide no bad value here.
    const QJsonArray plans = bundle.value(QStringLiteral("plans")).toArray();
    // Summed in 64 bits because a few counts near int's limit would overflow an int. The clamp
    // then brings the total back into 0 to int's maximum, so a negative sum becomes 0.
    qint64 active = 0;
    for (const QJsonValue& p : plans)
        active += dashboardCount(p.toObject(), QStringLiteral("active_subscriptions"));
    d.activeSubscriptions = int(std::clamp<qint64>(active, 0, std::numeric_limits<int>::max()));

    d.steps = dashboardMaps(onboarding, QStringLiteral("steps"));
    d.stepsCompleted = dashboardCount(onboarding, QStringLiteral("completed"));
    d.stepsTotal = dashboardCount(onboarding, QStringLiteral("total"));

    d.gymName = dashboardText(settings, QStringLiteral("gym_name"), QStringLiteral("La Mia Palestra"));
    // Stays empty when the rate or its enclosing object is missing, so a reader can tell an unset
    // rate from a rate of 0.
    d.defaultIvaRate = dashboardOptionalCount(dashboardObject(settings, QStringLiteral("tax_regime_meta")),
                                              QStringLiteral("default_iva_rate"));
    d.pricesIncludeIva = dashboardFlag(settings, QStringLiteral("prices_include_iva"), true);
    return d;
}

bool OwnerDashboardState::commitBundle(const QJsonObject& bundle)
{
    // Cleared before parsing so that a bad bundle ends the loading state as well.
    m_loading = false;
    try {
        // Parsed into a local first: if this throws, m_data still holds the previous bundle
        // untouched.
        OwnerDashboardData fresh = parseOwnerDashboardBundle(bundle);
        m_data = std::move(fresh);
    } catch (const OwnerDashboardParseError&) {
        m_failed = true;
        return false;
    }
    // The fresh bundle replaced the filtered list, so the answered ids have to be taken out again.
    dropAnsweredTrainers();
    m_hasData = true;
    m_failed = false;
    ++m_commits;
    return true;
}

void OwnerDashboardState::dropPendingTrainer(const QString& id)
{
    // An entry without an id reads as "", so remembering an empty id would remove every such entry
    // from the list.
    if (id.isEmpty())
        return;
    // The id is kept, not just used once, because each later commit filters by this set.
    m_answeredTrainers.insert(id);
    dropAnsweredTrainers();
}

void OwnerDashboardState::dropAnsweredTrainers()
{
    m_data.pendingTrainers.removeIf([this](const QVariantMap& t) {
        return m_answeredTrainers.contains(t.value(QStringLiteral("id")).toString());
    });
}

// Leaves m_hasData and the stored values alone, so firstLoadFailed becomes true only if no bundle
// was committed before.
void OwnerDashboardState::markFailed()
{
    m_loading = false;
    m_failed = true;
}
