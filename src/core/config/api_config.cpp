/*
 * Builds the backend's request paths and keeps the process-wide API base they are relative to. The
 * base is one lazily made string, read and replaced only under its mutex, so callers on different
 * threads get a whole value. Builders that place an id in the path go through withId: text ids
 * pass through segment, which encodes them or throws ApiPathError, while integer ids are simply
 * printed. The two CRM builders append a query value through queryValue instead. No path builder
 * reads the base, so changing it leaves paths already built as they were.
 */
#include "core/config/api_config.h"

#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

namespace {

// A function-local static is constructed on first use, and C++ makes that construction
// thread-safe, so the lock works even when called during static initialisation elsewhere.
QMutex& baseMutex() {
    static QMutex mutex;
    return mutex;
}

// Hands out a reference to the shared string itself: hold baseMutex for as long as the reference
// is in use, as baseUrl and setBaseUrl do.
QString& baseValue() {
    static QString value = QStringLiteral("https://api.corvanta.app");
    return value;
}

// Only the id is encoded; prefix and suffix are copied as they are, so they must be Latin-1 text
// that already fits a URL. For example "/api/friends/", "a/b" and "/progress" give
// "/api/friends/a%2Fb/progress". When segment throws, the exception passes through and the builder
// returns no partial path.
QString withId(const char* prefix, const QString& id, const char* suffix = "") {
    return QLatin1String(prefix) + ApiConfig::segment(id) + QLatin1String(suffix);
}

// Decimal digits and a leading minus need no encoding, so this overload skips segment and its
// ApiPathError checks. Zero and negative ids go into the path unchanged.
QString withId(const char* prefix, qint64 id, const char* suffix = "") {
    return QLatin1String(prefix) + QString::number(id) + QLatin1String(suffix);
}

} // namespace

QString ApiConfig::baseUrl() {
    // The lock outlives the copy made for the return value, so the caller gets its own string and
    // needs no lock afterwards.
    QMutexLocker lock(&baseMutex());
    return baseValue();
}

void ApiConfig::setBaseUrl(const QString& url) {
    QString value = url.trimmed();
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    // Taken only once the new value is ready, so readers wait for no more than the assignment. An
    // empty value is stored too; the built-in default does not come back.
    QMutexLocker lock(&baseMutex());
    baseValue() = value;
}

QString ApiConfig::wsUrl() {
    // baseUrl takes and releases the mutex itself. QMutex is not recursive by default, so holding
    // it around this call would deadlock.
    QString url = baseUrl();
    // Replacing just these four letters serves both schemes, because the "s" of "https" stays
    // behind. The search is case-sensitive.
    const qsizetype at = url.indexOf(QLatin1String("http"));
    // A base without "http" is returned unchanged.
    if (at >= 0)
        url.replace(at, 4, QLatin1String("ws"));
    return url;
}

// The blank test looks at a trimmed copy, but the original value is what gets encoded: " 7" passes
// and becomes "%207". Only the exact values "." and ".." are refused as dot segments; "a.b" or
// "..." go through.
QString ApiConfig::segment(const QString& value) {
    if (value.trimmed().isEmpty())
        throw ApiPathError("empty id in an API path");
    // QUrl decodes %2E back to ".", so a dot segment cannot be made safe by encoding: it would
    // climb out of the resource path.
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        throw ApiPathError("dot segment as id in an API path");
    // The value is encoded as UTF-8 bytes, leaving letters, digits, "-", ".", "_" and "~" as they
    // are. The result is pure ASCII, so fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString ApiConfig::segment(qint64 value) {
    return QString::number(value);
}

