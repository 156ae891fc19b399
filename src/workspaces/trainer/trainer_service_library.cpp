/*
 * Keeps the trainer's library on the server: workouts, splits, exercises, courses and their
 * lessons. A call passes its fields through objectBody, awaits the request and checks the answer
 * with asMap or asListOfMaps. Updates, deletions and assignments discard the answer, so a caller
 * who needs the new state must read it again. Nothing is cached in these methods, and errors from
 * the client pass straight through to the caller.
 */
#include "workspaces/trainer/trainer_service.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"
#include "core/net/upload_service.h"
#include "features/workouts/workout_endpoints.h"
#include "workspaces/trainer/trainer_endpoints.h"

using service::asListOfMaps;
using service::asMap;
using service::objectBody;

// Workouts and splits

QCoro::Task<QJsonArray> TrainerService::getWorkouts()
{
    const ApiResponse r = co_await m_api->get(kTrainerWorkouts.url());
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> TrainerService::createWorkout(OJson fields)
{
    // The body is checked before the request is made, so fields that objectBody refuses never
    // reach the server. Moving is fine because the coroutine owns its copy and does not use it
    // again.
    const OJson body = objectBody(std::move(fields), "createWorkout");
    const ApiResponse r = co_await m_api->post(kTrainerWorkouts.url(), body);
    co_return asMap(r.data);
}

QCoro::Task<> TrainerService::updateWorkout(QString workoutId, OJson fields)
{
    const QString path = ApiConfig::trainerWorkout(workoutId);
    const OJson body = objectBody(std::move(fields), "updateWorkout");
    // The answer is dropped; success only means that the await did not throw.
    co_await m_api->put(path, body);
}

QCoro::Task<> TrainerService::deleteWorkout(QString workoutId)
{
    co_await m_api->del(ApiConfig::trainerWorkout(workoutId));
}

QCoro::Task<> TrainerService::assignWorkout(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "assignWorkout");
    // The path carries no id, so the fields must say what is assigned and to whom.
    co_await m_api->post(QStringLiteral("/api/trainer/assign_workout"), body);
}

QCoro::Task<QJsonArray> TrainerService::getSplits()
{
    const ApiResponse r = co_await m_api->get(kTrainerSplits.url());
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> TrainerService::createSplit(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "createSplit");
    const ApiResponse r = co_await m_api->post(kTrainerSplits.url(), body);
    co_return asMap(r.data);
}

QCoro::Task<> TrainerService::updateSplit(QString splitId, OJson fields)
{
    const QString path = ApiConfig::trainerSplit(splitId);
    const OJson body = objectBody(std::move(fields), "updateSplit");
    co_await m_api->put(path, body);
}

QCoro::Task<> TrainerService::deleteSplit(QString splitId)
{
    co_await m_api->del(ApiConfig::trainerSplit(splitId));
}

QCoro::Task<> TrainerService::assignSplit(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "assignSplit");
    co_await m_api->post(QStringLiteral("/api/trainer/assign_split"), body);
}

// Exercises

QCoro::Task<QJsonArray> TrainerService::getExercises()
{
    // The trainer's own exercise path, distinct from the kExercises catalogue that
    // getCourseExercises reads and createExercise posts to.
    const ApiResponse r = co_await m_api->get(kTrainerExercises.url());
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonArray> TrainerService::getCourseExercises()
{
    const ApiResponse r = co_await m_api->get(kExercises.url());
    // Checks the whole catalogue first: one element that is not an object fails the read even if
    // it would have been filtered out.
    const QJsonArray catalogue = asListOfMaps(r.data);
    QJsonArray courses;
    for (const QJsonValue& entry : catalogue) {
        const QJsonValue type = entry.toObject().value(QStringLiteral("type"));
        // The match is exact and case-sensitive. Of entries typed "Course", "course" and 3, only
        // the first is kept; an entry without a type is skipped too. If none match, the result is
        // an empty array, not an error.
        if (type.isString() && type.toString() == QLatin1String("Course"))
            courses.append(entry);
    }
    co_return courses;
}

QCoro::Task<QJsonObject> TrainerService::createExercise(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "createExercise");
    // Posts to the shared catalogue path, not to kTrainerExercises, so code that refreshes lists
    // after a creation has two different reads to think of.
    const ApiResponse r = co_await m_api->post(kExercises.url(), body);
    co_return asMap(r.data);
}

