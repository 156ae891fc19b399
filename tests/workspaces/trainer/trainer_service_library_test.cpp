/*
 * Tests the trainer service's calls for workouts, splits, exercises, courses and lessons against a
 * stubbed backend. Most calls are rows in a table: a name, the call, the request it should send,
 * the reply it gets and the result or error expected back, and a shared runner works through them.
 * The exercise video upload has tests of its own, since one call makes three requests in a fixed
 * order: ask for a signed address, store the bytes there, then report completion. Those tests read
 * the backend's request log to check the order and what each step carries into the next.
 */
#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "support/service_table.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using servicetable::Expect;
using servicetable::kIgnored;
using servicetable::kNothing;
using standin::Reply;
using testutil::run;
using testutil::TestApp;

namespace {

using servicetable::resultOf;

using ErrorRow = servicetable::ErrorRow<TrainerService>;
using Row = servicetable::Row<TrainerService>;

// Neutral answers for calls whose reply is passed through: a row that replies with one of these
// expects the same value back, so its content has no meaning of its own.
const QJsonObject kMap{{"ok", true}, {"n", 3}};
const QJsonArray kMaps{QJsonObject{{"id", "x1"}}, QJsonObject{{"id", "x2"}}};

QJsonObject signedAnswer(TestApp& app, const QString& objectPath)
{
    const QString base = app.backend().baseUrl();
    return QJsonObject{{"upload_url", base + "/storage/put/" + objectPath},
                       {"object_path", objectPath},
                       {"public_url", base + "/storage/v1/object/public/" + objectPath},
                       {"bucket", "exercises"}};
}

} // namespace

