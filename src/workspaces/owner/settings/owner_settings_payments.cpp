/*
 * Turns backend answers into the Italian texts and colours shown to the owner for payments and
 * e-mail, and holds the fixed tables those texts rest on. The four summary functions read a
 * QJsonObject through the small run helpers, so a missing or mistyped count reads as 0 and a
 * missing error list as no errors. The SMTP functions build the preset list from the application
 * settings, match a host back to a preset name and turn typed port text into a usable number.
 * Nothing here keeps state between calls apart from constant tables, so the functions can be
 * called in any order.
 */
#include "workspaces/owner/settings/owner_settings_payments.h"

#include "core/config/app_settings.h"
#include "core/theme/settings_palette.h"
#include "core/utils/number_parse.h"
#include "workspaces/owner/settings/owner_settings_state.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>

#include <cmath>

namespace {

// The table is built on the first call and lives until the program ends, so the reference and the
// iterators taken from it stay valid. Different keys may share one text: the three
// "individual.dob" parts all read "Data di nascita", so a caller that lists requirements can get
// the same words several times.
const QHash<QString, QString>& stripeRequirementLabels()
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("business_profile.url"), QStringLiteral("URL del sito (business profile)")},
        {QStringLiteral("business_profile.mcc"), QStringLiteral("Categoria di attività (MCC)")},
        {QStringLiteral("business_profile.support_email"), QStringLiteral("Email di supporto")},
        {QStringLiteral("business_profile.support_phone"), QStringLiteral("Telefono di supporto")},
        {QStringLiteral("business_profile.name"), QStringLiteral("Nome dell'attività")},
        {QStringLiteral("business_profile.product_description"), QStringLiteral("Descrizione dell'attività")},
        {QStringLiteral("business_type"), QStringLiteral("Tipo di attività")},
        {QStringLiteral("external_account"), QStringLiteral("IBAN / conto bancario")},
        {QStringLiteral("tos_acceptance.date"), QStringLiteral("Accettazione termini Stripe")},
        {QStringLiteral("tos_acceptance.ip"), QStringLiteral("Accettazione termini Stripe")},
        {QStringLiteral("individual.first_name"), QStringLiteral("Nome del legale rappresentante")},
        {QStringLiteral("individual.last_name"), QStringLiteral("Cognome del legale rappresentante")},
        {QStringLiteral("individual.dob.day"), QStringLiteral("Data di nascita")},
        {QStringLiteral("individual.dob.month"), QStringLiteral("Data di nascita")},
        {QStringLiteral("individual.dob.year"), QStringLiteral("Data di nascita")},
        {QStringLiteral("individual.address.line1"), QStringLiteral("Indirizzo di residenza")},
        {QStringLiteral("individual.address.city"), QStringLiteral("Città di residenza")},
        {QStringLiteral("individual.address.postal_code"), QStringLiteral("CAP di residenza")},
        {QStringLiteral("individual.email"), QStringLiteral("Email del legale rappresentante")},
        {QStringLiteral("individual.phone"), QStringLiteral("Telefono del legale rappresentante")},
        {QStringLiteral("individual.id_number"), QStringLiteral("Codice fiscale")},
        {QStringLiteral("individual.verification.document"), QStringLiteral("Documento d'identità")},
        {QStringLiteral("individual.verification.additional_document"), QStringLiteral("Documento aggiuntivo")},
        {QStringLiteral("company.name"), QStringLiteral("Ragione sociale")},
        {QStringLiteral("company.tax_id"), QStringLiteral("Partita IVA / codice fiscale")},
        {QStringLiteral("company.address.line1"), QStringLiteral("Sede legale")},
        {QStringLiteral("company.address.city"), QStringLiteral("Città sede legale")},
        {QStringLiteral("company.address.postal_code"), QStringLiteral("CAP sede legale")},
        {QStringLiteral("company.phone"), QStringLiteral("Telefono aziendale")},
        {QStringLiteral("company.directors_provided"), QStringLiteral("Lista amministratori")},
        {QStringLiteral("company.executives_provided"), QStringLiteral("Lista dirigenti")},
        {QStringLiteral("company.owners_provided"), QStringLiteral("Lista soci")},
        {QStringLiteral("company.verification.document"), QStringLiteral("Visura camerale / documento azienda")},
    };
    return labels;
}