QCoro::Task<> TrainerService::updateExercise(QString exerciseId, OJson fields)
{
    const QString path = ApiConfig::exercise(exerciseId);
    const OJson body = objectBody(std::move(fields), "updateExercise");
    co_await m_api->put(path, body);
}

QCoro::Task<> TrainerService::deleteExercise(QString exerciseId)
{
    co_await m_api->del(ApiConfig::exercise(exerciseId));
}

// Picks the MIME type from the extension, with "mp4" as the fallback for a name that has none. The
// extension itself is returned unchanged even when it is not listed: "m4v" gives {"m4v",
// "video/mp4"}.
TrainerService::VideoType TrainerService::videoTypeOf(const QString& fileName)
{
    const QString ext = service::extensionOf(fileName, QStringLiteral("mp4"));
    if (ext == QLatin1String("mov"))
        return {ext, QStringLiteral("video/quicktime")};
    if (ext == QLatin1String("webm"))
        return {ext, QStringLiteral("video/webm")};
    if (ext == QLatin1String("avi"))
        return {ext, QStringLiteral("video/x-msvideo")};
    if (ext == QLatin1String("mkv"))
        return {ext, QStringLiteral("video/x-matroska")};
    return {ext, QStringLiteral("video/mp4")};
}

// Works in two awaited steps: the bytes go to storage, then a POST links the stored object to the
// exercise. Unlike the other methods it uses m_api again after a suspension, so the service must
// stay alive until the task has finished.
QCoro::Task<QJsonObject> TrainerService::uploadExerciseVideo(QString exerciseId, QByteArray bytes,
                                                             QString fileName)
{
    // Build the path first: a bad id must fail before the file is stored.
    const QString path = ApiConfig::exerciseVideoComplete(exerciseId);
    const VideoType type = videoTypeOf(fileName);
    UploadService uploads(m_api);
    // If storing throws, the POST below is never sent and the exercise is not linked to anything.
    const DirectUploadResult stored = co_await uploads.uploadToStorage(
        bytes, type.mimeType, type.ext, QStringLiteral("exercise_video"));
    // The path comes from the storage answer, not from fileName, which only served to choose the
    // type.
    const OJson body = OJson::object({{QStringLiteral("object_path"), stored.objectPath}});
    const ApiResponse r = co_await m_api->post(path, body);
    co_return asMap(r.data);
}

// Group courses and lessons

QCoro::Task<QJsonArray> TrainerService::getCourses()
{
    const ApiResponse r = co_await m_api->get(kTrainerCourses.url());
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> TrainerService::createCourse(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "createCourse");
    const ApiResponse r = co_await m_api->post(kTrainerCourses.url(), body);
    co_return asMap(r.data);
}

QCoro::Task<> TrainerService::updateCourse(QString courseId, OJson fields)
{
    const QString path = ApiConfig::trainerCourse(courseId);
    const OJson body = objectBody(std::move(fields), "updateCourse");
    co_await m_api->put(path, body);
}

QCoro::Task<> TrainerService::deleteCourse(QString courseId)
{
    co_await m_api->del(ApiConfig::trainerCourse(courseId));
}

QCoro::Task<QJsonArray> TrainerService::getCourseLessons(QString courseId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::trainerCourseLessons(courseId));
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> TrainerService::scheduleLesson(QString courseId, OJson fields)
{
    const QString path = ApiConfig::trainerCourseSchedule(courseId);
    // The course is named by the path; the fields hold only the details of the lesson.
    const OJson body = objectBody(std::move(fields), "scheduleLesson");
    const ApiResponse r = co_await m_api->post(path, body);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> TrainerService::completeLesson(qint64 lessonId, OJson fields)
{
    // Lessons are addressed by a number of their own, so neither completing nor deleting one needs
    // the course id.
    const QString path = ApiConfig::trainerLessonComplete(lessonId);
    const OJson body = objectBody(std::move(fields), "completeLesson");
    const ApiResponse r = co_await m_api->post(path, body);
    co_return asMap(r.data);
}

QCoro::Task<> TrainerService::deleteLesson(qint64 lessonId)
{
    co_await m_api->del(ApiConfig::trainerLessonDelete(lessonId));
}