// One row for each call, checking the request that goes out and the value that comes back.
TEST(TrainerServiceTest, WorkoutSplitExerciseAndCourseRequests)
{
    const OJson workout = OJson::object(
        {{"title", "Full body"},
         {"duration", 45},
         {"difficulty", "medium"},
         {"exercises", OJson::array({OJson::object({{"name", "Squat"}, {"sets", 4}})})}});
    // The expected body is spelled out as text, not built from the same object, so renamed or
    // dropped keys and numbers turned into strings would show. Adjacent raw literals join into one
    // string.
    const QByteArray workoutText = R"({"title":"Full body","duration":45,"difficulty":"medium",)"
                                   R"("exercises":[{"name":"Squat","sets":4}]})";
    const OJson assignWorkout =
        OJson::object({{"workout_id", "w1"}, {"client_id", "c1"}, {"start_date", "2024-05-06"}});
    // The schedule lists day "3" before day "1" on purpose: a QJsonObject keeps its keys sorted
    // and would write "1" first, while the expected text keeps the order given here.
    const OJson split = OJson::object({{"name", "PPL"},
                                       {"description", "Spinta, tirata, gambe"},
                                       {"days_per_week", 3},
                                       {"schedule", OJson::object({{"3", "w2"}, {"1", "w1"}})}});
    const QByteArray splitText = R"({"name":"PPL","description":"Spinta, tirata, gambe",)"
                                 R"("days_per_week":3,"schedule":{"3":"w2","1":"w1"}})";
    // The empty video_url has to be sent as an empty string, not left out.
    const OJson exercise = OJson::object(
        {{"name", "Burpee"}, {"muscle_group", "Full body"}, {"type", "Course"}, {"video_url", ""}});
    const QByteArray exerciseText =
        R"({"name":"Burpee","muscle_group":"Full body","type":"Course","video_url":""})";
    const OJson course =
        OJson::object({{"name", "Pilates"}, {"max_capacity", 12}, {"is_shared", true}});
    const QByteArray courseText = R"({"name":"Pilates","max_capacity":12,"is_shared":true})";
    // The lesson body does not name its course; the course id travels in the path instead.
    const OJson lesson =
        OJson::object({{"date", "2024-05-07"}, {"time", "18:30"}, {"duration", 50}});
    const OJson outcome =
        OJson::object({{"engagement_level", 4}, {"attendee_count", 9}, {"notes", "Bene"}});
    // Near misses around the exact type "Course": lower case, no type, a trailing space, another
    // type and null. Only entries 1 and 6 match, and the gap between them lets the result show
    // that order is kept.
    const QJsonArray catalogue{QJsonObject{{"id", 1}, {"type", "Course"}},
                               QJsonObject{{"id", 2}, {"type", "course"}},
                               QJsonObject{{"id", 3}},
                               QJsonObject{{"id", 4}, {"type", "Course "}},
                               QJsonObject{{"id", 5}, {"type", "Strength"}},
                               QJsonObject{{"id", 6}, {"type", "Course"}},
                               QJsonObject{{"id", 7}, {"type", QJsonValue::Null}}};
    const QJsonArray courseEntries{QJsonObject{{"id", 1}, {"type", "Course"}},
                                   QJsonObject{{"id", 6}, {"type", "Course"}}};

    // Lambdas capture their bodies by value, so each row stands alone. Rows that reply with
    // kIgnored expect kNothing: the reply has a body, but the call gives its caller no value. The
    // id "w/1" must appear as "w%2F1", because a bare slash would split it into two path segments.
    // Exercises use two routes: getExercises reads "/api/trainer/exercises", while the course
    // filter and the create, update and delete calls use "/api/exercises". Lessons are created
    // under their course, but completed and deleted by a numeric id alone.
    const std::vector<Row> rows{
        {"getWorkouts", [](TrainerService& s) { return resultOf(s.getWorkouts()); }, "GET",
         "/api/trainer/workouts", "", "", Reply::json(kMaps), kMaps},
        {"createWorkout",
         [workout](TrainerService& s) { return resultOf(s.createWorkout(workout)); }, "POST",
         "/api/trainer/workouts", "", workoutText, Reply::json(kMap), kMap},
        {"updateWorkout",
         [workout](TrainerService& s) { return resultOf(s.updateWorkout("w/1", workout)); }, "PUT",
         "/api/trainer/workouts/w%2F1", "", workoutText, Reply::json(kIgnored), kNothing},
        {"deleteWorkout", [](TrainerService& s) { return resultOf(s.deleteWorkout("w1")); },
         "DELETE", "/api/trainer/workouts/w1", "", "", Reply::json(kIgnored), kNothing},
        {"assignWorkout",
         [assignWorkout](TrainerService& s) { return resultOf(s.assignWorkout(assignWorkout)); },
         "POST", "/api/trainer/assign_workout", "",
         R"({"workout_id":"w1","client_id":"c1","start_date":"2024-05-06"})", Reply::json(kIgnored),
         kNothing},
        {"getSplits", [](TrainerService& s) { return resultOf(s.getSplits()); }, "GET",
         "/api/trainer/splits", "", "", Reply::json(kMaps), kMaps},
        {"createSplit", [split](TrainerService& s) { return resultOf(s.createSplit(split)); },
         "POST", "/api/trainer/splits", "", splitText, Reply::json(kMap), kMap},
        {"updateSplit", [split](TrainerService& s) { return resultOf(s.updateSplit("s1", split)); },
         "PUT", "/api/trainer/splits/s1", "", splitText, Reply::json(kIgnored), kNothing},
        {"deleteSplit", [](TrainerService& s) { return resultOf(s.deleteSplit("s1")); }, "DELETE",
         "/api/trainer/splits/s1", "", "", Reply::json(kIgnored), kNothing},
        {"assignSplit",
         [](TrainerService& s) {
             // This body is local to the lambda, so it is built anew each time the row's call
             // runs.
             const OJson body = OJson::object({{"split_id", "s1"}, {"client_id", "c1"}});
             return resultOf(s.assignSplit(body));
         },
         "POST", "/api/trainer/assign_split", "", R"({"split_id":"s1","client_id":"c1"})",
         Reply::json(kIgnored), kNothing},
        {"getExercises", [](TrainerService& s) { return resultOf(s.getExercises()); }, "GET",
         "/api/trainer/exercises", "", "", Reply::json(kMaps), kMaps},
        {"getCourseExercises keeps exactly \"Course\", in order",
         [](TrainerService& s) { return resultOf(s.getCourseExercises()); }, "GET",
         "/api/exercises", "", "", Reply::json(catalogue), courseEntries},
        {"createExercise",
         [exercise](TrainerService& s) { return resultOf(s.createExercise(exercise)); }, "POST",
         "/api/exercises", "", exerciseText, Reply::json(QJsonObject{{"id", "e9"}}),
         QJsonObject{{"id", "e9"}}},
        {"updateExercise",
         [exercise](TrainerService& s) { return resultOf(s.updateExercise("e9", exercise)); },
         "PUT", "/api/exercises/e9", "", exerciseText, Reply::json(kIgnored), kNothing},
        {"deleteExercise", [](TrainerService& s) { return resultOf(s.deleteExercise("e9")); },
         "DELETE", "/api/exercises/e9", "", "", Reply::json(kIgnored), kNothing},
        {"getCourses", [](TrainerService& s) { return resultOf(s.getCourses()); }, "GET",
         "/api/trainer/courses", "", "", Reply::json(kMaps), kMaps},
        {"createCourse", [course](TrainerService& s) { return resultOf(s.createCourse(course)); },
         "POST", "/api/trainer/courses", "", courseText, Reply::json(kMap), kMap},
        {"updateCourse",
         [course](TrainerService& s) { return resultOf(s.updateCourse("k1", course)); }, "PUT",
         "/api/trainer/courses/k1", "", courseText, Reply::json(kIgnored), kNothing},
        {"deleteCourse", [](TrainerService& s) { return resultOf(s.deleteCourse("k1")); }, "DELETE",
         "/api/trainer/courses/k1", "", "", Reply::json(kIgnored), kNothing},
        {"getCourseLessons", [](TrainerService& s) { return resultOf(s.getCourseLessons("k1")); },
         "GET", "/api/trainer/courses/k1/lessons", "", "", Reply::json(kMaps), kMaps},
        {"scheduleLesson",
         [lesson](TrainerService& s) { return resultOf(s.scheduleLesson("k1", lesson)); }, "POST",
         "/api/trainer/courses/k1/schedule", "",
         R"({"date":"2024-05-07","time":"18:30","duration":50})", Reply::json(kMap), kMap},
        {"completeLesson writes the id in decimal",
         [outcome](TrainerService& s) { return resultOf(s.completeLesson(907, outcome)); }, "POST",
         "/api/trainer/courses/lessons/907/complete", "",
         R"({"engagement_level":4,"attendee_count":9,"notes":"Bene"})", Reply::json(kMap), kMap},
        {"deleteLesson", [](TrainerService& s) { return resultOf(s.deleteLesson(907)); }, "DELETE",
         "/api/trainer/courses/lessons/907", "", "", Reply::json(kIgnored), kNothing},
    };
    // The provider is handed over with the rows, so the calls run on the service it supplies.
    servicetable::runRows(trainerServiceProvider, rows);
}

