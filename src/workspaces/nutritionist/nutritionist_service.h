#pragma once

#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ApiClient;

// The REST facade of the nutritionist's role. Stateless besides the shared API client; every
// operation sends one request and lets the client's ApiError through unchanged. Maps are JSON
// objects, lists of maps JSON arrays of objects; a body of another shape throws
// service::ShapeError. Weights in kg, days "YYYY-MM-DD", times "HH:MM".
class NutritionistService {
public:
    explicit NutritionistService(std::shared_ptr<ApiClient> api);

    // The nutritionist and his agenda
    QCoro::Task<QJsonObject> getNutritionistData();
    QCoro::Task<QJsonArray> getAppointments();
    // sessionType: "consultation", "follow_up", "diet_review" or "meal_planning"; notes are sent
    // only when given.
    QCoro::Task<QJsonObject> bookAppointment(QString clientId, QString date, QString startTime,
                                             int duration, QString sessionType,
                                             std::optional<QString> notes = std::nullopt);
    QCoro::Task<QJsonObject> getSessionRate();
    // No rate sends "session_rate": null.
    QCoro::Task<QJsonObject> setSessionRate(std::optional<double> rate);
    QCoro::Task<QJsonArray> getAvailability();
    // Each slot map must hold day_of_week (0 Monday to 6 Sunday), start_time and end_time.
    QCoro::Task<QJsonObject> setAvailability(QJsonArray availabilitySlots);
    // The specialties go as one text, joined by ", ".
    QCoro::Task<QJsonObject> updateProfile(QString bio, QStringList specialties);

    // One client
    QCoro::Task<QJsonObject> getClientDetail(QString clientId);
    // period: "week", "month" or "year".
    QCoro::Task<QJsonObject> getClientWeightHistory(QString clientId, QString period);
    QCoro::Task<QJsonObject> getClientDietConsistency(QString clientId, QString period);
    QCoro::Task<QJsonObject> setWeightGoal(QString clientId, double goal);
    // The optional measures are sent only when given.
    QCoro::Task<QJsonObject> addBodyComposition(QString clientId, double weight,
                                                std::optional<double> bodyFatPct = std::nullopt,
                                                std::optional<double> fatMass = std::nullopt,
                                                std::optional<double> leanMass = std::nullopt);
    QCoro::Task<QJsonObject> updateHealthData(OJson fields);

    // Diet and weekly meal plan
    // Sets the fixed hydration (2500) and consistency (80) targets with the given ones.
    QCoro::Task<QJsonObject> assignDiet(QString clientId, int calories, int protein, int carbs,
                                        int fat);
    QCoro::Task<QJsonObject> getClientWeeklyMealPlan(QString clientId);
    // One weekday (0 to 6) per request; meals is an OJson array of meal maps, an empty one
    // clears the day.
    QCoro::Task<QJsonObject> setClientWeeklyMealPlan(QString clientId, int weekday, OJson meals);

    // Private notes (on the notes endpoint shared with trainers)
    QCoro::Task<QJsonArray> getNotes();
    // Without an id the note is created, with one it is replaced; returns the saved note.
    QCoro::Task<QJsonObject> saveNote(QString title, QString content,
                                      std::optional<QString> noteId = std::nullopt);
    QCoro::Task<> deleteNote(QString noteId);

private:
    std::shared_ptr<ApiClient> m_api;
};
