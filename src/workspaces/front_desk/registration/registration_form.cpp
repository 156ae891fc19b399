/*
 * Works out what the registration wizard checks, shows and sends from a RegistrationForm value,
 * without changing the form. stepCheck decides whether a step may be left, summaryRows turns the
 * same fields into labels, and payload builds the request body from them. selectedPlan looks the
 * chosen id up in the form's plans for the summary, while payload sends that id as it stands. The
 * last functions turn file bytes into data URLs and back, name their media type and format dates.
 */
#include "workspaces/front_desk/registration/registration_form.h"
#include "core/utils/display_labels.h"
#include "core/utils/money_format.h"

#include <QJsonValue>
#include <QLocale>

namespace registration {

namespace {

// Whitespace alone counts as blank, so three spaces in a required field still fail stepCheck.
bool formTextBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Adds key with the trimmed text when that is not empty.
void addFormTextIfSet(OJson& body, const QString& key, const QString& text)
{
    const QString t = text.trimmed();
    if (!t.isEmpty())
        body.set(key, t);
}

// Brings a plan's id to text so that it can be compared with selectedPlanId: the text "12" and the
// number 12 both give "12". A missing id gives an empty text.
QString formPlanIdText(const QJsonValue& id)
{
    if (id.isString())
        return id.toString();
    if (id.isDouble())
        return QString::number(id.toDouble(), 'g', QLocale::FloatingPointShortest);
    return id.toVariant().toString();
}

} // namespace

// Steps count from 0; an index outside the list gives an empty text instead of an out-of-range
// read, so stepName(5) is empty.
QString stepName(int step)
{
    static const QStringList names{QStringLiteral("Informazioni"), QStringLiteral("Anagrafica EPS"),
                                   QStringLiteral("Documenti"), QStringLiteral("Piano"),
                                   QStringLiteral("Riepilogo")};
    return step >= 0 && step < names.size() ? names.at(step) : QString();
}

QString fullName(const RegistrationForm& form)
{
    // The outer trim removes the joining space when one name is blank: an empty surname and
    // "Mario" give "Mario", not " Mario".
    return (form.lastName.trimmed() + QLatin1Char(' ') + form.firstName.trimmed()).trimmed();
}

std::optional<QString> payerName(const RegistrationForm& form)
{
    const QString name = (form.firstName.trimmed() + QLatin1Char(' ') + form.lastName.trimmed()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

bool bornInItaly(const QString& countryOfBirth)
{
    const QString c = countryOfBirth.trimmed().toLower();
    // An empty country counts as Italy, so clearing that field does not make the draft drop the
    // province of birth.
    return c.isEmpty() || c == QLatin1String("italia") || c == QLatin1String("italy")
        || c == QLatin1String("it") || c == QLatin1String("ita");
}

// Only steps 0 and 2, counted as in stepName, can hold the user back; any other number returns an
// empty text.
QString stepCheck(const RegistrationForm& form, int step)
{
    if (step == 0) {
        if (formTextBlank(form.lastName) || formTextBlank(form.firstName) || formTextBlank(form.phone)
            || formTextBlank(form.username))
            return QStringLiteral("Compila i campi obbligatori");
    } else if (step == 2) {
        // Any type other than the medical certificate is held to the waiver rule, here as in
        // summaryRows and payload.
        if (form.documentType == kMedicalCertificate) {
            if (!form.certificateData || form.certificateData->isEmpty())
                return QStringLiteral("Carica il certificato medico");
        } else if (!form.waiverSigned || !form.signatureData || form.signatureData->isEmpty()) {
            return QStringLiteral("Il cliente deve firmare la liberatoria");
        }
    }
    return {};
}

std::optional<QJsonObject> selectedPlan(const RegistrationForm& form)
{
    if (!form.selectedPlanId)
        return std::nullopt;
    for (const QJsonValue& v : form.plans) {
        const QJsonObject plan = v.toObject();
        if (formPlanIdText(plan.value(QStringLiteral("id"))) == *form.selectedPlanId)
            return plan;
    }
    // A selection that the list does not hold must differ from no selection: summaryRows shows "-"
    // for this empty object and "Nessuno" for nullopt.
    return QJsonObject{};
}

double planAmount(const QJsonObject& plan)
{
    const QJsonValue price = plan.value(QStringLiteral("price"));
    if (price.isDouble())
        return price.toDouble();
    if (price.isString()) {
        bool ok = false;
        // The whole text must parse, with a point for decimals: " 29.90 " gives 29.9, while
        // "29,90" fails and gives 0.
        const double d = price.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

QString planPriceText(const QJsonObject& plan)
{
    const QJsonValue price = plan.value(QStringLiteral("price"));
    double amount = 0;
    if (price.isDouble())
        amount = price.toDouble();
    else if (price.isString())
        amount = price.toString().trimmed().toDouble();
    const bool yearly = plan.value(QStringLiteral("billing_interval")).toString() == QLatin1String("year");
    // Two decimals, or none for whole euros: never "€29.9".
    return formatMoney(amount, MoneyStyle::euroPointAdaptive) + QLatin1Char('/')
        + (yearly ? QStringLiteral("anno") : QStringLiteral("mese"));
}

// The keys tested here have wording of their own for the payment confirmation; the others fall
// through to the shared label.
QString methodLabel(const QString& key)
{
    if (key == QLatin1String("cash"))
        return QStringLiteral("Contanti");
    if (key == QLatin1String("pos") || key == QLatin1String("terminal"))
        return QStringLiteral("POS bancario");
    if (key == QLatin1String("qr"))
        return QStringLiteral("QR / online");
    if (key == QLatin1String("card"))
        return QStringLiteral("Carta (manuale)");
    if (key == QLatin1String("bank") || key == QLatin1String("bank_transfer"))
        return QStringLiteral("Bonifico");
    return labels::paymentMethod(key);
}

// Gives five rows, or six when there is an email. Apart from the name, which fullName trims, the
// contact values appear as typed.
QList<QPair<QString, QString>> summaryRows(const RegistrationForm& form)
{
    QList<QPair<QString, QString>> rows;
    rows.append({QStringLiteral("Cliente"), fullName(form)});
    rows.append({QStringLiteral("Username"), form.username});
    rows.append({QStringLiteral("Telefono"), form.phone});
    if (!form.email.isEmpty())
        rows.append({QStringLiteral("Email"), form.email});
    QString document;
    // The file name counts only while the certificate's data is there too; a name alone still
    // reads as not loaded.
    if (form.documentType == kMedicalCertificate)
        document = form.certificateFileName && form.certificateData ? *form.certificateFileName
                                                                    : QStringLiteral("Certificato non caricato");
    else
        document = form.waiverSigned ? QStringLiteral("Liberatoria firmata")
                                     : QStringLiteral("Liberatoria non firmata");
    rows.append({QStringLiteral("Documento"), document});
    QString plan = QStringLiteral("Nessuno");
    if (const auto p = selectedPlan(form)) {
        if (p->isEmpty())
            plan = QStringLiteral("-");
        else if (const QString name = p->value(QStringLiteral("name")).toString(); !name.isEmpty())
            plan = name;
    }
    rows.append({QStringLiteral("Piano"), plan});
    return rows;
}

// The fields set directly at the top are sent even when empty, while those that go through
// addFormTextIfSet leave no key when blank.
OJson payload(const RegistrationForm& form)
{
    OJson body = OJson::object();
    body.set(QStringLiteral("first_name"), form.firstName.trimmed());
    body.set(QStringLiteral("last_name"), form.lastName.trimmed());
    body.set(QStringLiteral("phone"), form.phone.trimmed());
    body.set(QStringLiteral("username"), form.username.trimmed());
    body.set(QStringLiteral("email"), form.email.trimmed());
    body.set(QStringLiteral("date_of_birth"), form.dateOfBirth.trimmed());
    if (form.selectedPlanId)
        body.set(QStringLiteral("plan_id"), *form.selectedPlanId);
    body.set(QStringLiteral("payment_method"), form.paymentMethod);
    body.set(QStringLiteral("document_type"), form.documentType);
    // The two sides exclude each other: what was typed on the side not in use stays in the form
    // but is kept out of the body.
    if (!form.foreignMember) {
        addFormTextIfSet(body, QStringLiteral("fiscal_code"), form.fiscalCode);
    } else {
        if (form.idDocumentType && !form.idDocumentType->isEmpty())
            body.set(QStringLiteral("id_document_type"), *form.idDocumentType);
        addFormTextIfSet(body, QStringLiteral("id_document_number"), form.idDocumentNumber);
        addFormTextIfSet(body, QStringLiteral("id_document_expiry"), form.idDocumentExpiry);
        addFormTextIfSet(body, QStringLiteral("country"), form.residenceCountry);
    }
    if (form.gender)
        body.set(QStringLiteral("gender"), *form.gender);
    addFormTextIfSet(body, QStringLiteral("place_of_birth"), form.placeOfBirth);
    // The same rule as in RegistrationDraft::update, held here as well for a form that did not
    // pass through a draft.
    if (bornInItaly(form.countryOfBirth) && form.provinceOfBirth)
        body.set(QStringLiteral("province_of_birth"), *form.provinceOfBirth);
    addFormTextIfSet(body, QStringLiteral("country_of_birth"), form.countryOfBirth);
    addFormTextIfSet(body, QStringLiteral("address"), form.address);
    addFormTextIfSet(body, QStringLiteral("street_number"), form.streetNumber);
    addFormTextIfSet(body, QStringLiteral("city"), form.city);
    if (form.province)
        body.set(QStringLiteral("province"), *form.province);
    addFormTextIfSet(body, QStringLiteral("postal_code"), form.postalCode);
    addFormTextIfSet(body, QStringLiteral("nationality"), form.nationality);
    if (form.profilePhoto)
        body.set(QStringLiteral("profile_photo"), *form.profilePhoto);
    // Both branches write document_data: the certificate in one, the signature in the other.
    // document_type, set above, tells which of them it holds.
    if (form.documentType == kMedicalCertificate) {
        if (form.certificateData)
            body.set(QStringLiteral("document_data"), *form.certificateData);
    } else if (form.waiverSigned && form.signatureData) {
        body.set(QStringLiteral("waiver_text"), form.waiverText.value_or(QString()));
        body.set(QStringLiteral("document_data"), *form.signatureData);
    }
    return body;
}

QString dataUrl(const QString& mediaType, const QByteArray& bytes)
{
    return QStringLiteral("data:") + mediaType + QStringLiteral(";base64,")
        + QString::fromLatin1(bytes.toBase64());
}

// The content is asked before the name, so a PNG saved as "scan.pdf" is still image/png.
QString documentMediaType(const QByteArray& bytes, const QString& fileName)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("image/png");
    if (bytes.startsWith("%PDF-"))
        return QStringLiteral("application/pdf");
    const QString ext = fileName.section(QLatin1Char('.'), -1).toLower();
    // section returns the whole name when it has no dot; without this test a file called just
    // "pdf" would pass as a PDF.
    if (!fileName.contains(QLatin1Char('.')))
        return QStringLiteral("application/octet-stream");
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    return QStringLiteral("application/octet-stream");
}

QByteArray dataUrlBytes(const QString& dataUrl)
{
    // Base64 has no comma, so the last one ends the header. With none, lastIndexOf gives -1 and
    // mid(0) takes the whole text, so bare base64 decodes too.
    const qsizetype comma = dataUrl.lastIndexOf(QLatin1Char(','));
    return QByteArray::fromBase64(dataUrl.mid(comma + 1).toLatin1());
}

// Pads the numbers without checking them against the calendar: 2024, 3, 7 gives "2024-03-07".
QString isoDay(int year, int month, int day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

} // namespace registration
