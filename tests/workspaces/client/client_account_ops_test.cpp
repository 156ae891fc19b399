#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "support/service_table.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using standin::RecordedRequest;
using standin::Reply;
using testutil::run;
using testutil::TestApp;

namespace {

using servicetable::jsonText;
using servicetable::kIgnored;
using servicetable::kNothing;
using servicetable::resultOf;

// The profile's fields that the rows look at.
QJsonValue resultOf(QCoro::Task<ClientProfile> task)
{
    // Absent optional fields become "-" and -1, values that the rows don't use, so a name or
    // weight lost in parsing shows up as a mismatch. This overload joins the ones imported from
    // servicetable, which lets the rows call resultOf() the same way for a profile.
    const ClientProfile p = run(std::move(task));
    return QJsonObject{
        {"name", p.name.value_or("-")}, {"streak", p.streak}, {"weight", p.weight.value_or(-1)}};
}

using Call = servicetable::Call<ClientAccountOps>;
using Row = servicetable::Row<ClientAccountOps>;

// A sample object for operations that hand the server's map back unchanged: the same value serves
// as the reply and as the expected result.
const QJsonObject kMap{{"ok", true}, {"n", 3}};

// Through the provider's one instance; every request of these tables carries a JSON body type.
void runTable(const std::vector<Row>& rows)
{
    TestApp app;
    auto service = app.container().read(clientAccountOpsProvider);
    // Two reads of the provider must give the same instance; if they don't, the test function's
    // table is not run at all.
    ASSERT_EQ(service, app.container().read(clientAccountOpsProvider));
    servicetable::runRows(app, *service, rows, [](const RecordedRequest& req) {
        EXPECT_EQ(req.header("content-type"), QStringLiteral("application/json"));
    });
}

// Fills in the full set of answers, so that the matching row pins down the key name and JSON type
// of each one: mealFrequency is sent as the text "3", for instance, while cookingTimeMinutes is
// sent as the number 30.
OnboardingAnswers everyAnswer()
{
    OnboardingAnswers a;
    a.fitnessGoal = "lose_weight";
    a.weight = 80.5;
    a.heightCm = 180;
    a.gender = "male";
    a.allergies = "nuts";
    a.activityLevel = "moderate";
    a.dateOfBirth = "1990-04-01";
    a.tastePreferences = "pasta";
    a.mealFrequency = "3";
    a.cookingTimeMinutes = 30;
    a.occupationType = "desk";
    a.trainingType = "gym";
    a.sessionDurationMinutes = 60;
    a.dailyStepsBucket = "5k_10k";
    a.trainingExperience = "beginner";
    return a;
}

} // namespace

