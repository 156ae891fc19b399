/*
 * Checks the paths and base addresses that ApiConfig builds. Two tables pair a builder's function
 * pointer with the path expected for a sample id, and the tests derive the paths for other ids by
 * replacing that sample in the expected text. The text table is run with plain, special and
 * unusable ids, the integer table with small, zero and very large numbers. Separate tests cover
 * query strings, the encoding helpers and the base URL, which is shared by the whole process and
 * is therefore saved and restored by the fixture.
 */
#include "core/config/api_config.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using TextBuilder = QString (*)(const QString&);
using IntBuilder = QString (*)(qint64);

// One builder taking text. The table is plain data, so a new builder needs one row and gets the
// path, encoding and bad-id checks from the loops below.
struct TextRow {
    const char* name;
    // The pointer type also selects the overload: clientFullDetails exists for text and for
    // integers, and assigning it here picks the QString one.
    TextBuilder build;
    // The sample must occur exactly once in the path. The tests replace every occurrence of it, so
    // a fixed part that also contained "id7" would be changed too and give a false expectation.
    const char* expected; // for the id "id7"
};

// The counterpart for builders that take a number. It is a separate type because a function
// pointer has one fixed signature.
struct IntRow {
    const char* name;
    IntBuilder build;
    // As with the text sample, "42" must appear only where the id goes, because it is replaced to
    // get the paths for other numbers.
    const char* expected; // for the id 42
};

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and the tests share one table.
const std::vector<TextRow>& textRows() {
    static const std::vector<TextRow> rows = {
        {"clientAcceptGymInvite", &ApiConfig::clientAcceptGymInvite,
         "/api/client/gym-invite/id7/accept"},
        {"clientConsentCheck", &ApiConfig::clientConsentCheck, "/api/client/consent/check/id7"},
        {"clientFullDetails", &ApiConfig::clientFullDetails, "/api/clients/id7/full-details"},
        {"clientGymInvite", &ApiConfig::clientGymInvite, "/api/client/gym-invite/id7"},
        {"clientGymInvitePaymentOptions", &ApiConfig::clientGymInvitePaymentOptions,
         "/api/client/gym-invite/id7/payment-options"},
        {"clientGymInviteStartOnlineCheckout", &ApiConfig::clientGymInviteStartOnlineCheckout,
         "/api/client/gym-invite/id7/start-online-checkout"},
        {"clientNutritionistAvailableSlots", &ApiConfig::clientNutritionistAvailableSlots,
         "/api/client/nutritionists/id7/available-slots"},
        {"clientNutritionistSessionRate", &ApiConfig::clientNutritionistSessionRate,
         "/api/client/nutritionists/id7/session-rate"},
        {"clientRejectGymInvite", &ApiConfig::clientRejectGymInvite,
         "/api/client/gym-invite/id7/reject"},
        {"clientUpdateWorkout", &ApiConfig::clientUpdateWorkout, "/api/client/workout/id7"},
        {"dietBarcode", &ApiConfig::dietBarcode, "/api/client/diet/barcode/id7"},
        {"dietLogForDate", &ApiConfig::dietLogForDate, "/api/client/diet-log/id7"},
        {"memberProfile", &ApiConfig::memberProfile, "/api/client/member/id7"},
        {"trainerAvailableSlots", &ApiConfig::trainerAvailableSlots,
         "/api/client/trainers/id7/available-slots"},
        {"trainerSessionRate", &ApiConfig::trainerSessionRate,
         "/api/client/trainers/id7/session-rate"},
        {"communityPostComments", &ApiConfig::communityPostComments,
         "/api/community/posts/id7/comments"},
        {"communityPostDelete", &ApiConfig::communityPostDelete, "/api/community/posts/id7"},
        {"communityPostParticipate", &ApiConfig::communityPostParticipate,
         "/api/community/posts/id7/participate"},
        {"communityPostSaveToMyPlans", &ApiConfig::communityPostSaveToMyPlans,
         "/api/community/posts/id7/save-to-my-plans"},
        {"conversationMessages", &ApiConfig::conversationMessages,
         "/api/messages/conversation/id7"},
        {"deleteMessage", &ApiConfig::deleteMessage, "/api/messages/id7"},
        {"friendProgress", &ApiConfig::friendProgress, "/api/friends/id7/progress"},
        {"friendRemove", &ApiConfig::friendRemove, "/api/friends/id7"},
        {"markRead", &ApiConfig::markRead, "/api/messages/conversation/id7/read"},
        {"notificationRead", &ApiConfig::notificationRead, "/api/notifications/id7/read"},
        {"reactToMessage", &ApiConfig::reactToMessage, "/api/messages/id7/react"},
        {"userFollow", &ApiConfig::userFollow, "/api/users/id7/follow"},
        {"userFollowers", &ApiConfig::userFollowers, "/api/users/id7/followers"},
        {"userFollowing", &ApiConfig::userFollowing, "/api/users/id7/following"},
        {"exercise", &ApiConfig::exercise, "/api/exercises/id7"},
        {"exerciseVideoComplete", &ApiConfig::exerciseVideoComplete,
         "/api/exercises/id7/video/complete"},
        {"nutritionistClientDetail", &ApiConfig::nutritionistClientDetail,
         "/api/nutritionist/client/id7"},
        {"nutritionistClientDietConsistency", &ApiConfig::nutritionistClientDietConsistency,
         "/api/nutritionist/client/id7/diet-consistency"},
        {"nutritionistClientWeeklyMealPlan", &ApiConfig::nutritionistClientWeeklyMealPlan,
         "/api/nutritionist/client/id7/weekly-meal-plan"},
        {"nutritionistClientWeightHistory", &ApiConfig::nutritionistClientWeightHistory,
         "/api/nutritionist/client/id7/weight-history"},
        {"ownerActivityType", &ApiConfig::ownerActivityType, "/api/owner/activity-types/id7"},
        {"ownerApproveTrainer", &ApiConfig::ownerApproveTrainer, "/api/owner/approve-trainer/id7"},
        {"ownerAutomatedMessage", &ApiConfig::ownerAutomatedMessage,
         "/api/owner/automated-messages/id7"},
        {"ownerAutomatedMessageToggle", &ApiConfig::ownerAutomatedMessageToggle,
         "/api/owner/automated-messages/id7/toggle"},
        {"ownerConfirmFiscalPrint", &ApiConfig::ownerConfirmFiscalPrint,
         "/api/owner/payments/id7/fiscal-confirm"},
        {"ownerFacilitiesForType", &ApiConfig::ownerFacilitiesForType, "/api/owner/facilities/id7"},
        {"ownerFacilityAvailability", &ApiConfig::ownerFacilityAvailability,
         "/api/owner/facilities/id7/availability"},
        {"ownerOffer", &ApiConfig::ownerOffer, "/api/owner/offers/id7"},
        {"ownerRefiscalizePayment", &ApiConfig::ownerRefiscalizePayment,
         "/api/owner/payments/id7/refiscalize"},
        {"ownerRefundPayment", &ApiConfig::ownerRefundPayment, "/api/owner/payments/id7/refund"},
        {"ownerRejectTrainer", &ApiConfig::ownerRejectTrainer, "/api/owner/reject-trainer/id7"},
        {"ownerSmtpOAuthAuthorize", &ApiConfig::ownerSmtpOAuthAuthorize,
         "/api/owner/smtp-oauth/id7/authorize"},
        {"ownerSubscriptionPlan", &ApiConfig::ownerSubscriptionPlan,
         "/api/owner/subscription-plans/id7"},
        {"ownerTrainerCommission", &ApiConfig::ownerTrainerCommission,
         "/api/owner/trainers/id7/commission"},
        {"terminalPaymentStatus", &ApiConfig::terminalPaymentStatus,
         "/api/terminal/payment-status/id7"},
        {"staffApproveTransfer", &ApiConfig::staffApproveTransfer,
         "/api/staff/approve-transfer/id7"},
        {"staffCancelGymInvite", &ApiConfig::staffCancelGymInvite,
         "/api/staff/gym-invite/id7/cancel"},
        {"staffClientAnagrafica", &ApiConfig::staffClientAnagrafica,
         "/api/staff/clients/id7/anagrafica"},
        {"staffConfirmGymInvitePaperwork", &ApiConfig::staffConfirmGymInvitePaperwork,
         "/api/staff/gym-invite/id7/confirm-paperwork"},
        {"staffDeleteCertificate", &ApiConfig::staffDeleteCertificate,
         "/api/staff/delete-certificate/id7"},
        {"staffKickClient", &ApiConfig::staffKickClient, "/api/staff/kick-client/id7"},
        {"staffMember", &ApiConfig::staffMember, "/api/staff/member/id7"},
        {"staffMemberPhone", &ApiConfig::staffMemberPhone, "/api/staff/member/id7/phone"},
        {"staffPhotoSnapSessionStatus", &ApiConfig::staffPhotoSnapSessionStatus,
         "/api/staff/photo-snap-session/id7/status"},
        {"staffRejectTransfer", &ApiConfig::staffRejectTransfer, "/api/staff/reject-transfer/id7"},
        {"staffSigningSessionStatus", &ApiConfig::staffSigningSessionStatus,
         "/api/staff/signing-session/id7/status"},
        {"staffTesseraById", &ApiConfig::staffTesseraById, "/api/staff/tessera/id7"},
        {"staffUpdateCertificate", &ApiConfig::staffUpdateCertificate,
         "/api/staff/update-certificate/id7"},
        {"staffUploadCertificate", &ApiConfig::staffUploadCertificate,
         "/api/staff/upload-certificate/id7"},
        {"waiverDetail", &ApiConfig::waiverDetail, "/api/staff/waiver/id7"},
        {"trainerAcceptAppointment", &ApiConfig::trainerAcceptAppointment,
         "/api/trainer/appointments/id7/accept"},
        {"trainerClientDietConsistency", &ApiConfig::trainerClientDietConsistency,
         "/api/trainer/client/id7/diet-consistency"},
        {"trainerClientNotes", &ApiConfig::trainerClientNotes, "/api/trainer/client/id7/notes"},
        {"trainerClientStrengthProgress", &ApiConfig::trainerClientStrengthProgress,
         "/api/trainer/client/id7/strength-progress"},
        {"trainerClientWeekStreak", &ApiConfig::trainerClientWeekStreak,
         "/api/trainer/client/id7/week-streak"},
        {"trainerClientWeightHistory", &ApiConfig::trainerClientWeightHistory,
         "/api/trainer/client/id7/weight-history"},
        {"trainerClientWorkoutLog", &ApiConfig::trainerClientWorkoutLog,
         "/api/trainer/client/id7/workout-log"},
        {"trainerCourse", &ApiConfig::trainerCourse, "/api/trainer/courses/id7"},
        {"trainerCourseLessons", &ApiConfig::trainerCourseLessons,
         "/api/trainer/courses/id7/lessons"},
        {"trainerCourseSchedule", &ApiConfig::trainerCourseSchedule,
         "/api/trainer/courses/id7/schedule"},
        {"trainerDeclineAppointment", &ApiConfig::trainerDeclineAppointment,
         "/api/trainer/appointments/id7/decline"},
        {"trainerNoteById", &ApiConfig::trainerNoteById, "/api/trainer/notes/id7"},
        {"trainerSplit", &ApiConfig::trainerSplit, "/api/trainer/splits/id7"},
        {"trainerWorkout", &ApiConfig::trainerWorkout, "/api/trainer/workouts/id7"},
    };
    return rows;
}

