#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>

// A gym invitation as the backend keeps it: the status it has reached, the stage that says
// what the client has to do next, the time the signed papers were confirmed. Ids travel and
// are compared in their text form.
namespace gyminvite {

inline constexpr const char* kPending = "pending";
inline constexpr const char* kAccepted = "accepted";
inline constexpr const char* kCompleted = "completed";
inline constexpr const char* kRejected = "rejected";
inline constexpr const char* kCancelled = "cancelled";
inline constexpr const char* kAwaitingPaperwork = "awaiting_paperwork";
inline constexpr const char* kAwaitingPayment = "awaiting_payment";

// A value in text form: texts as they are, whole numbers without a decimal part, anything
// else (null, missing, objects) empty.
QString text(const QJsonValue& value);

struct GymInviteRecord {
    QString status;            // "pending" when missing
    QString stage;             // "pending" when missing
    QString paperworkSignedAt; // empty before the desk confirms the papers
    QJsonObject raw;

    static GymInviteRecord from(const QJsonObject& object);
    bool isCompleted() const { return status == QLatin1String(kCompleted); }
    bool isSigned() const { return !paperworkSignedAt.isEmpty(); }
};

// The desk's own stage from a status report: "accepted" splits on the signing time, the
// other final statuses are taken as they are, "pending" and anything unknown keep current.
QString deskStage(const QString& current, const QString& status, const QString& signedAt);

// The list row's label of an open invitation.
enum class RowLabel { waiting, paperwork, payment };
RowLabel rowLabel(const QJsonObject& row);

// The backend's `detail` of a failed request, as a text, when the answer is a JSON object
// holding a text or a number there; otherwise fallback (never an empty or "null" text).
QString detailOr(const std::exception_ptr& error, const QString& fallback);
// The HTTP status of a failed request; 0 without an answer.
int statusOf(const std::exception_ptr& error);

// A picture: a full address as it is, a path joined to the API base.
QString pictureUrl(const QString& value, const QString& apiBase);

// "€39.90", then " / " + billing_interval when present; empty when price is not a number.
QString pointPrice(const QJsonObject& plan);
// The picker's price: "€120,00" + the period suffix ("/mese", " / 3 mesi", " / 6 mesi");
// empty when price is not a number.
QString commaPriceWithPeriod(const QJsonObject& plan);

} // namespace gyminvite