TEST(ClientAccountOpsTest, AccountProfileAndProgressRequests)
{
    // Only two answers are set, and the expected body holds just those two keys: unanswered
    // questions are left out, not sent as null. With no answers at all the body is still an
    // object, "{}".
    OnboardingAnswers genderAndWeight;
    genderAndWeight.gender = "female";
    genderAndWeight.weight = 61;
    // A row reads: name, call, HTTP method, path, query, request body, reply, expected result.
    // Note how weights travel: in the query a whole number keeps one decimal, so 70 is sent as
    // "weight_goal=70.0", while in a JSON body 61 stays 61. For the favourite toggle the result is
    // the server's is_favorite flag, and an answer without that flag counts as false.
    const std::vector<Row> rows{
        {"getClientData", [](ClientAccountOps& s) { return resultOf(s.getClientData()); }, "GET",
         "/api/client/data", "", "", QJsonObject{{"name", "Ada"}, {"streak", 4}, {"weight", 70.5}},
         QJsonObject{{"name", "Ada"}, {"streak", 4}, {"weight", 70.5}}},
        {"updateProfile",
         [](ClientAccountOps& s) {
             // The caller picks the profile fields, and they go out as the request body under the
             // same names.
             OJson fields = OJson::object({{"name", "Ada"}, {"email", "a@x.it"}});
             return resultOf(s.updateProfile(fields));
         },
         "PUT", "/api/client/profile", "", R"({"name":"Ada","email":"a@x.it"})", kIgnored,
         kNothing},
        {"completeOnboarding, no answer",
         [](ClientAccountOps& s) { return resultOf(s.completeOnboarding()); }, "POST",
         "/api/client/complete-onboarding", "", "{}", kIgnored, kNothing},
        {"completeOnboarding, gender and weight",
         [&](ClientAccountOps& s) { return resultOf(s.completeOnboarding(genderAndWeight)); }, "POST",
         "/api/client/complete-onboarding", "", R"({"weight":61,"gender":"female"})", kIgnored,
         kNothing},
        {"completeOnboarding, every answer",
         [](ClientAccountOps& s) { return resultOf(s.completeOnboarding(everyAnswer())); }, "POST",
         "/api/client/complete-onboarding", "",
         R"({"fitness_goal":"lose_weight","weight":80.5,"height_cm":180,"gender":"male",)"
         R"("allergies":"nuts","activity_level":"moderate","date_of_birth":"1990-04-01",)"
         R"("taste_preferences":"pasta","meal_frequency":"3","cooking_time_minutes":30,)"
         R"("occupation_type":"desk","training_type":"gym","session_duration_minutes":60,)"
         R"("daily_steps_bucket":"5k_10k","training_experience":"beginner"})",
         kIgnored, kNothing},
        {"setWeightGoal 70", [](ClientAccountOps& s) { return resultOf(s.setWeightGoal(70)); }, "POST",
         "/api/client/weight-goal", "weight_goal=70.0", "", kMap, kMap},
        {"logWeight 72.5", [](ClientAccountOps& s) { return resultOf(s.logWeight(72.5)); }, "POST",
         "/api/client/log-weight", "weight=72.5", "", kMap, kMap},
        {"getWeightHistory", [](ClientAccountOps& s) { return resultOf(s.getWeightHistory("month")); },
         "GET", "/api/client/weight-history", "period=month", "", kMap, kMap},
        {"getStrengthProgress",
         [](ClientAccountOps& s) { return resultOf(s.getStrengthProgress("year")); }, "GET",
         "/api/client/strength-progress", "period=year", "", kMap, kMap},
        {"getPhysiquePhotos", [](ClientAccountOps& s) { return resultOf(s.getPhysiquePhotos()); },
         "GET", "/api/physique/photos", "", "", kMap, kMap},
        {"toggleFavoritePhysiquePhoto",
         [](ClientAccountOps& s) { return resultOf(s.toggleFavoritePhysiquePhoto(12)); }, "PUT",
         "/api/physique/photo/12/favorite", "", "", QJsonObject{{"is_favorite", true}}, true},
        {"toggleFavoritePhysiquePhoto, flag absent",
         [](ClientAccountOps& s) { return resultOf(s.toggleFavoritePhysiquePhoto(12)); }, "PUT",
         "/api/physique/photo/12/favorite", "", "", QJsonObject{}, false},
        {"deletePhysiquePhoto", [](ClientAccountOps& s) { return resultOf(s.deletePhysiquePhoto(7)); },
         "DELETE", "/api/physique/photo/7", "", "", kIgnored, kNothing},
        {"setQuestCompletion",
         [](ClientAccountOps& s) { return resultOf(s.setQuestCompletion(2, true)); }, "POST",
         "/api/client/quest/toggle", "", R"({"quest_index":2,"completed":true})", kMap, kMap},
        {"generateAccessToken", [](ClientAccountOps& s) { return resultOf(s.generateAccessToken()); },
         "POST", "/api/client/access-token", "", "", QJsonObject{{"token", "abc"}},
         QJsonObject{{"token", "abc"}}},
    };
    runTable(rows);
}