// Has no dot check, unlike segment: after the "?" a dot does not move through the path. The value
// "a&b=c" becomes "a%26b%3Dc" and so cannot add a second parameter.
QString ApiConfig::queryValue(const QString& value) {
    if (value.trimmed().isEmpty())
        throw ApiPathError("empty query value in an API path");
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Client
QString ApiConfig::clientAcceptGymInvite(const QString& id) {
    return withId("/api/client/gym-invite/", id, "/accept");
}
// The id ends the path here, so withId's default empty suffix applies.
QString ApiConfig::clientConsentCheck(const QString& id) {
    return withId("/api/client/consent/check/", id);
}
// Lives under the plural "/api/clients/", unlike the "/api/client/" paths around it.
QString ApiConfig::clientFullDetails(const QString& id) {
    return withId("/api/clients/", id, "/full-details");
}
// Gives the same path as the text overload for the same number: 42 and "42" both end in
// "/42/full-details".
QString ApiConfig::clientFullDetails(qint64 id) {
    return withId("/api/clients/", id, "/full-details");
}
// The bare invite path; the accept, reject, payment-options and start-online-checkout builders add
// one more segment to it.
QString ApiConfig::clientGymInvite(const QString& id) {
    return withId("/api/client/gym-invite/", id);
}
QString ApiConfig::clientGymInvitePaymentOptions(const QString& id) {
    return withId("/api/client/gym-invite/", id, "/payment-options");
}
QString ApiConfig::clientGymInviteStartOnlineCheckout(const QString& id) {
    return withId("/api/client/gym-invite/", id, "/start-online-checkout");
}
QString ApiConfig::clientNutritionistAvailableSlots(const QString& id) {
    return withId("/api/client/nutritionists/", id, "/available-slots");
}
QString ApiConfig::clientNutritionistSessionRate(const QString& id) {
    return withId("/api/client/nutritionists/", id, "/session-rate");
}
QString ApiConfig::clientRejectGymInvite(const QString& id) {
    return withId("/api/client/gym-invite/", id, "/reject");
}
// The path carries no verb, so the update is expressed by the HTTP method the caller picks.
QString ApiConfig::clientUpdateWorkout(const QString& id) {
    return withId("/api/client/workout/", id);
}
// The code stays text, which keeps its leading zeros: "0123" is sent as "0123".
QString ApiConfig::dietBarcode(const QString& id) {
    return withId("/api/client/diet/barcode/", id);
}
// The argument fills a single segment: a date written with hyphens passes unchanged, while each
// slash in one would become %2F.
QString ApiConfig::dietLogForDate(const QString& id) {
    return withId("/api/client/diet-log/", id);
}
QString ApiConfig::memberProfile(const QString& id) {
    return withId("/api/client/member/", id);
}
QString ApiConfig::trainerAvailableSlots(const QString& id) {
    return withId("/api/client/trainers/", id, "/available-slots");
}
QString ApiConfig::trainerSessionRate(const QString& id) {
    return withId("/api/client/trainers/", id, "/session-rate");
}
QString ApiConfig::weeklyMealPlanDelete(qint64 id) {
    return withId("/api/client/weekly-meal-plan/", id);
}

// Community, messages, notifications, friends, users and progress photos
QString ApiConfig::communityPostComments(const QString& id) {
    return withId("/api/community/posts/", id, "/comments");
}
// Only the post's own path; nothing in the string says delete, so the caller's HTTP method must.
QString ApiConfig::communityPostDelete(const QString& id) {
    return withId("/api/community/posts/", id);
}
QString ApiConfig::communityPostParticipate(const QString& id) {
    return withId("/api/community/posts/", id, "/participate");
}
QString ApiConfig::communityPostSaveToMyPlans(const QString& id) {
    return withId("/api/community/posts/", id, "/save-to-my-plans");
}
QString ApiConfig::conversationMessages(const QString& id) {
    return withId("/api/messages/conversation/", id);
}
// Here the id follows "/api/messages/" directly and names a message; conversationMessages and
// markRead put a fixed "conversation" segment before theirs.
QString ApiConfig::deleteMessage(const QString& id) {
    return withId("/api/messages/", id);
}
QString ApiConfig::friendProgress(const QString& id) {
    return withId("/api/friends/", id, "/progress");
}
QString ApiConfig::friendRemove(const QString& id) {
    return withId("/api/friends/", id);
}
// The "request" segment keeps request ids apart from the ids friendRemove places straight after
// "/api/friends/".
QString ApiConfig::friendRequestCancel(qint64 id) {
    return withId("/api/friends/request/", id);
}
// Takes the same id as conversationMessages, since the read mark is set on the conversation's path
// and not on a message's.
QString ApiConfig::markRead(const QString& id) {
    return withId("/api/messages/conversation/", id, "/read");
}
QString ApiConfig::notificationRead(const QString& id) {
    return withId("/api/notifications/", id, "/read");
}
QString ApiConfig::physiquePhotoDelete(qint64 id) {
    return withId("/api/physique/photo/", id);
}
QString ApiConfig::physiquePhotoFavorite(qint64 id) {
    return withId("/api/physique/photo/", id, "/favorite");
}
QString ApiConfig::reactToMessage(const QString& id) {
    return withId("/api/messages/", id, "/react");
}
QString ApiConfig::userFollow(const QString& id) {
    return withId("/api/users/", id, "/follow");
}
QString ApiConfig::userFollowers(const QString& id) {
    return withId("/api/users/", id, "/followers");
}
QString ApiConfig::userFollowing(const QString& id) {
    return withId("/api/users/", id, "/following");
}

// Exercises
QString ApiConfig::exercise(const QString& id) {
    return withId("/api/exercises/", id);
}
QString ApiConfig::exerciseVideoComplete(const QString& id) {
    return withId("/api/exercises/", id, "/video/complete");
}

// Nutritionist
QString ApiConfig::nutritionistClientDetail(const QString& id) {
    return withId("/api/nutritionist/client/", id);
}
QString ApiConfig::nutritionistClientDietConsistency(const QString& id) {
    return withId("/api/nutritionist/client/", id, "/diet-consistency");
}
QString ApiConfig::nutritionistClientWeeklyMealPlan(const QString& id) {
    return withId("/api/nutritionist/client/", id, "/weekly-meal-plan");
}
QString ApiConfig::nutritionistClientWeightHistory(const QString& id) {
    return withId("/api/nutritionist/client/", id, "/weight-history");
}

// Owner and card terminals
QString ApiConfig::ownerActivityType(const QString& id) {
    return withId("/api/owner/activity-types/", id);
}
QString ApiConfig::ownerApproveTrainer(const QString& id) {
    return withId("/api/owner/approve-trainer/", id);
}
QString ApiConfig::ownerAutomatedMessage(const QString& id) {
    return withId("/api/owner/automated-messages/", id);
}
QString ApiConfig::ownerAutomatedMessageToggle(const QString& id) {
    return withId("/api/owner/automated-messages/", id, "/toggle");
}
QString ApiConfig::ownerConfirmFiscalPrint(const QString& id) {
    return withId("/api/owner/payments/", id, "/fiscal-confirm");
}
// An empty status throws instead of producing a bare "?status=". A value such as "a b" gives
// "?status=a%20b".
QString ApiConfig::ownerCrmPipelineClients(const QString& value) {
    return QStringLiteral("/api/owner/crm/pipeline-clients?status=") + queryValue(value);
}
// The parameter is named "bucket" here, not "status", so the two pipeline builders are not
// interchangeable.
QString ApiConfig::ownerCrmSubscriptionPipelineClients(const QString& value) {
    return QStringLiteral("/api/owner/crm/subscription-pipeline-clients?bucket=") +
           queryValue(value);
}
QString ApiConfig::ownerFacilitiesForType(const QString& id) {
    return withId("/api/owner/facilities/", id);
}
// Extends the path ownerFacilitiesForType builds, with the id in the same position.
QString ApiConfig::ownerFacilityAvailability(const QString& id) {
    return withId("/api/owner/facilities/", id, "/availability");
}
QString ApiConfig::ownerOffer(const QString& id) {
    return withId("/api/owner/offers/", id);
}
QString ApiConfig::ownerRefiscalizePayment(const QString& id) {
    return withId("/api/owner/payments/", id, "/refiscalize");
}
QString ApiConfig::ownerRefundPayment(const QString& id) {
    return withId("/api/owner/payments/", id, "/refund");
}
QString ApiConfig::ownerRejectTrainer(const QString& id) {
    return withId("/api/owner/reject-trainer/", id);
}
QString ApiConfig::ownerSmtpOAuthAuthorize(const QString& id) {
    return withId("/api/owner/smtp-oauth/", id, "/authorize");
}
QString ApiConfig::ownerSubscriptionPlan(const QString& id) {
    return withId("/api/owner/subscription-plans/", id);
}
QString ApiConfig::ownerTrainerCommission(const QString& id) {
    return withId("/api/owner/trainers/", id, "/commission");
}
// Sits under "/api/terminal/", outside the "/api/owner/" prefix of its neighbours.
QString ApiConfig::terminalPaymentStatus(const QString& id) {
    return withId("/api/terminal/payment-status/", id);
}

// Staff
QString ApiConfig::staffApproveCertificate(qint64 id) {
    return withId("/api/staff/approve-certificate/", id);
}
QString ApiConfig::staffApproveTransfer(const QString& id) {
    return withId("/api/staff/approve-transfer/", id);
}
QString ApiConfig::staffCancelGymInvite(const QString& id) {
    return withId("/api/staff/gym-invite/", id, "/cancel");
}
QString ApiConfig::staffClientAnagrafica(const QString& id) {
    return withId("/api/staff/clients/", id, "/anagrafica");
}
QString ApiConfig::staffClientAnagrafica(qint64 id) {
    return withId("/api/staff/clients/", id, "/anagrafica");
}
QString ApiConfig::staffConfirmGymInvitePaperwork(const QString& id) {
    return withId("/api/staff/gym-invite/", id, "/confirm-paperwork");
}
QString ApiConfig::staffDeleteCertificate(const QString& id) {
    return withId("/api/staff/delete-certificate/", id);
}
QString ApiConfig::staffKickClient(const QString& id) {
    return withId("/api/staff/kick-client/", id);
}
QString ApiConfig::staffMember(const QString& id) {
    return withId("/api/staff/member/", id);
}
// The staffMember path plus one segment, so both need the same id.
QString ApiConfig::staffMemberPhone(const QString& id) {
    return withId("/api/staff/member/", id, "/phone");
}
QString ApiConfig::staffPhotoSnapSessionStatus(const QString& id) {
    return withId("/api/staff/photo-snap-session/", id, "/status");
}
QString ApiConfig::staffRejectCertificate(qint64 id) {
    return withId("/api/staff/reject-certificate/", id);
}
QString ApiConfig::staffRejectTransfer(const QString& id) {
    return withId("/api/staff/reject-transfer/", id);
}
QString ApiConfig::staffSigningSessionStatus(const QString& id) {
    return withId("/api/staff/signing-session/", id, "/status");
}
QString ApiConfig::staffTesseraById(const QString& id) {
    return withId("/api/staff/tessera/", id);
}
QString ApiConfig::staffUpdateCertificate(const QString& id) {
    return withId("/api/staff/update-certificate/", id);
}
QString ApiConfig::staffUploadCertificate(const QString& id) {
    return withId("/api/staff/upload-certificate/", id);
}
// Its path is a staff one although the name lacks the prefix.
QString ApiConfig::waiverDetail(const QString& id) {
    return withId("/api/staff/waiver/", id);
}

// Trainer
QString ApiConfig::trainerAcceptAppointment(const QString& id) {
    return withId("/api/trainer/appointments/", id, "/accept");
}
QString ApiConfig::trainerClientDietConsistency(const QString& id) {
    return withId("/api/trainer/client/", id, "/diet-consistency");
}
QString ApiConfig::trainerClientNotes(const QString& id) {
    return withId("/api/trainer/client/", id, "/notes");
}
QString ApiConfig::trainerClientNotes(qint64 id) {
    return withId("/api/trainer/client/", id, "/notes");
}
QString ApiConfig::trainerClientStrengthProgress(const QString& id) {
    return withId("/api/trainer/client/", id, "/strength-progress");
}
QString ApiConfig::trainerClientWeekStreak(const QString& id) {
    return withId("/api/trainer/client/", id, "/week-streak");
}
QString ApiConfig::trainerClientWeightHistory(const QString& id) {
    return withId("/api/trainer/client/", id, "/weight-history");
}
QString ApiConfig::trainerClientWorkoutLog(const QString& id) {
    return withId("/api/trainer/client/", id, "/workout-log");
}
QString ApiConfig::trainerClientWorkoutLog(qint64 id) {
    return withId("/api/trainer/client/", id, "/workout-log");
}
QString ApiConfig::trainerCourse(const QString& id) {
    return withId("/api/trainer/courses/", id);
}
// Lists lessons below a course, so the id is the course's: 7 gives
// "/api/trainer/courses/7/lessons".
QString ApiConfig::trainerCourseLessons(const QString& id) {
    return withId("/api/trainer/courses/", id, "/lessons");
}
QString ApiConfig::trainerCourseSchedule(const QString& id) {
    return withId("/api/trainer/courses/", id, "/schedule");
}
QString ApiConfig::trainerDeclineAppointment(const QString& id) {
    return withId("/api/trainer/appointments/", id, "/decline");
}
// Addresses a lesson by its own id with no course in the path: 12 gives
// "/api/trainer/courses/lessons/12/complete". A course id would build an equally valid-looking
// path, so the compiler cannot catch a mix-up.
QString ApiConfig::trainerLessonComplete(qint64 id) {
    return withId("/api/trainer/courses/lessons/", id, "/complete");
}
QString ApiConfig::trainerLessonDelete(qint64 id) {
    return withId("/api/trainer/courses/lessons/", id);
}
// Takes a note's id, whereas trainerClientNotes takes a client's.
QString ApiConfig::trainerNoteById(const QString& id) {
    return withId("/api/trainer/notes/", id);
}
QString ApiConfig::trainerSplit(const QString& id) {
    return withId("/api/trainer/splits/", id);
}
QString ApiConfig::trainerWorkout(const QString& id) {
    return withId("/api/trainer/workouts/", id);
}