// Covers four kinds of failure: the server refuses, the reply has the wrong JSON shape, an id
// can't form a path, or an argument is not a map.
TEST(TrainerServiceTest, LibraryFailuresReachTheCaller)
{
    // Refusals keep both the status and the server's detail text. Shape rows get a successful
    // reply of the wrong form. One entry that is not an object fails the whole catalogue, whereas
    // an object without a type is merely filtered out. The last two rows are offered a reply that
    // would otherwise do, so their failure has to come from the empty id and from the body being
    // plain text.
    const std::vector<ErrorRow> rows{
        {"workout refused with its detail",
         [](TrainerService& s) { return resultOf(s.createWorkout(OJson::object())); },
         Reply::json(QJsonObject{{"detail", "Titolo obbligatorio"}}, 422), Expect::api, 422,
         "Titolo obbligatorio"},
        {"missing course", [](TrainerService& s) { return resultOf(s.deleteCourse("k1")); },
         Reply::json(QJsonObject{{"detail", "Not Found"}}, 404), Expect::api, 404, "Not Found"},
        {"catalogue as a map", [](TrainerService& s) { return resultOf(s.getCourseExercises()); },
         Reply::json(kMap), Expect::shape},
        {"catalogue holding a text",
         [](TrainerService& s) { return resultOf(s.getCourseExercises()); },
         Reply::json(QJsonArray{QJsonObject{{"type", "Course"}}, "Course"}), Expect::shape},
        {"lessons as a map", [](TrainerService& s) { return resultOf(s.getCourseLessons("k1")); },
         Reply::json(kMap), Expect::shape},
        {"lesson answer as a list",
         [](TrainerService& s) { return resultOf(s.completeLesson(1, OJson::object())); },
         Reply::json(kMaps), Expect::shape},
        {"empty workout id",
         [](TrainerService& s) { return resultOf(s.updateWorkout("", OJson::object())); },
         Reply::json(kMap), Expect::path},
        {"body that is no map",
         [](TrainerService& s) { return resultOf(s.createCourse(OJson("Pilates"))); },
         Reply::json(kMap), Expect::argument},
    };
    servicetable::runErrors(trainerServiceProvider, rows);
}