TEST(ClientAccountOpsTest, PrivacyConsentAndAccountRequests)
{
    // The server wraps this list in an object under "consents"; getConsents() is expected to
    // return the bare list.
    const QJsonArray consents{QJsonObject{{"id", 1}, {"scopes", QJsonArray{"diet"}}}};
    // Several rows fix defaults and encoding. An answer without privacy_mode reads as "public". A
    // consent without a text version drops that key, yet an empty scope list is still sent as [].
    // In checkConsent the id "u 9/1" becomes "u%209%2F1": the slash must be escaped, or the id
    // would split into two path segments and address another route.
    const std::vector<Row> rows{
        {"getPrivacyMode", [](ClientAccountOps& s) { return resultOf(s.getPrivacyMode()); }, "GET",
         "/api/client/privacy", "", "", QJsonObject{{"privacy_mode", "staff_only"}}, "staff_only"},
        {"getPrivacyMode, mode absent",
         [](ClientAccountOps& s) { return resultOf(s.getPrivacyMode()); }, "GET",
         "/api/client/privacy", "", "", QJsonObject{}, "public"},
        {"setPrivacyMode", [](ClientAccountOps& s) { return resultOf(s.setPrivacyMode("private")); },
         "POST", "/api/client/privacy", "", R"({"mode":"private"})", kIgnored, kNothing},
        {"getConsents", [](ClientAccountOps& s) { return resultOf(s.getConsents()); }, "GET",
         "/api/client/consents", "", "", QJsonObject{{"consents", consents}}, consents},
        {"grantConsent",
         [](ClientAccountOps& s) {
             return resultOf(s.grantConsent("u9", {"diet", "workouts"}, QString("v2")));
         },
         "POST", "/api/client/consent", "",
         R"({"professional_id":"u9","scopes":["diet","workouts"],"consent_text_version":"v2"})",
         kMap, kMap},
        {"grantConsent, no text version",
         [](ClientAccountOps& s) { return resultOf(s.grantConsent("u9", {})); }, "POST",
         "/api/client/consent", "", R"({"professional_id":"u9","scopes":[]})", kMap, kMap},
        {"revokeConsent", [](ClientAccountOps& s) { return resultOf(s.revokeConsent(31)); }, "POST",
         "/api/client/consent/revoke", "", R"({"consent_id":31})", kMap, kMap},
        {"checkConsent", [](ClientAccountOps& s) { return resultOf(s.checkConsent("u 9/1")); }, "GET",
         "/api/client/consent/check/u%209%2F1", "", "", kMap, kMap},
        {"getMyCertificate", [](ClientAccountOps& s) { return resultOf(s.getMyCertificate()); }, "GET",
         "/api/medical/certificate", "", "", kMap, kMap},
        {"exportMyData", [](ClientAccountOps& s) { return resultOf(s.exportMyData()); }, "GET",
         "/api/me/export-data", "", "", kMap, kMap},
        {"leaveGym", [](ClientAccountOps& s) { return resultOf(s.leaveGym()); }, "POST",
         "/api/client/leave-gym", "", "", kMap, kMap},
    };
    runTable(rows);
}

