#pragma once

#include "core/models/trainer_models.h"
#include "core/utils/ordered_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ApiClient;

// The REST facade of the personal trainer's role. Stateless besides the shared API client;
// every operation sends one request (the exercise video also goes through the upload service)
// and lets the client's ApiError through unchanged. Maps are JSON objects, lists of maps are
// JSON arrays whose every element is an object; a body of another shape throws
// service::ShapeError. Bodies the caller builds ("fields") must be OJson objects.
class TrainerService {
public:
    explicit TrainerService(std::shared_ptr<ApiClient> api);

    // The trainer, his profile and his plans
    QCoro::Task<TrainerProfile> getTrainerData();
    QCoro::Task<QJsonObject> getWeeklyOverview();
    QCoro::Task<> saveBio(QString bio);
    QCoro::Task<> saveSpecialties(QStringList specialties);
    QCoro::Task<> setSessionRate(double rate);
    // Each slot map must hold day_of_week, start_time and end_time; only those are sent.
    QCoro::Task<> saveAvailability(QJsonArray availabilitySlots);
    // The stored week (slot maps) and rate, read on the paths they are saved on.
    QCoro::Task<QJsonArray> getAvailability();
    // Nothing when no rate is stored.
    QCoro::Task<std::optional<double>> getSessionRate();
    QCoro::Task<QJsonObject> getMyCommissions(QString period);
    QCoro::Task<QJsonArray> getDirectHireClients();
    QCoro::Task<QJsonArray> getMyOfferings();
    QCoro::Task<QJsonArray> getTrainerPublicOfferings(QString trainerId);
    // interval: "monthly", "trimester", "quadrimester" or "yearly".
    QCoro::Task<QJsonObject> createOffering(QString title, QString description, double price,
                                            QString interval);
    QCoro::Task<QJsonObject> updateOffering(QString offeringId, OJson fields);
    QCoro::Task<> deleteOffering(QString offeringId);

    // Agenda and requests
    QCoro::Task<QJsonArray> getPendingAppointments();
    QCoro::Task<QJsonObject> acceptAppointment(QString appointmentId);
    // Without a reason the POST has no body. The answer's "refunded" tells whether the client
    // got his money back.
    QCoro::Task<QJsonObject> declineAppointment(QString appointmentId,
                                                std::optional<QString> reason = std::nullopt);
    QCoro::Task<> completeScheduleEntry(OJson entry);
    QCoro::Task<QJsonArray> listPlanChangeRequests();
    // decision: "approved" or "rejected".
    QCoro::Task<QJsonObject> respondToPlanChangeRequest(qint64 requestId, QString decision);

    // The trainer's view of one client
    QCoro::Task<QJsonObject> getClientWeekStreak(QString clientId);
    QCoro::Task<QJsonObject> getClientWeightHistory(QString clientId,
                                                    QString period = QStringLiteral("month"));
    QCoro::Task<QJsonObject> getClientDietConsistency(QString clientId,
                                                      QString period = QStringLiteral("month"));
    QCoro::Task<QJsonObject> getClientStrengthProgress(QString clientId);
    // The latest 30 logged workouts, elements as they come.
    QCoro::Task<QJsonArray> getClientWorkoutLog(QString clientId);
    QCoro::Task<QJsonArray> getClientNotes(QString clientId);
    QCoro::Task<QJsonObject> saveClientNote(QString clientId, QString text);
    QCoro::Task<> deleteNote(QString noteId);
    // Nothing when no split is assigned (an empty or null body).
    QCoro::Task<std::optional<QJsonObject>> getClientAssignedSplit(QString clientId);

    // Workouts and splits
    QCoro::Task<QJsonArray> getWorkouts();
    QCoro::Task<QJsonObject> createWorkout(OJson fields);
    QCoro::Task<> updateWorkout(QString workoutId, OJson fields);
    QCoro::Task<> deleteWorkout(QString workoutId);
    QCoro::Task<> assignWorkout(OJson fields);
    QCoro::Task<QJsonArray> getSplits();
    QCoro::Task<QJsonObject> createSplit(OJson fields);
    QCoro::Task<> updateSplit(QString splitId, OJson fields);
    QCoro::Task<> deleteSplit(QString splitId);
    QCoro::Task<> assignSplit(OJson fields);

    // Exercises
    QCoro::Task<QJsonArray> getExercises();
    // The catalogue entries whose "type" is exactly "Course", in order.
    QCoro::Task<QJsonArray> getCourseExercises();
    QCoro::Task<QJsonObject> createExercise(OJson fields);
    QCoro::Task<> updateExercise(QString exerciseId, OJson fields);
    QCoro::Task<> deleteExercise(QString exerciseId);
    // Stores the video, then links it to the exercise; returns the completion answer.
    QCoro::Task<QJsonObject> uploadExerciseVideo(QString exerciseId, QByteArray bytes,
                                                 QString fileName);
    // The extension and MIME type a video file name is stored under.
    struct VideoType {
        QString ext;
        QString mimeType;
    };
    static VideoType videoTypeOf(const QString& fileName);

    // Group courses and lessons
    QCoro::Task<QJsonArray> getCourses();
    QCoro::Task<QJsonObject> createCourse(OJson fields);
    QCoro::Task<> updateCourse(QString courseId, OJson fields);
    QCoro::Task<> deleteCourse(QString courseId);
    QCoro::Task<QJsonArray> getCourseLessons(QString courseId);
    QCoro::Task<QJsonObject> scheduleLesson(QString courseId, OJson fields);
    QCoro::Task<QJsonObject> completeLesson(qint64 lessonId, OJson fields);
    QCoro::Task<> deleteLesson(qint64 lessonId);

private:
    std::shared_ptr<ApiClient> m_api;
};