// Follows one upload through its three requests for several file names, checking how the extension
// and content type are derived from the name.
TEST(TrainerServiceTest, ExerciseVideoIsStoredThenLinked)
{
    struct Case {
        const char* fileName;
        QString ext;
        QString mimeType;
    };
    // The extension is what follows the last dot, in lower case: "my.take.Mkv" gives "mkv". A name
    // without a dot falls back to "mp4", and "m4v" keeps its extension but is sent as video/mp4.
    const std::vector<Case> cases{
        {"Squat.MOV", "mov", "video/quicktime"}, {"clip", "mp4", "video/mp4"},
        {"a.m4v", "m4v", "video/mp4"},           {"x.webm", "webm", "video/webm"},
        {"x.avi", "avi", "video/x-msvideo"},     {"my.take.Mkv", "mkv", "video/x-matroska"},
        {"x.mp4", "mp4", "video/mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        // A new app for each case starts with an empty request log, which the count of three below
        // relies on.
        TestApp app;
        TrainerService service(app.api());
        // The service does not choose this path; it learns it from the signed answer and has to
        // send it back on completion.
        const QString objectPath = "exercises/e1." + c.ext;
        app.backend().on("POST", "/api/uploads/signed-url",
                         Reply::json(signedAnswer(app, objectPath)));
        // The wildcard accepts any object path, and the empty 200 shows that storing needs no
        // reply body.
        app.backend().on("PUT", "/storage/put/*", Reply::empty(200));
        app.backend().on("POST", "/api/exercises/e1/video/complete",
                         Reply::json(QJsonObject{{"video_url", "https://cdn/v"}}));

        const QJsonObject r = run(service.uploadExerciseVideo("e1", "VIDEOBYTES", c.fileName));
        // The result is the completion's answer, not the signed one. The extra parentheses keep
        // the macro from splitting its arguments at the comma inside the braces.
        EXPECT_EQ(r, (QJsonObject{{"video_url", "https://cdn/v"}}));

        const auto reqs = app.backend().requests();
        // Stops here if a request is missing, since the lines below index the log directly.
        ASSERT_EQ(reqs.size(), 3);
        EXPECT_EQ(reqs[0].path, "/api/uploads/signed-url");
        // The raw literals close around the extension, so "Squat.MOV" gives
        // {"kind":"exercise_video","ext":"mov"}.
        EXPECT_EQ(reqs[0].body, R"({"kind":"exercise_video","ext":")" + c.ext.toUtf8() + R"("})");
        EXPECT_EQ(reqs[1].method, "PUT");
        EXPECT_EQ(reqs[1].header("content-type"), c.mimeType);
        // The file's bytes are the whole PUT body, with no form or JSON wrapping.
        EXPECT_EQ(reqs[1].body, QByteArray("VIDEOBYTES"));
        EXPECT_EQ(reqs[2].method, "POST");
        EXPECT_EQ(reqs[2].path, "/api/exercises/e1/video/complete");
        // Completion names the stored object by the path from the signed answer, for example
        // "exercises/e1.mov".
        EXPECT_EQ(reqs[2].body, R"({"object_path":")" + objectPath.toUtf8() + R"("})");
    }
}

// Breaks the upload at different points, in order: before any request, at the signed address, and
// at completion. One app serves all three, so replies and logged requests carry over from one part
// to the next.
TEST(TrainerServiceTest, ExerciseVideoFailures)
{
    TestApp app;
    TrainerService service(app.api());

    // A bad id fails before anything is stored.
    EXPECT_THROW(run(service.uploadExerciseVideo(" ", "b", "a.mp4")), ApiPathError);
    // A blank id is refused even though it is not empty, and the log shows that no request went
    // out.
    EXPECT_EQ(app.backend().count(), 0);

    // A failed upload sends no completion.
    app.backend().on("POST", "/api/uploads/signed-url",
                     Reply::json(QJsonObject{{"detail", "Quota superata"}}, 500));
    // A try block is used instead of EXPECT_THROW because the status and detail of the error are
    // checked too. Should the call return normally, ADD_FAILURE marks the test as failed.
    try {
        run(service.uploadExerciseVideo("e1", "b", "a.mp4"));
        ADD_FAILURE() << "no failure";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.statusCode(), 500);
        EXPECT_EQ(e.detail(), QStringLiteral("Quota superata"));
    }
    // The refusal came from the first request, so there was no object path to complete with.
    EXPECT_TRUE(app.backend().requestsTo("POST", "/api/exercises/e1/video/complete").isEmpty());

    // A failed completion reaches the caller after the file is stored.
    app.backend().on("POST", "/api/uploads/signed-url",
                     Reply::json(signedAnswer(app, "exercises/e1.mp4")));
    // With the signed address now answered properly in place of the earlier 500, storing succeeds
    // too and only the last step can fail.
    app.backend().on("PUT", "/storage/put/*", Reply::empty(200));
    app.backend().on("POST", "/api/exercises/e1/video/complete",
                     Reply::json(QJsonObject{{"detail", "Esercizio non trovato"}}, 404));
    // Empties the log, so the count at the end covers this attempt alone.
    app.backend().clearRequests();
    try {
        run(service.uploadExerciseVideo("e1", "b", "a.mp4"));
        ADD_FAILURE() << "no failure";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.statusCode(), 404);
        EXPECT_EQ(e.detail(), QStringLiteral("Esercizio non trovato"));
    }
    // The file was sent exactly once: the 404 from completion does not set off another upload.
    EXPECT_EQ(app.backend().requestsTo("PUT", "/storage/put/exercises/e1.mp4").size(), 1);
}
