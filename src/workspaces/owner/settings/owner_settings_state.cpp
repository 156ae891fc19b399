/*
 * Turns the settings bundle, a JSON map of parts, into an OwnerSettingsState and words the
 * subtitles shown from it. A part of the wrong kind is logged and read as empty, so its fields
 * take their defaults, while a scalar of the wrong type inside a part throws and rejects the whole
 * read. parseBundle fills a copy of the previous state, works out the Stripe status, and then lets
 * deriveTerminal build the terminal status on it, so that order matters. applySmtpSettings reuses
 * the bundle's e-mail reader for a separate answer. Both entry points catch the type error
 * themselves; deriveTerminal lets it through to its caller.
 */
#include "workspaces/owner/settings/owner_settings_state.h"

#include "core/utils/display_labels.h"

#include <QDebug>
#include <QJsonArray>

#include <cmath>
#include <stdexcept>

namespace {

// The names go into the log lines and error texts. Null and Undefined share the default, so a
// missing key is also reported as "Null".
const char* settingsTypeName(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return "bool";
    case QJsonValue::Double: return "num";
    case QJsonValue::String: return "String";
    case QJsonValue::Array: return "List";
    case QJsonValue::Object: return "Map";
    default: return "Null";
    }
}

// noquote keeps QDebug from wrapping the text in quotes and escaping those around the field name.
// All four texts go to one arg call, which fills the places in a single pass, so a "%1" inside a
// key is not expanded again.
void settingsShapeLine(const QString& key, const char* expected, const QJsonValue& v, const char* why)
{
    qDebug().noquote() << QStringLiteral("[settings _loadAll] field \"%1\" expected %2, got %3: %4")
                              .arg(key, QLatin1String(expected), QLatin1String(settingsTypeName(v)),
                                   QLatin1String(why));
}

// A type of its own lets parseBundle and applySmtpSettings catch a wrongly typed scalar and
// nothing else; other exceptions pass through them.
struct SettingsTypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn, it lets the readers below call it as a guard and convert the value on the next
// line without an else.
[[noreturn]] void settingsWrongType(const QString& key, const char* expected, const QJsonValue& v)
{
    throw SettingsTypeError(QStringLiteral("field \"%1\" is %2, not %3")
                                .arg(key, QLatin1String(settingsTypeName(v)), QLatin1String(expected))
                                .toStdString());
}

// Text or null (absent) of a map; another kind throws.
std::optional<QString> settingsText(const QJsonObject& m, const char* key)
{
    // QJsonObject::value gives Undefined for a missing key, so absent and explicit null end in the
    // same nullopt and the caller picks the default.
    const QJsonValue v = m.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        settingsWrongType(QLatin1String(key), "String", v);
    return v.toString();
}

// Strict about the kind: the text "5" throws rather than being converted. A whole number passes
// too, as JSON has one number type.
std::optional<double> settingsNumber(const QJsonObject& m, const char* key)
{
    const QJsonValue v = m.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isDouble())
        settingsWrongType(QLatin1String(key), "num", v);
    return v.toDouble();
}

// Builds on settingsNumber and cuts the fraction toward zero: 5.9 gives 5 and -5.9 gives -5.
std::optional<int> settingsWhole(const QJsonObject& m, const char* key)
{
    const std::optional<double> d = settingsNumber(m, key);
    if (!d)
        return std::nullopt;
    // Converting a double that does not fit an int is undefined behaviour, so the bound must come
    // before the cast. 1e9 itself passes and fits in 32 bits; 2e9 throws with "is num, not int".
    if (!std::isfinite(*d) || std::abs(*d) > 1e9)
        settingsWrongType(QLatin1String(key), "int", m.value(QLatin1String(key)));
    return int(std::trunc(*d));
}

// A number such as 1 or the text "true" is not taken as a flag; both throw.
std::optional<bool> settingsFlag(const QJsonObject& m, const char* key)
{
    const QJsonValue v = m.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isBool())
        settingsWrongType(QLatin1String(key), "bool", v);
    return v.toBool();
}

