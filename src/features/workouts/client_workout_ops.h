#pragma once

#include "core/utils/ordered_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class ApiClient;

// Client operations: own workouts, weekly split and schedule, meal plan, diary, food search,
// meal scanning and self-assigned diet targets. Calorie and macro amounts are whole numbers.
class ClientWorkoutOps {
public:
    explicit ClientWorkoutOps(std::shared_ptr<ApiClient> api)
        : m_api(std::move(api))
    {
    }

    // Workouts, splits and schedule
    QCoro::Task<QJsonObject> getClientWorkouts();
    QCoro::Task<QJsonObject> createWorkout(QString title, QString duration, QString difficulty,
                                           OJson exercises);
    QCoro::Task<QJsonObject> updateClientWorkout(QString workoutId, OJson fields);
    QCoro::Task<> deleteClientWorkout(QString workoutId);
    QCoro::Task<> activateWorkout(QString workoutId);
    QCoro::Task<QJsonObject> createPlanChangeRequest(QString message, QString workoutId);
    // schedule: day keys "0".."6" to the day's workout, days without one left out.
    QCoro::Task<> createSplit(QString name, OJson schedule);
    QCoro::Task<> updateSplit(QString splitId, QString name, OJson schedule);
    QCoro::Task<> deleteSplit(QString splitId);
    QCoro::Task<QJsonArray> getExerciseLibrary();
    QCoro::Task<QJsonObject> completeCoopWorkout(OJson completion);
    // The next seven days.
    QCoro::Task<QJsonArray> getUpcomingSchedule();

    // Weekly meal plan, diary and food
    QCoro::Task<QJsonObject> getWeeklyMealPlan();
    QCoro::Task<QJsonObject> addMealToPlan(int calories, int carbs, int dayOfWeek, int fat,
                                           QString mealName, QString mealType, int protein,
                                           std::optional<QString> description = {});
    QCoro::Task<QJsonObject> deleteMealFromPlan(qint64 plannedMealId);
    QCoro::Task<QJsonObject> logMeal(OJson meal);
    QCoro::Task<QJsonObject> deleteDietLog(qint64 logId);
    QCoro::Task<QJsonObject> getDietLogForDate(QString dayKey);
    QCoro::Task<QJsonArray> searchFoods(QString text, int limit);
    QCoro::Task<QJsonArray> getRecentMeals();
    QCoro::Task<QJsonObject> scanMeal(QByteArray photoBytes);
    QCoro::Task<QJsonObject> lookupBarcode(QString barcode);
    QCoro::Task<QJsonObject> selfAssignDiet(int calories, int carbs, int fat, int protein);
    QCoro::Task<> debugResetDietAndOnboarding();

protected:
    std::shared_ptr<ApiClient> m_api;
};