const std::vector<IntRow>& intRows() {
    // clientFullDetails, staffClientAnagrafica, trainerClientNotes and trainerClientWorkoutLog are
    // in both tables; here the IntBuilder field picks their integer overload.
    static const std::vector<IntRow> rows = {
        {"clientFullDetails", &ApiConfig::clientFullDetails, "/api/clients/42/full-details"},
        {"weeklyMealPlanDelete", &ApiConfig::weeklyMealPlanDelete,
         "/api/client/weekly-meal-plan/42"},
        {"friendRequestCancel", &ApiConfig::friendRequestCancel, "/api/friends/request/42"},
        {"physiquePhotoDelete", &ApiConfig::physiquePhotoDelete, "/api/physique/photo/42"},
        {"physiquePhotoFavorite", &ApiConfig::physiquePhotoFavorite,
         "/api/physique/photo/42/favorite"},
        {"staffApproveCertificate", &ApiConfig::staffApproveCertificate,
         "/api/staff/approve-certificate/42"},
        {"staffClientAnagrafica", &ApiConfig::staffClientAnagrafica,
         "/api/staff/clients/42/anagrafica"},
        {"staffRejectCertificate", &ApiConfig::staffRejectCertificate,
         "/api/staff/reject-certificate/42"},
        {"trainerClientNotes", &ApiConfig::trainerClientNotes, "/api/trainer/client/42/notes"},
        {"trainerClientWorkoutLog", &ApiConfig::trainerClientWorkoutLog,
         "/api/trainer/client/42/workout-log"},
        {"trainerLessonComplete", &ApiConfig::trainerLessonComplete,
         "/api/trainer/courses/lessons/42/complete"},
        {"trainerLessonDelete", &ApiConfig::trainerLessonDelete, "/api/trainer/courses/lessons/42"},
    };
    return rows;
}

