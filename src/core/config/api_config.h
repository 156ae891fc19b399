/*
 * Declares the static builders that turn ids and query values into backend paths, with the base
 * address they are relative to. A caller builds a path, catches ApiPathError if the text may be
 * unusable, and joins the path to baseUrl. Builders take raw values: encoding one beforehand would
 * encode it twice, turning "%2F" into "%252F". The paths do not carry an HTTP method, so several
 * operations can share one. The base is shared by the whole process and should be set before the
 * first request that needs it.
 */
#pragma once

#include <QString>
#include <stdexcept>

// Thrown by a path builder for an id that cannot name a record (empty, blank, "." or "..").
class ApiPathError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Addresses of the backend: the API base, the websocket base and one builder per path with a
// variable part. Builders return a path relative to the base; every value is percent-encoded.
class ApiConfig {
public:
    // All members are static and the base lives in the source file, so an instance would have
    // nothing to hold.
    ApiConfig() = delete;

    // Scheme and host[:port], without a trailing slash.
    static QString baseUrl();
    // Trims white space and trailing slashes but does not check that the rest is a URL. May be
    // called from any thread; strings returned earlier by baseUrl or wsUrl do not change.
    static void setBaseUrl(const QString& url);
    // The base with its first "http" replaced by "ws" ("https" gives "wss").
    static QString wsUrl();

    // One path segment: percent-encoded ("/" becomes %2F); throws ApiPathError for an empty or
    // blank value and for the dot segments "." and "..".
    static QString segment(const QString& value);
    // Never throws ApiPathError: a number cannot be blank or a dot segment.
    static QString segment(qint64 value);
    // One query value, percent-encoded ("&", "=", "+" included); throws ApiPathError when empty.
    static QString queryValue(const QString& value);

    // Client
    static QString clientAcceptGymInvite(const QString& id);
    static QString clientConsentCheck(const QString& id);
    static QString clientFullDetails(const QString& id);
    // For callers that hold the id as a number; it spares them the conversion and the ApiPathError
    // case.
    static QString clientFullDetails(qint64 id);
    static QString clientGymInvite(const QString& id);
    static QString clientGymInvitePaymentOptions(const QString& id);
    static QString clientGymInviteStartOnlineCheckout(const QString& id);
    static QString clientNutritionistAvailableSlots(const QString& id);
    static QString clientNutritionistSessionRate(const QString& id);
    static QString clientRejectGymInvite(const QString& id);
    static QString clientUpdateWorkout(const QString& id);
    static QString dietBarcode(const QString& id);
    // The parameter is called id, but the value is whatever text identifies the day to the
    // backend; its format is not checked here.
    static QString dietLogForDate(const QString& id);
    static QString memberProfile(const QString& id);
    static QString trainerAvailableSlots(const QString& id);
    static QString trainerSessionRate(const QString& id);
    // Accepts only a number, so text ids must be converted, and a failed conversion handled,
    // before the call.
    static QString weeklyMealPlanDelete(qint64 id);

    // Community, messages, notifications, friends, users and progress photos
    static QString communityPostComments(const QString& id);
    // Same form as a plain post address: send it with the method that deletes.
    static QString communityPostDelete(const QString& id);
    static QString communityPostParticipate(const QString& id);
    static QString communityPostSaveToMyPlans(const QString& id);
    // Expects a conversation's id; deleteMessage and reactToMessage expect a message's.
    static QString conversationMessages(const QString& id);
    static QString deleteMessage(const QString& id);
    static QString friendProgress(const QString& id);
    static QString friendRemove(const QString& id);
    static QString friendRequestCancel(qint64 id);
    // Marks by conversation: pass the id given to conversationMessages.
    static QString markRead(const QString& id);
    static QString notificationRead(const QString& id);
    // Takes the same numeric photo id as physiquePhotoFavorite, which adds "/favorite" to this
    // path.
    static QString physiquePhotoDelete(qint64 id);
    static QString physiquePhotoFavorite(qint64 id);
    static QString reactToMessage(const QString& id);
    static QString userFollow(const QString& id);
    static QString userFollowers(const QString& id);
    static QString userFollowing(const QString& id);

