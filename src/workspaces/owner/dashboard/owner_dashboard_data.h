#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

// A bundle value of the wrong kind (a text for a number, a list item that is not a map).
class OwnerDashboardParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every figure and list of the owner's dashboard, taken from one dashboard bundle.
struct OwnerDashboardData {
    // owner_data
    double monthlyRevenue = 0.0;
    double subscriptionRevenue = 0.0;
    double subscriptionRevenueStripe = 0.0;
    double subscriptionRevenueCashEstimated = 0.0;
    QString revenueSource = QStringLiteral("local");
    double appointmentRevenueOnline = 0.0;
    double appointmentRevenueCash = 0.0;
    double nutritionAppointmentRevenueOnline = 0.0;
    double nutritionAppointmentRevenueCash = 0.0;
    int appointmentCount = 0;
    int nutritionAppointmentCount = 0;
    int activeMembers = 0;
    int staffActive = 0;
    QList<QVariantMap> revenueByPlan;

    // Top-level lists.
    QList<QVariantMap> revenueHistory;
    QList<QVariantMap> plans;
    QList<QVariantMap> offers;
    QList<QVariantMap> templates;
    QList<QVariantMap> messageLog;
    QList<QVariantMap> activityFeed;
    QList<QVariantMap> trainers;
    QList<QVariantMap> pendingTrainers;
    QList<QVariantMap> commissions;

    // Sum of the plans' active_subscriptions, whatever owner_data says.
    int activeSubscriptions = 0;

    // onboarding
    QList<QVariantMap> steps;
    int stepsCompleted = 0;
    int stepsTotal = 0;

    // settings
    QString gymName = QStringLiteral("La Mia Palestra");
    std::optional<int> defaultIvaRate;
    bool pricesIncludeIva = true;

    // Every step's key ("" when missing) and the keys of the steps done, in list order.
    QStringList stepIds() const;
    QStringList doneStepIds() const;
};

// The bundle as a fresh value; throws OwnerDashboardParseError at the first value of a wrong
// kind, so a caller commits a whole bundle or nothing of it.
OwnerDashboardData parseOwnerDashboardBundle(const QJsonObject& bundle);

// The dashboard's state across loads: the last good bundle, the loading flag and whether the
// first load failed (then nothing shown is the gym's own: the page offers "Riprova").
class OwnerDashboardState {
public:
    // Parses and commits whole; false (values untouched) on a bad bundle.
    bool commitBundle(const QJsonObject& bundle);
    // A read that failed: the loading flag clears, the last good values stay.
    void markFailed();

    bool isLoading() const { return m_loading; }
    bool hasData() const { return m_hasData; }
    // No good bundle yet and the last attempt failed.
    bool firstLoadFailed() const { return !m_hasData && m_failed; }
    // Back to loading (a retry of a failed first load).
    void markLoading() { m_loading = true; }
    int commits() const { return m_commits; }
    const OwnerDashboardData& data() const { return m_data; }
    // A professional the backend approved or rejected leaves the pending list now, and stays
    // out of it when a later bundle still lists him (read before the answer was written).
    void dropPendingTrainer(const QString& id);

private:
    void dropAnsweredTrainers();

    OwnerDashboardData m_data;
    QSet<QString> m_answeredTrainers;
    bool m_loading = true;
    bool m_hasData = false;
    bool m_failed = false;
    int m_commits = 0;
};