// Restores the process-wide base so no other test sees the one set here.
class ApiConfigTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, including those that never change the base, so a test
    // may call setBaseUrl without saving anything itself.
    void SetUp() override { m_saved = ApiConfig::baseUrl(); }
    // GoogleTest calls this after a failed assertion too, so the base is put back even when a test
    // stops early.
    void TearDown() override { ApiConfig::setBaseUrl(m_saved); }

private:
    QString m_saved;
};

} // namespace

TEST_F(ApiConfigTest, EveryTextBuilderGivesItsPath) {
    // Guards the coverage: a row lost by accident would otherwise pass unnoticed. Adding or
    // removing a row means changing this number too. ASSERT stops the test, as the loop would say
    // little about an incomplete table.
    ASSERT_EQ(textRows().size(), 79u);
    // EXPECT lets the loop continue after a mismatch, so one run reports all the wrong builders,
    // each by its row name.
    for (const auto& row : textRows())
        EXPECT_EQ(row.build(QStringLiteral("id7")), QString::fromLatin1(row.expected)) << row.name;
}

// Numbers must appear as plain digits, without grouping, exponent or rounding.
TEST_F(ApiConfigTest, EveryIntegerBuilderWritesDecimal) {
    ASSERT_EQ(intRows().size(), 12u);
    for (const auto& row : intRows()) {
        // Kept constant: QString::replace changes the string it is called on, so the checks below
        // work on a temporary copy each time.
        const QString expected = QString::fromLatin1(row.expected);
        EXPECT_EQ(row.build(42), expected) << row.name;
        // Zero is a valid number here and is written out, unlike an empty text id, which throws.
        // For friendRequestCancel the path becomes /api/friends/request/0.
        EXPECT_EQ(row.build(0), QString(expected).replace(QLatin1String("42"), QLatin1String("0")))
            << row.name;
        // This is 2^53 + 1, the first whole number a double cannot hold. A builder that went
        // through floating point would end in 992 instead of 993.
        EXPECT_EQ(row.build(Q_INT64_C(9007199254740993)),
                  QString(expected).replace(QLatin1String("42"), QLatin1String("9007199254740993")))
            << row.name;
    }
}

