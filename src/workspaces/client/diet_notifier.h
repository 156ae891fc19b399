#pragma once

#include "core/models/diet_progress.h"
#include "core/platform/provider_container.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class ClientWorkoutOps;

// The day's nutrition for the diet screens: follows the client data, and logs or removes a
// meal with the totals changed at once and put back when the backend refuses the change.
class DietNotifier : public Notifier {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeLimit{15000};

    explicit DietNotifier(ProviderContainer& container);

    const AsyncValue<DietProgress>& state() const { return m_state; }
    // An optimistic change is showing.
    bool hasChangeInFlight() const { return m_inFlight > 0; }

    // The new diary entry's log id, or nothing (no data yet, refused, or the outcome unknown).
    QCoro::Task<std::optional<qint64>> logMeal(int calories, int carbs, int fat, QString mealType,
                                               QString name, int protein,
                                               std::optional<QString> source = {});
    QCoro::Task<bool> removeMeal(int calories, int carbs, int fat, qint64 logId, int protein);

    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

private:
    void onClientData(const AsyncValue<struct ClientProfile>& value);
    void setState(AsyncValue<DietProgress> state);
    void rereadDay();
    QString keyFor(const QString& fingerprint);

    ProviderContainer& m_container;
    std::shared_ptr<ClientWorkoutOps> m_service;
    AsyncValue<DietProgress> m_state;
    int m_inFlight = 0;
    bool m_awaitingReread = false;
    std::chrono::milliseconds m_timeLimit = kTimeLimit;
    // Meals whose log timed out: a retry of the same meal sends the same key, so the backend
    // can tell it from a second meal.
    QHash<QString, QString> m_unsettledKeys;
};

// One DietNotifier for the life of the container; it follows clientDataProvider.
extern const NotifierProvider<DietNotifier> dietNotifierProvider;