// Runs operations against bad answers or bad arguments and checks that the right kind of exception
// arrives, with the server's status and detail where there is one.
TEST(ClientAccountOpsTest, FailuresReachTheCaller)
{
    // Names the exception a case must end in: api for ApiError, an HTTP error status; shape for
    // service::ShapeError, a successful answer whose JSON has the wrong form; path for
    // ApiPathError, an argument that cannot go into a URL.
    enum class Expect { api, shape, path };
    struct Case {
        const char* name;
        Call call;
        Reply reply;
        Expect expect;
        // Status and detail are compared only when an ApiError is caught, so shape and path cases
        // leave them at their defaults.
        int status = 0;
        QString detail;
    };
    // The shape cases draw the line between absent and wrong. A missing "consents" key is an
    // error, although a missing privacy_mode or is_favorite has a default in the tables above; a
    // value of the wrong type, such as 1 for the mode or "yes" for the flag, is an error and never
    // falls back to the default. The last case passes a blank id, which must be refused even
    // though the server would have answered well.
    const std::vector<Case> cases{
        {"http error with detail", [](ClientAccountOps& s) { return resultOf(s.getPhysiquePhotos()); },
         Reply::json(QJsonObject{{"detail", "Non trovato"}}, 404), Expect::api, 404, "Non trovato"},
        {"refused with detail",
         [](ClientAccountOps& s) { return resultOf(s.leaveGym()); },
         Reply::json(QJsonObject{{"detail", "Abbonamento attivo"}}, 400), Expect::api, 400,
         "Abbonamento attivo"},
        {"server error on a nothing operation",
         [](ClientAccountOps& s) { return resultOf(s.deletePhysiquePhoto(7)); },
         Reply::json(QJsonObject{{"detail", "boom"}}, 500), Expect::api, 500, "boom"},
        {"profile a list", [](ClientAccountOps& s) { return resultOf(s.getClientData()); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"profile field of the wrong type",
         [](ClientAccountOps& s) { return resultOf(s.getClientData()); },
         Reply::json(QJsonObject{{"streak", "many"}}), Expect::shape},
        {"map expected, list given", [](ClientAccountOps& s) { return resultOf(s.exportMyData()); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"weight goal answer is text",
         [](ClientAccountOps& s) { return resultOf(s.setWeightGoal(70)); }, Reply::json(QString("ok")),
         Expect::shape},
        {"consents absent", [](ClientAccountOps& s) { return resultOf(s.getConsents()); },
         Reply::json(QJsonObject{}), Expect::shape},
        {"consents not a list", [](ClientAccountOps& s) { return resultOf(s.getConsents()); },
         Reply::json(QJsonObject{{"consents", QJsonObject{}}}), Expect::shape},
        {"consent entry not a map", [](ClientAccountOps& s) { return resultOf(s.getConsents()); },
         Reply::json(QJsonObject{{"consents", QJsonArray{1}}}), Expect::shape},
        {"privacy mode not text", [](ClientAccountOps& s) { return resultOf(s.getPrivacyMode()); },
         Reply::json(QJsonObject{{"privacy_mode", 1}}), Expect::shape},
        {"privacy answer a list", [](ClientAccountOps& s) { return resultOf(s.getPrivacyMode()); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"favourite flag not a flag",
         [](ClientAccountOps& s) { return resultOf(s.toggleFavoritePhysiquePhoto(1)); },
         Reply::json(QJsonObject{{"is_favorite", "yes"}}), Expect::shape},
        {"empty professional id", [](ClientAccountOps& s) { return resultOf(s.checkConsent(" ")); },
         Reply::json(kMap), Expect::path},
    };
    TestApp app;
    ClientAccountOps service(app.api());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request count at the end of the loop is per case, so the record of the previous case
        // has to go first.
        app.backend().clearRequests();
        // A catch-all route, registered anew for each case, gives this case's reply whatever the
        // method and path; the newest registration wins over the earlier ones.
        app.backend().on("*", "*", c.reply);
        try {
            // The call runs the operation to its end, so an exception from the service surfaces
            // here. If it returns normally, the next line records a failure and the loop goes on
            // with the next case.
            c.call(service);
            ADD_FAILURE() << "succeeded";
        } catch (const ApiError& e) {
            // Each handler checks that its own type was the expected one, so a wrong kind of
            // exception fails with its message. A type that none of the handlers names would leave
            // the loop and end the test.
            EXPECT_EQ(c.expect, Expect::api) << e.what();
            EXPECT_EQ(e.statusCode(), c.status);
            EXPECT_EQ(e.detail(), c.detail);
        } catch (const service::ShapeError& e) {
            EXPECT_EQ(c.expect, Expect::shape) << e.what();
        } catch (const ApiPathError& e) {
            EXPECT_EQ(c.expect, Expect::path) << e.what();
        }
        // Nothing is retried or sent twice; a refused path sends nothing at all.
        EXPECT_EQ(app.backend().count(), c.expect == Expect::path ? 0 : 1);
    }
}

// Puts two requests side by side under the same short limit: the ordinary one must time out while
// the onboarding, sent earlier, keeps waiting and later succeeds.
TEST(ClientAccountOpsTest, OnboardingWaitsLongerThanOtherRequests)
{
    // An ordinary POST gives up 50 ms after it is sent; every answer is held.
    ApiTimeouts limits = TestApp::fastTimeouts();
    limits.receiveMs = 50;
    TestApp app(limits);
    ClientAccountOps service(app.api());
    // The delay of a minute is not meant to pass: the answers stay held until answerDelayedNow()
    // lets them go, so the test decides when the onboarding ends.
    app.backend().on("POST", "*", Reply::json(QJsonObject{}).withDelay(60000));
    bool onboarded = false;
    std::optional<ApiErrorType> onboardingError;
    // The coroutine reaches service and the two result variables through the lambda's captures,
    // which live in the lambda object itself. It must therefore be a named local that outlives the
    // coroutine; a temporary lambda called on the spot would leave the captures dangling after the
    // first suspension.
    auto onboard = [&]() -> QCoro::Task<> {
        try {
            co_await service.completeOnboarding();
            onboarded = true;
        } catch (const ApiError& e) {
            onboardingError = e.type();
        }
    };
    // A QCoro task starts at once and runs to its first suspension, so the request is under way
    // while the test goes on.
    QCoro::Task<> onboarding = onboard();
    // Waiting until the backend has recorded the onboarding makes sure that it was sent before the
    // ordinary request, and so has waited longer when that one gives up.
    ASSERT_TRUE(testutil::waitUntil([&] {
        return app.backend().requestsTo("POST", "/api/client/complete-onboarding").size() == 1;
    }));
    try {
        // setPrivacyMode() stands for the ordinary requests. The catch-all POST route holds its
        // answer too, so the 50 ms limit is what ends it, as a receiveTimeout.
        run(service.setPrivacyMode("public"));
        ADD_FAILURE() << "an ordinary request waited for the held answer";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.type(), ApiErrorType::receiveTimeout);
    }
    // The onboarding, sent first, still waits after the ordinary request gave up.
    QCoreApplication::processEvents();
    // Both checks are needed: no success shows that the answer is still held, and no error shows
    // that the short limit did not apply to the onboarding.
    EXPECT_FALSE(onboarded);
    EXPECT_FALSE(onboardingError.has_value());
    app.backend().answerDelayedNow();
    // Either outcome ends the wait, so an onboarding that failed is reported by the checks below
    // and not as a wait that ran out.
    ASSERT_TRUE(testutil::waitUntil([&] { return onboarded || onboardingError; }));
    EXPECT_TRUE(onboarded);
    EXPECT_FALSE(onboardingError.has_value());
}

// Follows each upload through its three requests and checks the kind, extension, content type and
// completion body that the service derives from the file name and the arguments.
TEST(ClientAccountOpsTest, UploadsStoreTheFileThenCompleteIt)
{
    struct Case {
        const char* name;
        Call call;
        QString kind;
        QString ext;
        QString contentType;
        QString completionPath;
        // Compared as text after the path is put in, so the order of the keys matters as well as
        // their values.
        QByteArray completionBody; // %1 is the stored object path
    };
    // The extension is what follows the last dot, in lower case: "me.PNG" gives png and "a.b.webp"
    // gives webp. Without a dot a picture counts as jpg and a certificate as pdf. The content type
    // is chosen apart from it: an extension unknown to the profile picture, heic, is still sent as
    // the extension but with image/jpeg, and a physique photo is declared image/jpeg even when it
    // is a png.
    const std::vector<Case> cases{
        {"profile picture, upper-case png",
         [](ClientAccountOps& s) { return resultOf(s.uploadProfilePicture("IMG", "me.PNG")); },
         "profile_picture", "png", "image/png", "/api/profile/picture/complete",
         R"({"object_path":"%1"})"},
        {"profile picture, webp",
         [](ClientAccountOps& s) { return resultOf(s.uploadProfilePicture("IMG", "a.b.webp")); },
         "profile_picture", "webp", "image/webp", "/api/profile/picture/complete",
         R"({"object_path":"%1"})"},
        {"profile picture, gif",
         [](ClientAccountOps& s) { return resultOf(s.uploadProfilePicture("IMG", "anim.gif")); },
         "profile_picture", "gif", "image/gif", "/api/profile/picture/complete",
         R"({"object_path":"%1"})"},
        {"profile picture, other extension",
         [](ClientAccountOps& s) { return resultOf(s.uploadProfilePicture("IMG", "x.heic")); },
         "profile_picture", "heic", "image/jpeg", "/api/profile/picture/complete",
         R"({"object_path":"%1"})"},
        {"profile picture, no dot",
         [](ClientAccountOps& s) { return resultOf(s.uploadProfilePicture("IMG", "photo")); },
         "profile_picture", "jpg", "image/jpeg", "/api/profile/picture/complete",
         R"({"object_path":"%1"})"},
        {"physique photo, png stays jpeg",
         [](ClientAccountOps& s) {
             // The optional title appears in the completion body only when it is given; the next
             // case leaves it out and expects no "title" key.
             return resultOf(
                 s.uploadPhysiquePhotoBytes("IMG", "front.PNG", "2024-05-01", QString("Fronte")));
         },
         "physique", "png", "image/jpeg", "/api/physique/photo/complete",
         R"({"object_path":"%1","title":"Fronte","photo_date":"2024-05-01"})"},
        {"physique photo, no title, no dot",
         [](ClientAccountOps& s) {
             return resultOf(s.uploadPhysiquePhotoBytes("IMG", "side", "2024-05-02"));
         },
         "physique", "jpg", "image/jpeg", "/api/physique/photo/complete",
         R"({"object_path":"%1","photo_date":"2024-05-02"})"},
        {"certificate, no dot is a pdf",
         [](ClientAccountOps& s) {
             return resultOf(s.uploadCertificate("%PDF", "scan", "2025-01-31"));
         },
         "medical_certificate", "pdf", "application/pdf", "/api/medical/certificate/complete",
         R"({"object_path":"%1","original_filename":"scan","expiration_date":"2025-01-31"})"},
        {"certificate, png",
         [](ClientAccountOps& s) {
             // The original file name is passed on as it was, capitals included, while the
             // extension taken from it is lowered to png.
             return resultOf(s.uploadCertificate("IMG", "cert.PNG", "2025-02-01"));
         },
         "medical_certificate", "png", "image/png", "/api/medical/certificate/complete",
         R"({"object_path":"%1","original_filename":"cert.PNG","expiration_date":"2025-02-01"})"},
        {"certificate, webp",
         [](ClientAccountOps& s) {
             return resultOf(s.uploadCertificate("IMG", "c.webp", "2025-02-01"));
         },
         "medical_certificate", "webp", "image/webp", "/api/medical/certificate/complete",
         R"({"object_path":"%1","original_filename":"c.webp","expiration_date":"2025-02-01"})"},
        {"certificate, jpeg",
         [](ClientAccountOps& s) {
             // "jpeg" is kept as the extension and not shortened to "jpg"; the content type is
             // image/jpeg.
             return resultOf(s.uploadCertificate("IMG", "c.jpeg", "2025-02-01"));
         },
         "medical_certificate", "jpeg", "image/jpeg", "/api/medical/certificate/complete",
         R"({"object_path":"%1","original_filename":"c.jpeg","expiration_date":"2025-02-01"})"},
    };
    TestApp app;
    ClientAccountOps service(app.api());
    // Held in a local so that the route handler below can capture its own copy of the address by
    // value.
    const QString base = app.backend().baseUrl();
    // The signed URL points back at the stand-in, so the storage PUT is recorded too.
    app.backend().on("POST", "/api/uploads/signed-url", [base](const RecordedRequest& r) {
        const QJsonObject req = r.json().toObject();
        // Builds a path from the request alone, such as "physique/f.png". It returns both as
        // object_path and inside upload_url, so a service that mixed up the kind or extension
        // would also store and complete the wrong object.
        const QString object = req["kind"].toString() + "/f." + req["ext"].toString();
        return Reply::json(QJsonObject{{"upload_url", base + "/storage/put/" + object},
                                       {"object_path", object},
                                       {"public_url", base + "/public/" + object},
                                       {"bucket", req["kind"]}});
    });
    app.backend().on("PUT", "/storage/put/*", Reply::empty(200));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.backend().clearRequests();
        // Only this case's completion path is registered in this pass. The signed-URL and storage
        // routes, set before the loop, serve all the cases.
        app.backend().on("POST", c.completionPath, Reply::json(kMap));
        // The upload's result is the answer to the completion request, the last of the three.
        EXPECT_EQ(jsonText(c.call(service)), jsonText(kMap));

        const auto reqs = app.backend().requests();
        // Stops the test on a wrong count, since the checks below index the three requests by
        // position: signed URL, storage PUT, completion POST.
        ASSERT_EQ(reqs.size(), 3);
        EXPECT_EQ(reqs[0].path, QStringLiteral("/api/uploads/signed-url"));
        EXPECT_EQ(reqs[0].json().toObject(), (QJsonObject{{"kind", c.kind}, {"ext", c.ext}}));
        EXPECT_EQ(reqs[1].method, QStringLiteral("PUT"));
        // This is the content type the service chose, which can differ from the extension: x.heic
        // is stored with image/jpeg.
        EXPECT_EQ(reqs[1].header("content-type"), c.contentType);
        EXPECT_FALSE(reqs[1].body.isEmpty());
        EXPECT_EQ(reqs[2].method, QStringLiteral("POST"));
        EXPECT_EQ(reqs[2].path, c.completionPath);
        const QString object = c.kind + "/f." + c.ext;
        EXPECT_EQ(QString::fromUtf8(reqs[2].body), QString::fromUtf8(c.completionBody).arg(object));
    }
}