// An id may hold any characters, yet it must stay within its own part of the path and not add a
// segment, a query or a fragment.
TEST_F(ApiConfigTest, EveryTextBuilderEncodesItsIdAsOneSegment) {
    // Each pair is an id and its encoded form. A slash becomes %2F, so "../owner" stays one
    // segment. The è is two bytes in UTF-8 and gives %C3%A8. A percent sign is itself encoded, so
    // "a%2F" becomes "a%252F" and text that looks encoded is not taken as such. Letters, digits
    // and the marks - _ . ~ stay as they are, and three dots are an ordinary name.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("a b"), QStringLiteral("a%20b")},
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
        {QStringLiteral("a?x=1"), QStringLiteral("a%3Fx%3D1")},
        {QStringLiteral("a#frag"), QStringLiteral("a%23frag")},
        {QStringLiteral("../owner"), QStringLiteral("..%2Fowner")},
        {QStringLiteral("caffè"), QStringLiteral("caff%C3%A8")},
        {QStringLiteral("a%2F"), QStringLiteral("a%252F")},
        {QStringLiteral("a-b_c.d~e"), QStringLiteral("a-b_c.d~e")},
        {QStringLiteral("..."), QStringLiteral("...")},
    };
    for (const auto& row : textRows()) {
        const QString expected = QString::fromLatin1(row.expected);
        for (const auto& [id, encoded] : cases) {
            // For friendProgress and the id "a b", the expected /api/friends/id7/progress becomes
            // /api/friends/a%20b/progress. Only the id is replaced, so the fixed slashes must
            // remain unencoded.
            EXPECT_EQ(row.build(id), QString(expected).replace(QLatin1String("id7"), encoded))
                << row.name << " " << id.toStdString();
        }
    }
}