    // Exercises
    static QString exercise(const QString& id);
    // Builds on the exercise path, so the id is the exercise's and not one of a video.
    static QString exerciseVideoComplete(const QString& id);

    // Nutritionist
    static QString nutritionistClientDetail(const QString& id);
    static QString nutritionistClientDietConsistency(const QString& id);
    static QString nutritionistClientWeeklyMealPlan(const QString& id);
    static QString nutritionistClientWeightHistory(const QString& id);

    // Owner and card terminals
    static QString ownerActivityType(const QString& id);
    static QString ownerApproveTrainer(const QString& id);
    static QString ownerAutomatedMessage(const QString& id);
    static QString ownerAutomatedMessageToggle(const QString& id);
    static QString ownerConfirmFiscalPrint(const QString& id);
    // Takes a filter value, not an id, and returns a path that already has its "?": further
    // parameters must be joined with "&".
    static QString ownerCrmPipelineClients(const QString& value);
    // Also returns a path with a query, but its value is sent as "bucket".
    static QString ownerCrmSubscriptionPipelineClients(const QString& value);
    static QString ownerFacilitiesForType(const QString& id);
    static QString ownerFacilityAvailability(const QString& id);
    static QString ownerOffer(const QString& id);
    static QString ownerRefiscalizePayment(const QString& id);
    // Uses the same payment id position as ownerConfirmFiscalPrint and ownerRefiscalizePayment;
    // only the last segment tells the three operations apart.
    static QString ownerRefundPayment(const QString& id);
    static QString ownerRejectTrainer(const QString& id);
    static QString ownerSmtpOAuthAuthorize(const QString& id);
    static QString ownerSubscriptionPlan(const QString& id);
    static QString ownerTrainerCommission(const QString& id);
    static QString terminalPaymentStatus(const QString& id);

    // Staff
    static QString staffApproveCertificate(qint64 id);
    static QString staffApproveTransfer(const QString& id);
    static QString staffCancelGymInvite(const QString& id);
    static QString staffClientAnagrafica(const QString& id);
    // Same path as the text overload, without its exception.
    static QString staffClientAnagrafica(qint64 id);
    static QString staffConfirmGymInvitePaperwork(const QString& id);
    static QString staffDeleteCertificate(const QString& id);
    static QString staffKickClient(const QString& id);
    static QString staffMember(const QString& id);
    static QString staffMemberPhone(const QString& id);
    static QString staffPhotoSnapSessionStatus(const QString& id);
    // Numeric, unlike the id of staffDeleteCertificate, staffUpdateCertificate and
    // staffUploadCertificate.
    static QString staffRejectCertificate(qint64 id);
    static QString staffRejectTransfer(const QString& id);
    static QString staffSigningSessionStatus(const QString& id);
    static QString staffTesseraById(const QString& id);
    static QString staffUpdateCertificate(const QString& id);
    static QString staffUploadCertificate(const QString& id);
    static QString waiverDetail(const QString& id);

    // Trainer
    static QString trainerAcceptAppointment(const QString& id);
    static QString trainerClientDietConsistency(const QString& id);
    static QString trainerClientNotes(const QString& id);
    // The id names the client whose notes are meant; a single note is reached through
    // trainerNoteById.
    static QString trainerClientNotes(qint64 id);
    static QString trainerClientStrengthProgress(const QString& id);
    static QString trainerClientWeekStreak(const QString& id);
    static QString trainerClientWeightHistory(const QString& id);
    static QString trainerClientWorkoutLog(const QString& id);
    static QString trainerClientWorkoutLog(qint64 id);
    static QString trainerCourse(const QString& id);
    static QString trainerCourseLessons(const QString& id);
    static QString trainerCourseSchedule(const QString& id);
    static QString trainerDeclineAppointment(const QString& id);
    // Needs the lesson's id alone, as trainerLessonDelete does; the course is not part of either
    // path.
    static QString trainerLessonComplete(qint64 id);
    static QString trainerLessonDelete(qint64 id);
    static QString trainerNoteById(const QString& id);
    static QString trainerSplit(const QString& id);
    static QString trainerWorkout(const QString& id);
};