// A failure in the first step has to stop the whole upload: completing an object that was never
// stored would make the server record a file that doesn't exist.
TEST(ClientAccountOpsTest, FailedUploadSendsNoCompletion)
{
    TestApp app;
    ClientAccountOps service(app.api());
    // The later route wins: every completion would succeed, only the signed URL fails.
    app.backend().on("POST", "*", Reply::json(kMap));
    app.backend().on("POST", "/api/uploads/signed-url",
                     Reply::json(QJsonObject{{"detail", "quota"}}, 500));
    // One entry for each kind of upload. The file names are ordinary ones, so the refused signed
    // URL is the sole reason for the failure.
    const std::vector<std::pair<const char*, Call>> calls{
        {"profile picture",
         [](ClientAccountOps& s) { return resultOf(s.uploadProfilePicture("I", "a.png")); }},
        {"physique photo",
         [](ClientAccountOps& s) {
             return resultOf(s.uploadPhysiquePhotoBytes("I", "a.jpg", "2024-01-01"));
         }},
        {"certificate",
         [](ClientAccountOps& s) {
             return resultOf(s.uploadCertificate("I", "a.pdf", "2025-01-01"));
         }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        app.backend().clearRequests();
        try {
            call(service);
            ADD_FAILURE() << "succeeded";
        } catch (const ApiError& e) {
            // The server's own status and detail must come through the upload steps unchanged, as
            // they do for a plain request.
            EXPECT_EQ(e.statusCode(), 500);
            EXPECT_EQ(e.detail(), QStringLiteral("quota"));
        }
        // One request means that neither the storage PUT nor the completion was sent. It is an
        // ASSERT because the next line reads the first entry.
        ASSERT_EQ(app.backend().count(), 1);
        EXPECT_EQ(app.backend().requests()[0].path, QStringLiteral("/api/uploads/signed-url"));
    }
}

// jsonMemberKeyOrder() works on the raw bytes because a parsed QJsonObject sorts its keys: here it
// would give cardio, core "x", lower_body, upper_body and lose the order in which the server sent
// them.
TEST(ClientAccountOpsOrder, CategoryKeysKeepTheOrderTheyWereSentIn)
{
    // The body sets traps for a simple text scan: "upper_body" occurs earlier under another
    // member, a label holds a colon, the values nest lists and objects, and one key contains
    // escaped quotes, which must come back unescaped.
    const QByteArray body = R"({"progress": 1, "trend": "up", "x": {"upper_body": 1},
        "categories": {"upper_body": {"data": [{"strength": 1, "label": "a:b"}], "trend": "up"},
                       "lower_body": {"data": []}, "cardio": {}, "core \"x\"": {"progress": 0}}})";
    EXPECT_EQ(jsonMemberKeyOrder(body, "categories"),
              (QStringList{"upper_body", "lower_body", "cardio", "core \"x\""}));
    // Input without a usable object gives an empty list and no exception: first a member that is a
    // list, then a "categories" that sits one level too deep and must not be found, then text that
    // isn't JSON.
    EXPECT_TRUE(jsonMemberKeyOrder(R"({"categories": [1, 2]})", "categories").isEmpty());
    EXPECT_TRUE(jsonMemberKeyOrder(R"({"other": {"categories": {"a": 1}}})", "categories").isEmpty());
    EXPECT_TRUE(jsonMemberKeyOrder("not json", "categories").isEmpty());
}