TEST_F(ApiConfigTest, EveryTextBuilderRefusesAnIdThatNamesNothing) {
    // Null, empty and blank ids would leave a segment with nothing in it. One or two dots are
    // refused for another reason: percent-encoding leaves dots unchanged, and URL resolution reads
    // such segments as "here" and "one level up", which would lead to a different path.
    const QStringList bad = {
        QString(),           QStringLiteral(""),  QStringLiteral("   "), QStringLiteral("\t\n"),
        QStringLiteral("."), QStringLiteral("..")};
    for (const auto& row : textRows()) {
        // The exception type is part of the contract: any other exception, or a returned path,
        // fails the check. The id is printed in quotes so that blank ones can be told apart from
        // empty ones.
        for (const QString& id : bad)
            EXPECT_THROW(row.build(id), ApiPathError)
                << row.name << " '" << id.toStdString() << "'";
    }
}

TEST_F(ApiConfigTest, AnyValueBuildersTakeTextAndNumbersAlike) {
    // The literal 7 is an int and converts to the qint64 overload. Both overloads must give the
    // same path, so callers may hold the id in either form.
    EXPECT_EQ(ApiConfig::clientFullDetails(7), ApiConfig::clientFullDetails(QStringLiteral("7")));
    EXPECT_EQ(ApiConfig::staffClientAnagrafica(7),
              QStringLiteral("/api/staff/clients/7/anagrafica"));
    // The sign is kept, and a negative number is not rejected by the builder.
    EXPECT_EQ(ApiConfig::trainerClientNotes(-3), QStringLiteral("/api/trainer/client/-3/notes"));
    // The text overload of the same name still encodes: the space in "u 1" becomes %20.
    EXPECT_EQ(ApiConfig::trainerClientWorkoutLog(QStringLiteral("u 1")),
              QStringLiteral("/api/trainer/client/u%201/workout-log"));
}