// A count of a maintenance answer: a number cut to a whole one, 0 when missing.
qint64 runCount(const QJsonObject& answer, const char* key)
{
    const QJsonValue v = answer.value(QLatin1String(key));
    // A number sent as a string, such as "5", is not a JSON double and counts as 0. Infinity and
    // NaN are turned away before the cast, which has no defined result for them.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return 0;
    return qint64(std::trunc(v.toDouble()));
}

// The count is the length of the "errors" array. toArray gives an empty array for a missing key or
// another type, so both mean 0 errors.
qint64 runErrors(const QJsonObject& answer)
{
    return answer.value(QLatin1String("errors")).toArray().size();
}

QString runText(const QJsonObject& answer, const char* key)
{
    return ownersettings::valueText(answer.value(QLatin1String(key)));
}

QString runNumber(qint64 n)
{
    return QString::number(n);
}

// One row of the constant preset table. setting is the preference key that may replace
// defaultHost; the port has no such override.
struct SmtpPresetRow {
    const char* name;
    const char* setting;
    const char* defaultHost;
    int port;
    const char* hint;
};

} // namespace

namespace ownerpayments {

QString humanizeStripeRequirement(const QString& key)
{
    // The empty key has to leave here, because out[0] below needs at least one character.
    if (key.isEmpty())
        return {};
    const auto it = stripeRequirementLabels().constFind(key);
    if (it != stripeRequirementLabels().constEnd())
        return *it;
    // Fallback for a key outside the table: "person.first_name" becomes "person.first name", then
    // "person › first name", then "Person › first name". Just the first letter is raised, not each
    // word.
    QString out = key;
    out.replace(QLatin1Char('_'), QLatin1Char(' '));
    out.replace(QLatin1Char('.'), QStringLiteral(" › "));
    out[0] = out[0].toUpper();
    return out;
}

bool isValidStripeEmail(const QString& trimmed)
{
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    return !trimmed.isEmpty() && at >= 0 && trimmed.mid(at + 1).contains(QLatin1Char('.'));
}

RunSummary brandingSummary(const QJsonObject& answer)
{
    const QJsonValue statusValue = answer.value(QLatin1String("status"));
    // A missing or null status becomes "unknown", which matches neither case below and so ends as
    // an error.
    const QString status = statusValue.isUndefined() || statusValue.isNull() ? QStringLiteral("unknown")
                                                                             : runText(answer, "status");
    const QString message = runText(answer, "message");
    // For "ok" and "skipped" the backend's own message wins over the default text. Any other
    // status falls through to the failure line, where the message follows "Errore: ".
    if (status == QLatin1String("ok"))
        return {message.isEmpty()
                    ? QStringLiteral("Ricevute Stripe sincronizzate — i prossimi addebiti useranno il tuo branding.")
                    : message,
                SettingsPalette::messageSuccess};
    if (status == QLatin1String("skipped"))
        return {message.isEmpty() ? QStringLiteral("Nessun dato da sincronizzare.") : message,
                SettingsPalette::messageWarning};
    return {QStringLiteral("Errore: ") + (message.isEmpty() ? QStringLiteral("Sincronizzazione fallita.") : message),
            SettingsPalette::messageFailure};
}

RunSummary taxRateSummary(const QJsonObject& answer)
{
    const qint64 errors = runErrors(answer);
    // The bracket opened here is closed by whichever ending is added next. With updated 3,
    // considered 5 and skipped_already_tagged 2 the text is "Aggiornati 3 / 5 abbonamenti (2 già a
    // posto)"; one error makes the ending "(2 già a posto, 1 errori)".
    QString text = QStringLiteral("Aggiornati ") + runNumber(runCount(answer, "updated")) + QStringLiteral(" / ")
                   + runNumber(runCount(answer, "considered")) + QStringLiteral(" abbonamenti (")
                   + runNumber(runCount(answer, "skipped_already_tagged"));
    text += errors > 0 ? QStringLiteral(" già a posto, ") + runNumber(errors) + QStringLiteral(" errori)")
                       : QStringLiteral(" già a posto)");
    // No colour is chosen, even when there were errors; the text alone tells them.
    return {text, std::nullopt};
}

// Parts with a zero count are left out. With updated 1, considered 4, skipped_no_email 2 and one
// error the result is "Aggiornati 1 / 4 clienti · 2 senza email a registro · 1 errori".
RunSummary customerEmailSummary(const QJsonObject& answer)
{
    const qint64 considered = runCount(answer, "considered");
    QStringList parts{QStringLiteral("Aggiornati ") + runNumber(runCount(answer, "updated")) +
                      QStringLiteral(" / ") + runNumber(considered) +
                      (considered == 1 ? QStringLiteral(" cliente") : QStringLiteral(" clienti"))};
    if (const qint64 n = runCount(answer, "skipped_no_email"); n > 0)
        parts << runNumber(n) + QStringLiteral(" senza email a registro");
    if (const qint64 n = runErrors(answer); n > 0)
        parts << runNumber(n) + QStringLiteral(" errori");
    return {parts.join(QStringLiteral(" · ")), std::nullopt};
}

// Unlike the two summaries above, this one picks its colour from the errors: one or more gives the
// warning colour, none the success colour. Refunds skipped because they exist already or lack an
// original row are named in the text but do not change the colour.
RunSummary refundSummary(const QJsonObject& answer)
{
    QStringList parts{runNumber(runCount(answer, "inserted")) + QStringLiteral(" storni inseriti su ")
                      + runNumber(runCount(answer, "refunds_seen")) + QStringLiteral(" rimborsi trovati")};
    if (const qint64 n = runCount(answer, "skipped_existing"); n > 0)
        parts << runNumber(n) + QStringLiteral(" già presenti");
    if (const qint64 n = runCount(answer, "skipped_no_original"); n > 0)
        parts << runNumber(n) + QStringLiteral(" senza riga originale");
    const qint64 errors = runErrors(answer);
    if (errors > 0)
        parts << runNumber(errors) + QStringLiteral(" errori");
    return {parts.join(QStringLiteral(" · ")),
            errors > 0 ? SettingsPalette::messageWarning : SettingsPalette::messageSuccess};
}

QList<SmtpPreset> smtpPresets(const AppSettings& settings)
{
    static const SmtpPresetRow rows[] = {
        {"Gmail", "smtp_presets/gmail_host", "smtp.gmail.com", 587, "Usa una App Password di Google"},
        {"Outlook", "smtp_presets/outlook_host", "smtp.office365.com", 587, "Usa la password del tuo account Microsoft"},
        {"Aruba", "smtp_presets/aruba_host", "smtps.aruba.it", 465, "Usa le credenziali della tua casella Aruba"},
        {"Yahoo", "smtp_presets/yahoo_host", "smtp.mail.yahoo.com", 587, "Genera una App Password da Yahoo"},
        {"Libero", "smtp_presets/libero_host", "smtp.libero.it", 465, "Usa le credenziali del tuo account Libero"},
    };
    QList<SmtpPreset> out;
    for (const SmtpPresetRow& r : rows) {
        // A preference that is missing or blank after trimming leaves the row's default host in
        // force.
        const QString host = settings.prefs().value(QLatin1String(r.setting)).toString().trimmed();
        out.append({QString::fromUtf8(r.name), host.isEmpty() ? QString::fromLatin1(r.defaultHost) : host, r.port,
                    QString::fromUtf8(r.hint)});
    }
    // The free choice comes last and has an empty host, with 587 as its starting port.
    out.append({QStringLiteral("Personalizzato"), QString(), 587, QStringLiteral("Inserisci i dati del tuo server SMTP")});
    return out;
}

QString presetForHost(const QList<SmtpPreset>& presets, const QString& host)
{
    // The comparison is exact, including case. If settings give two presets the same host, the
    // earlier one in the list is returned.
    if (!host.isEmpty())
        for (const SmtpPreset& p : presets)
            if (p.host == host)
                return p.name;
    return QStringLiteral("Personalizzato");
}

// An optional without a value equals neither string, so it gives nothing, like an unknown
// provider. The match is case-sensitive: "google" is known, "Google" is not.
std::optional<QString> smtpProviderLabel(const std::optional<QString>& provider)
{
    if (provider == QStringLiteral("google"))
        return QStringLiteral("Google");
    if (provider == QStringLiteral("microsoft"))
        return QStringLiteral("Microsoft");
    return std::nullopt;
}

int smtpPortFrom(const QString& text)
{
    const std::optional<qint64> n = parseWhole(text.trimmed());
    // The range is checked on the 64-bit value before it is narrowed to int. " 465 " gives 465,
    // "0" is kept as 0, while "70000" and "-1" give 587.
    return n && *n >= 0 && *n <= 65535 ? int(*n) : 587;
}

} // namespace ownerpayments
