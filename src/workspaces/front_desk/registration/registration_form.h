#pragma once

#include "core/utils/ordered_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Everything the registration's steps edit, as plain values. The views write into it; the
// checks, the summary and the request body are worked out from it alone.
struct RegistrationForm {
    // Informazioni
    QString lastName;
    QString firstName;
    QString phone;
    QString email;
    QString username;
    QString dateOfBirth;                 // "YYYY-MM-DD" or empty
    std::optional<QString> profilePhoto; // a data URL

    // Anagrafica EPS
    bool foreignMember = false;
    QString fiscalCode;
    std::optional<QString> idDocumentType; // "carta_identita", "passaporto", "patente"
    QString idDocumentNumber;
    QString idDocumentExpiry;
    QString residenceCountry = QStringLiteral("Italia");
    std::optional<QString> gender; // "male" or "female"
    QString placeOfBirth;
    QString countryOfBirth = QStringLiteral("Italia");
    std::optional<QString> provinceOfBirth;
    QString address;
    QString streetNumber;
    QString city;
    std::optional<QString> province;
    QString postalCode;
    QString nationality = QStringLiteral("Italiana");

    // Documenti
    QString documentType = QStringLiteral("waiver"); // or "medical_certificate"
    std::optional<QString> waiverText;
    enum class WaiverLoad { loading, loaded, failed };
    WaiverLoad waiverLoad = WaiverLoad::loading;
    bool waiverSigned = false;
    std::optional<QString> signatureData;
    std::optional<QString> certificateData;
    std::optional<QString> certificateFileName;

    // Piano
    QJsonArray plans;
    std::optional<QString> selectedPlanId;
    QString paymentMethod = QStringLiteral("cash"); // or "terminal"
};

namespace registration {

inline const QString kWaiver = QStringLiteral("waiver");
inline const QString kMedicalCertificate = QStringLiteral("medical_certificate");

// "Informazioni", "Anagrafica EPS", "Documenti", "Piano", "Riepilogo".
QString stepName(int step);
constexpr int kStepCount = 5;

// Surname first: "Rossi Mario"; blanks at the ends trimmed.
QString fullName(const RegistrationForm& form);
// First name first, for the payment confirmation; nothing when both are blank.
std::optional<QString> payerName(const RegistrationForm& form);

// The country of birth counts as Italy: empty, "italia", "italy", "it", "ita" (any case, trimmed).
bool bornInItaly(const QString& countryOfBirth);

// The message that keeps "Avanti" on step; empty when the step may be left.
QString stepCheck(const RegistrationForm& form, int step);

// The selected plan: nothing with none selected; an empty map when the id is not in the list.
std::optional<QJsonObject> selectedPlan(const RegistrationForm& form);
// The plan's "price" as a number (a number or a numeric text), 0 when missing.
double planAmount(const QJsonObject& plan);
// "€30/mese", "€189/3 mesi", "€120/anno": the price and the period of the plan's duration.
QString planPriceText(const QJsonObject& plan);

// The label of a payment method key in the payment confirmation.
QString methodLabel(const QString& key);

// The summary's rows in order (label, value).
QList<QPair<QString, QString>> summaryRows(const RegistrationForm& form);

// The onboard-client body, keys in their fixed order.
OJson payload(const RegistrationForm& form);

// "data:<type>;base64,<bytes>".
QString dataUrl(const QString& mediaType, const QByteArray& bytes);
// The type of a certificate's bytes: image/jpeg, image/png or application/pdf by their first
// bytes, else by the file name's extension; application/octet-stream when neither tells.
QString documentMediaType(const QByteArray& bytes, const QString& fileName);
// The bytes of a data URL (the base64 after its last comma).
QByteArray dataUrlBytes(const QString& dataUrl);

// "YYYY-MM-DD".
QString isoDay(int year, int month, int day);

} // namespace registration