// The lenient counterpart of settingsText: it never throws. Numbers use QString::number's default
// format of six significant digits, so 0.5 gives "0.5".
QString settingsValueText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, missing, list and map values all end here as an empty string.
    return {};
}

// The e-mail fields from the "smtp" part (or the e-mail settings' answer).
void readSmtpFields(OwnerSettingsState& s, const QJsonObject& smtp)
{
    // The fields are written one after another, so a throw halfway leaves s partly updated. Both
    // callers therefore pass a copy and drop it on failure.
    s.smtpHost = settingsText(smtp, "smtp_host").value_or(QString());
    s.smtpPort = settingsWhole(smtp, "smtp_port").value_or(587);
    s.smtpUser = settingsText(smtp, "smtp_user").value_or(QString());
    s.smtpFromEmail = settingsText(smtp, "smtp_from_email").value_or(QString());
    s.smtpFromName = settingsText(smtp, "smtp_from_name").value_or(QString());
    s.smtpPasswordSet = settingsFlag(smtp, "smtp_password_set").value_or(false);
    s.smtpConfigured = settingsFlag(smtp, "is_configured").value_or(false);
    // Kept optional, without a default, so that "no provider" stays distinct from an empty text.
    s.smtpOAuthProvider = settingsText(smtp, "oauth_provider");
    s.smtpOAuthConnected = settingsFlag(smtp, "oauth_connected").value_or(false);
}

} // namespace

namespace ownersettings {

QJsonObject tryMap(const QJsonObject& bundle, const QString& key)
{
    const QJsonValue v = bundle.value(key);
    if (v.isNull() || v.isUndefined())
        return {};
    // A missing part is ordinary and returns silently above; the debug line is for a value that is
    // present but of another kind.
    if (!v.isObject()) {
        settingsShapeLine(key, "Map", v, "not a map");
        return {};
    }
    return v.toObject();
}

QList<QJsonObject> tryList(const QJsonObject& bundle, const QString& key)
{
    const QJsonValue v = bundle.value(key);
    if (v.isNull() || v.isUndefined())
        return {};
    if (!v.isArray()) {
        settingsShapeLine(key, "List", v, "not a list");
        return {};
    }
    QList<QJsonObject> out;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isObject()) {
            // The line names the list's own kind, not the element's. For [{}, 3] it says "expected
            // List, got List: an element is not a map", and the map already collected is dropped.
            settingsShapeLine(key, "List", v, "an element is not a map");
            return {};
        }
        out.append(e.toObject());
    }
    return out;
}