// Both builders put their value after a fixed "name=", where other characters matter than in a
// path.
TEST_F(ApiConfigTest, QueryBuildersEncodeTheirValue) {
    // One input with the full path expected from each of the two builders.
    struct Case {
        QString value;
        QString status;
        QString bucket;
    };
    // Left as it is, & would start another parameter, # would start the fragment, and + is
    // commonly read as a space in a query. So "a&b=c+d" has to come out as a%26b%3Dc%2Bd, and a
    // space as %20 rather than +.
    const std::vector<Case> cases = {
        {QStringLiteral("lead"), QStringLiteral("/api/owner/crm/pipeline-clients?status=lead"),
         QStringLiteral("/api/owner/crm/subscription-pipeline-clients?bucket=lead")},
        {QStringLiteral("a&b=c+d"),
         QStringLiteral("/api/owner/crm/pipeline-clients?status=a%26b%3Dc%2Bd"),
         QStringLiteral("/api/owner/crm/subscription-pipeline-clients?bucket=a%26b%3Dc%2Bd")},
        {QStringLiteral("in prova#1"),
         QStringLiteral("/api/owner/crm/pipeline-clients?status=in%20prova%231"),
         QStringLiteral("/api/owner/crm/subscription-pipeline-clients?bucket=in%20prova%231")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApiConfig::ownerCrmPipelineClients(c.value), c.status);
        EXPECT_EQ(ApiConfig::ownerCrmSubscriptionPipelineClients(c.value), c.bucket);
    }
    // A null or blank value throws the same error as a bad path id, so no request is built with an
    // empty filter.
    EXPECT_THROW(ApiConfig::ownerCrmPipelineClients(QString()), ApiPathError);
    EXPECT_THROW(ApiConfig::ownerCrmSubscriptionPipelineClients(QStringLiteral(" ")), ApiPathError);
}

// Calls the two helpers directly, so a failure here points to the encoding itself and not to one
// builder's path.
TEST_F(ApiConfigTest, SegmentHelpers) {
    EXPECT_EQ(ApiConfig::segment(QStringLiteral("a/b c")), QStringLiteral("a%2Fb%20c"));
    // The cast names the integer overload explicitly; its result is plain digits.
    EXPECT_EQ(ApiConfig::segment(qint64(12)), QStringLiteral("12"));
    EXPECT_THROW(ApiConfig::segment(QString()), ApiPathError);
    // An equals sign inside a value is encoded, so it cannot be confused with the one that
    // separates name and value.
    EXPECT_EQ(ApiConfig::queryValue(QStringLiteral("x=y")), QStringLiteral("x%3Dy"));
    EXPECT_THROW(ApiConfig::queryValue(QString()), ApiPathError);
}

// The websocket address is not set separately: wsUrl has to follow whatever base was set last.
TEST_F(ApiConfigTest, BaseUrlAndWebsocketBase) {
    struct Case {
        QString set;
        QString base;
        QString ws;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("https://api.example.it"), QStringLiteral("https://api.example.it"),
         QStringLiteral("wss://api.example.it")},
        {QStringLiteral("http://127.0.0.1:8123/"), QStringLiteral("http://127.0.0.1:8123"),
         QStringLiteral("ws://127.0.0.1:8123")},
        {QStringLiteral(" https://h.it// "), QStringLiteral("https://h.it"),
         QStringLiteral("wss://h.it")},
        {QStringLiteral("https://http.example.it"), QStringLiteral("https://http.example.it"),
         QStringLiteral("wss://http.example.it")},
    };
    for (const auto& c : cases) {
        // Each round overwrites the base of the one before; after the last, TearDown puts the
        // original back.
        ApiConfig::setBaseUrl(c.set);
        EXPECT_EQ(ApiConfig::baseUrl(), c.base) << c.set.toStdString();
        EXPECT_EQ(ApiConfig::wsUrl(), c.ws) << c.set.toStdString();
    }
}