std::optional<OwnerSettingsState> parseBundle(const QJsonObject& bundle, const OwnerSettingsState& previous,
                                              QString* error)
{
    // The parts are taken before the try because tryMap and tryList report instead of throwing. So
    // "shower": 5 leaves the defaults 8 and 3, while "shower": {"daily_limit": "3"} rejects the
    // whole bundle.
    const QJsonObject settings = tryMap(bundle, QStringLiteral("settings"));
    const QJsonObject stripe = tryMap(bundle, QStringLiteral("stripe"));
    const QJsonObject shower = tryMap(bundle, QStringLiteral("shower"));
    const QJsonObject testMode = tryMap(bundle, QStringLiteral("terminal_test_mode"));
    const QJsonObject smtp = tryMap(bundle, QStringLiteral("smtp"));
    const QList<QJsonObject> readers = tryList(bundle, QStringLiteral("terminal_readers"));
    const QList<QJsonObject> trainers = tryList(bundle, QStringLiteral("trainers"));
    // Starting from previous matters for the reader label and status, which deriveTerminal writes
    // only for a registered reader. A throw below discards this copy, and previous is untouched.
    OwnerSettingsState s = previous;
    try {
        s.gymName = settingsText(settings, "gym_name").value_or(QString());
        s.gymLogo = settingsText(settings, "gym_logo");
        s.gymAddress = settingsText(settings, "gym_address").value_or(QString());
        s.welcomeMessageTemplate = settingsText(settings, "welcome_message_template").value_or(QString());
        // This one is read from the top level of the bundle, not from its "settings" part.
        s.gymCode = settingsText(bundle, "gym_code").value_or(QString());
        s.deviceApiKey = settingsText(settings, "device_api_key").value_or(QString());
        s.gateDuration = settingsWhole(settings, "gate_duration").value_or(5);
        s.defaultCommissionRate = settingsNumber(settings, "default_commission_rate").value_or(0);

        // Comparing with QJsonValue(true) makes a missing flag or one of another kind count as
        // false, where settingsFlag would throw.
        const bool charges = stripe.value(QLatin1String("charges_enabled")) == QJsonValue(true);
        const bool details = stripe.value(QLatin1String("details_submitted")) == QJsonValue(true);
        const QJsonValue account = stripe.value(QLatin1String("account_id"));
        // Both flags give "connected" whatever the account id is. With charges true, details false
        // and an id present the result is "pending"; without an id it is "not_connected".
        s.stripeStatus = charges && details                          ? QStringLiteral("connected")
                         : !(account.isNull() || account.isUndefined()) ? QStringLiteral("pending")
                                                                        : QStringLiteral("not_connected");
        // s began as a copy of the previous state, so without the clear each reload would append
        // its items to the old ones.
        s.stripeCurrentlyDue.clear();
        for (const QJsonValue& e : stripe.value(QLatin1String("currently_due")).toArray())
            s.stripeCurrentlyDue.append(settingsValueText(e));
        const QJsonValue reason = stripe.value(QLatin1String("disabled_reason"));
        s.stripeDisabledReason = reason.isNull() || reason.isUndefined() ? std::nullopt
                                                                        : std::optional(settingsValueText(reason));
        // Trimmed before the test, so a name of blanks only counts as no name.
        const QString business = settingsValueText(stripe.value(QLatin1String("business_name"))).trimmed();
        s.stripeBusinessName = business.isEmpty() ? std::nullopt : std::optional(business);
        s.stripeOnboardingAttempts = settingsWhole(stripe, "onboarding_attempts").value_or(0);

        s.acceptsPosPayment = settingsFlag(settings, "accepts_pos_payment").value_or(true);
        s.acceptsOnlinePayment = settingsFlag(settings, "accepts_online_payment").value_or(true);
        s.taxRegime = settingsText(settings, "tax_regime");
        s.taxRegimeMeta = settings.value(QLatin1String("tax_regime_meta")).toObject();
        s.pricesIncludeIva = settingsFlag(settings, "prices_include_iva").value_or(true);
        s.legalBusinessName = settingsText(settings, "legal_business_name");
        s.vatNumber = settingsText(settings, "vat_number");
        s.legalAddress = settingsText(settings, "legal_address");
        // Case and outer blanks are ignored: " Manual " gives "manual". Any other text, an empty
        // one included, becomes "stripe", so paymentMode holds one of two values.
        const QString mode = settingsText(settings, "payment_mode").value_or(QStringLiteral("stripe")).trimmed().toLower();
        s.paymentMode = mode == QLatin1String("manual") ? mode : QStringLiteral("stripe");

        s.showerTimerMinutes = settingsWhole(shower, "timer_minutes").value_or(8);
        s.showerDailyLimit = settingsWhole(shower, "daily_limit").value_or(3);
        s.trainers = trainers;
        s.terminalTestMode = testMode.value(QLatin1String("is_test_mode")) == QJsonValue(true)
                             || testMode.value(QLatin1String("test_mode")) == QJsonValue(true);

        // Needs the stripeStatus computed above in this pass; moved earlier it would test the
        // previous state's value.
        const bool linked = s.stripeStatus == QLatin1String("connected") || s.stripeStatus == QLatin1String("pending");
        // For an unlinked account the short circuit skips the location flag, so a wrongly typed
        // one cannot reject the bundle there. When linked, a missing flag counts as having a
        // location.
        deriveTerminal(s, !linked || settingsFlag(bundle, "terminal_has_location").value_or(true), readers);

        readSmtpFields(s, smtp);
    } catch (const SettingsTypeError& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
    return s;
}

// The tests run from the first missing step to the last: account, location, reader. An unlinked
// account gives "needs_connect" even when readers are listed.
void deriveTerminal(OwnerSettingsState& s, bool hasLocation, const QList<QJsonObject>& readers)
{
    if (s.stripeStatus != QLatin1String("connected") && s.stripeStatus != QLatin1String("pending")) {
        s.terminalStatus = QStringLiteral("needs_connect");
    } else if (!hasLocation) {
        s.terminalStatus = QStringLiteral("no_location");
    } else if (!readers.isEmpty()) {
        // Both texts are read before anything is written, so a throw leaves s unchanged.
        const std::optional<QString> label = settingsText(readers.first(), "label");
        const std::optional<QString> status = settingsText(readers.first(), "status");
        s.terminalStatus = QStringLiteral("registered");
        s.terminalReaderLabel = label.value_or(QStringLiteral("Lettore"));
        s.terminalReaderStatus = status.value_or(QStringLiteral("Online"));
    } else {
        // The label and status of an earlier reader stay in s here, as in the first two branches;
        // terminalStatus tells whether they apply.
        s.terminalStatus = QStringLiteral("no_reader");
    }
}

bool applySmtpSettings(OwnerSettingsState& s, const QJsonObject& answer)
{
    // Filled aside and assigned only after every field was read, so s changes as a whole or not at
    // all.
    OwnerSettingsState next = s;
    try {
        readSmtpFields(next, answer);
    } catch (const SettingsTypeError& e) {
        qDebug().noquote() << "[Settings] e-mail settings not read:" << e.what();
        return false;
    }
    s = next;
    return true;
}

QString valueText(const QJsonValue& v)
{
    return settingsValueText(v);
}

// Statuses not named here, among them "checking" and "no_location", get the closing text.
QString terminalLabel(const OwnerSettingsState& s)
{
    if (s.terminalStatus == QLatin1String("registered"))
        return s.terminalReaderLabel.value_or(QStringLiteral("Lettore")) + QStringLiteral(" · ") +
               labels::status(s.terminalReaderStatus.value_or(QStringLiteral("online")));
    if (s.terminalStatus == QLatin1String("no_reader"))
        return QStringLiteral("Nessun lettore");
    if (s.terminalStatus == QLatin1String("needs_connect"))
        return QStringLiteral("Connetti Stripe prima");
    return QStringLiteral("Verifica in corso...");
}

QString fiscalSubtitle(const OwnerSettingsState& s)
{
    if (!s.taxRegime || s.taxRegime->isEmpty())
        return QStringLiteral("Non configurato");
    // A label that is missing or not a text falls back to the raw regime value.
    const QJsonValue label = s.taxRegimeMeta.value(QLatin1String("label"));
    return label.isString() ? label.toString() : *s.taxRegime;
}

QString showerSubtitle(const OwnerSettingsState& s)
{
    return QStringLiteral("%1 min · %2 al giorno").arg(s.showerTimerMinutes).arg(s.showerDailyLimit);
}

QString gateSubtitle(const OwnerSettingsState& s)
{
    return QStringLiteral("Apertura cancello %1 s").arg(s.gateDuration);
}

// The rate is rounded to a whole number for display: 12.5 with 4 trainers gives "Predefinita 13% ·
// 4 trainer".
QString commissionSubtitle(const OwnerSettingsState& s)
{
    return QStringLiteral("Predefinita %1% · %2 trainer")
        .arg(qRound64(s.defaultCommissionRate))
        .arg(s.trainers.size());
}

} // namespace ownersettings
