/*
 * Turns the JSON blocks of a client record into text for display: labelled rows, status badges,
 * amounts, measures and initials. textOf() gives the text of a single value and rows() drops the
 * blank ones, so the block functions merely list labels and keys in display order. Status
 * functions map known codes to a label and colour and pass others through labels::status().
 * Missing or null input yields an empty result or nullopt instead of an error. RecordKeyScanner
 * works on the raw bytes, because QJsonObject does not keep the order of its keys.
 */
#include "features/records/record_format.h"

#include "core/models/json_read.h"
#include "core/theme/record_palette.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "core/utils/money_format.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <cmath>

namespace clientrecord {

namespace {

// Writes the shortest digits that read back as the same double: 3.0 gives "3" and 72.5 gives
// "72.5". churnBadge() depends on this when it compares the text with "1".
QString recordNumberText(double d)
{
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Takes a whole visible character, so a letter followed by a combining accent keeps both code
// units where left(1) would split them. An empty word gives no boundary and comes back empty.
QString firstGrapheme(const QString& word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : word.size());
}

// Walks JSON text without building it: the keys of one object, in order.
class RecordKeyScanner {
public:
    // Keeps pointers into text, so the byte array must outlive the scanner; the path is copied.
    RecordKeyScanner(const QByteArray& text, const QStringList& path)
        : m_p(text.constData())
        , m_end(text.constData() + text.size())
        , m_path(path)
    {
    }
    // The success flag is ignored on purpose of the result: malformed text yields the keys
    // collected up to the point where the scan stopped.
    QStringList run()
    {
        value(0, 0);
        return m_found;
    }

private:
    // Bounds the recursion of value(). Deeper nesting makes it return false and ends the scan, so
    // hostile or broken input cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;

    void blank()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool string(QString* out)
    {
        if (m_p >= m_end || *m_p != '"')
            return false;
        const char* start = m_p++;
        // A backslash skips the character after it, so an escaped quote does not end the string. A
        // backslash at the very end can carry m_p past m_end, which is why the next test uses >=
        // and not ==.
        while (m_p < m_end && *m_p != '"')
            m_p += *m_p == '\\' ? 2 : 1;
        if (m_p >= m_end)
            return false;
        ++m_p;
        if (out) {
            // The token is wrapped in brackets to form a document QJsonDocument accepts, which
            // leaves the decoding of escapes and UTF-8 to Qt.
            const QByteArray token = "[" + QByteArray(start, int(m_p - start)) + "]";
            *out = QJsonDocument::fromJson(token).array().at(0).toString();
        }
        return true;
    }
    // level: how many names of the path the value sits under (-1: off the path).
    bool value(int level, int depth)
    {
        blank();
        if (m_p >= m_end || depth > kMaxDepth)
            return false;
        if (*m_p == '"')
            return string(nullptr);
        if (*m_p == '{' || *m_p == '[') {
            const bool object = *m_p == '{';
            const char close = object ? '}' : ']';
            ++m_p;
            blank();
            // Empty containers end here, because the loop below expects at least one member.
            if (m_p < m_end && *m_p == close) {
                ++m_p;
                return true;
            }
            while (m_p < m_end) {
                // Stays -1 for array elements and for keys that do not match, so nothing beneath
                // them is collected. The path therefore leads through objects alone.
                int next = -1;
                if (object) {
                    blank();
                    // Only the keys on the path are decoded; the others are skipped.
                    const bool onPath = level >= 0 && level <= m_path.size();
                    QString key;
                    if (!string(onPath ? &key : nullptr))
                        return false;
                    // At full depth the keys are the wanted ones; above it, a matching key leads
                    // one level down. With path {"a"} and {"a":{"y":1,"x":2}}, "a" matches at
                    // level 0, its value is read at level 1, and "y" and "x" are collected in that
                    // order.
                    if (onPath && level == m_path.size())
                        m_found << key;
                    if (onPath && level < m_path.size() && key == m_path.at(level))
                        next = level + 1;
                    blank();
                    if (m_p >= m_end || *m_p != ':')
                        return false;
                    ++m_p;
                }
                // A failure below is passed straight up, since the position in the text can no
                // longer be relied on.
                if (!value(next, depth + 1))
                    return false;
                blank();
                if (m_p < m_end && *m_p == ',') {
                    ++m_p;
                    continue;
                }
                if (m_p < m_end && *m_p == close) {
                    ++m_p;
                    return true;
                }
                return false;
            }
            return false;
        }
        // Numbers, true, false and null are skipped up to the next delimiter without checking how
        // they are spelled.
        while (m_p < m_end && *m_p != ',' && *m_p != '}' && *m_p != ']')
            ++m_p;
        return true;
    }

    const char* m_p;
    const char* m_end;
    QStringList m_path;
    QStringList m_found;
};

} // namespace

// Gives the keys of the object at path in the order they appear in the text. An empty path means
// the outermost object; a path that is not found gives an empty list.
QStringList keyOrderAt(const QByteArray& json, const QStringList& path)
{
    return RecordKeyScanner(json, path).run();
}

// Nested values are written recursively: [1, "a"] becomes "[1, a]" and {"k": 2} becomes "{k: 2}".
// Null and undefined become an empty string.
QString textOf(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return recordNumberText(v.toDouble());
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue& item : v.toArray())
            items << textOf(item);
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    case QJsonValue::Object: {
        QStringList items;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            items << it.key() + QStringLiteral(": ") + textOf(it.value());
        return u'{' + items.join(QStringLiteral(", ")) + u'}';
    }
    default: return {};
    }
}

// The fallback replaces a missing or null value. An empty string in the record is returned as it
// is.
QString textAt(const QJsonObject& block, const char* key, const QString& fallback)
{
    const QJsonValue v = block.value(QLatin1String(key));
    return v.isNull() || v.isUndefined() ? fallback : textOf(v);
}

std::optional<double> numberOf(const QJsonValue& v)
{
    return jsonread::lenientDecimal(v);
}

// A missing key or a value of another type gives an empty object, so callers can chain reads
// without checks. Use present() where absent and empty must differ.
QJsonObject objectAt(const QJsonObject& details, const char* key)
{
    return details.value(QLatin1String(key)).toObject();
}

QJsonArray listAt(const QJsonObject& details, const char* key)
{
    return details.value(QLatin1String(key)).toArray();
}

// Tests for existence, not content: false, 0, an empty string and an empty object are all present.
bool present(const QJsonObject& details, const char* key)
{
    const QJsonValue v = details.value(QLatin1String(key));
    return !v.isNull() && !v.isUndefined();
}

// Keeps the order of the candidates and drops those that are null or blank after trimming. A null
// gender and the city " Roma " leave one row, with the text "Roma".
RecordRows rows(const Candidates& candidates)
{
    RecordRows out;
    for (const auto& candidate : candidates) {
        if (candidate.second.isNull() || candidate.second.isUndefined())
            continue;
        const QString text = textOf(candidate.second).trimmed();
        if (!text.isEmpty())
            out.append({candidate.first, text});
    }
    return out;
}

// Joins what is there without stray separators: "Via Roma" and "12" with a space give "Via Roma
// 12", and a missing number gives "Via Roma". With nothing left it returns null, which rows() then
// drops.
QJsonValue joinNonNull(const QList<QJsonValue>& values, const QString& separator)
{
    QStringList kept;
    for (const QJsonValue& v : values) {
        if (v.isNull() || v.isUndefined())
            continue;
        const QString text = textOf(v).trimmed();
        if (!text.isEmpty())
            kept << text;
    }
    if (kept.isEmpty())
        return QJsonValue(QJsonValue::Null);
    return kept.join(separator);
}

// Returns nullopt for a missing value, one that cannot be read as a number, or an amount
// centsFromEuros() refuses, so the caller decides what to show instead.
std::optional<QString> money(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    const std::optional<double> amount = numberOf(v);
    if (!amount)
        return std::nullopt;
    const std::optional<qint64> cents = centsFromEuros(*amount);
    if (!cents)
        return std::nullopt;
    return formatMoneyCents(*cents, MoneyStyle::euroBlankSigned);
}

// Makes text usable inside a file name by dropping path separators, colons, control characters and
// invisible format characters. The result can be empty.
QString fileNamePart(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format)
            continue;
        out.append(c);
    }
    // Runs after the filter, because removing a character can bring dots together: "./." becomes
    // "..". It repeats because one pass may leave a pair, as "...." turns into ".." and then ".".
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("."));
    return out;
}

// Cuts a timestamp such as YYYY-MM-DDThh:mm to its first ten characters. The test looks at the
// length and the two hyphens, not the digits; other text is returned unchanged.
QString cleanDate(const QString& text)
{
    if (text.size() >= 10 && text.at(4) == u'-' && text.at(7) == u'-')
        return text.left(10);
    return text;
}

// Decides whether a block is worth a section. Null, false and blank text count as nothing, but a
// number does count, zero included: {"active": false, "note": " "} gives false and {"total": 0}
// gives true.
bool hasAny(const QJsonValue& v)
{
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isNull() || value.isUndefined())
            continue;
        if (value.isBool() && !value.toBool())
            continue;
        if (!textOf(value).trimmed().isEmpty())
            return true;
    }
    return false;
}

// Reads from a variable that must be called block, so each function using it names its parameter
// that way. It is undefined again after the last of them.
#define RECORD_AT(key) block.value(QLatin1String(key))

RecordRows anagraficaRows(const QJsonObject& block)
{
    return rows({
        {QStringLiteral("Data di nascita"), RECORD_AT("date_of_birth")},
        {QStringLiteral("Sesso"), RECORD_AT("gender")},
        {QStringLiteral("Luogo di nascita"),
         joinNonNull({RECORD_AT("place_of_birth"), RECORD_AT("province_of_birth")}, QStringLiteral(", "))},
        {QStringLiteral("Nazione di nascita"), RECORD_AT("country_of_birth")},
        {QStringLiteral("Cittadinanza"), RECORD_AT("nationality")},
        {QStringLiteral("Indirizzo"),
         joinNonNull({RECORD_AT("address"), RECORD_AT("street_number")}, QStringLiteral(" "))},
        {QStringLiteral("Comune"), RECORD_AT("city")},
        {QStringLiteral("CAP"), RECORD_AT("postal_code")},
        {QStringLiteral("Provincia"), RECORD_AT("province")},
        {QStringLiteral("Nazione"), RECORD_AT("country")},
    });
}

RecordRows fiscalRows(const QJsonObject& block)
{
    return rows({
        {QStringLiteral("Codice fiscale"), RECORD_AT("fiscal_code")},
        {QStringLiteral("Partita IVA"), RECORD_AT("vat_number")},
        {QStringLiteral("Ragione sociale"), RECORD_AT("business_name")},
        {QStringLiteral("Codice destinatario SDI"), RECORD_AT("sdi_code")},
        {QStringLiteral("PEC"), RECORD_AT("pec_email")},
        {QStringLiteral("Regime fiscale"), RECORD_AT("tax_regime_personal")},
    });
}

RecordRows documentRows(const QJsonObject& block)
{
    // Three known codes get an Italian name. An unknown code, or a value that is not a string,
    // stays as it came, so the row still shows what was stored.
    QJsonValue type = RECORD_AT("id_document_type");
    const QString code = type.isString() ? type.toString() : QString();
    if (code == QLatin1String("carta_identita"))
        type = QStringLiteral("Carta d'Identità");
    else if (code == QLatin1String("passaporto"))
        type = QStringLiteral("Passaporto");
    else if (code == QLatin1String("patente"))
        type = QStringLiteral("Patente");
    return rows({
        {QStringLiteral("Tipo documento"), type},
        {QStringLiteral("Numero documento"), RECORD_AT("id_document_number")},
        {QStringLiteral("Scadenza documento"), RECORD_AT("id_document_expiry")},
    });
}

RecordRows guardianRows(const QJsonObject& block)
{
    return rows({
        {QStringLiteral("Nome"), RECORD_AT("name")},
        {QStringLiteral("Codice fiscale"), RECORD_AT("fiscal_code")},
        {QStringLiteral("Telefono"), RECORD_AT("phone")},
    });
}

RecordRows walletRows(const QJsonObject& block)
{
    // Turns an amount that money() cannot format into null, so rows() leaves the line out and no
    // raw value is shown.
    auto moneyValue = [](const QJsonValue& v) {
        const std::optional<QString> text = money(v);
        return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
    };
    return rows({
        {QStringLiteral("Borsellino"), moneyValue(RECORD_AT("wallet_balance"))},
        {QStringLiteral("Saldo dovuto"), moneyValue(RECORD_AT("outstanding_balance"))},
        {QStringLiteral("IBAN"), RECORD_AT("iban")},
    });
}

RecordRows crmRows(const QJsonObject& block)
{
    return rows({
        {QStringLiteral("Stato"), RECORD_AT("status")},
        {QStringLiteral("Piano"), RECORD_AT("plan")},
        {QStringLiteral("Tag"), RECORD_AT("tags")},
        {QStringLiteral("Note"), RECORD_AT("notes")},
        {QStringLiteral("Data iscrizione"), RECORD_AT("join_date")},
        {QStringLiteral("Ultimo accesso (app)"), RECORD_AT("last_seen")},
        {QStringLiteral("Tipo account"), RECORD_AT("account_type")},
        {QStringLiteral("Sorgente di acquisizione"), RECORD_AT("acquisition_source")},
        {QStringLiteral("Trainer assegnato"), RECORD_AT("trainer_name")},
        {QStringLiteral("Nutrizionista assegnato"), RECORD_AT("nutritionist_name")},
    });
}

// Identifiers kept apart from crmRows(), which shows the names; the record sheet passes these as
// the section's extra rows.
RecordRows crmExtraRows(const QJsonObject& block)
{
    return rows({
        {QStringLiteral("ID esterno (gestionale precedente)"), RECORD_AT("external_id")},
        {QStringLiteral("Trainer (ID)"), RECORD_AT("trainer_id")},
        {QStringLiteral("Nutrizionista (ID)"), RECORD_AT("nutritionist_id")},
    });
}

#undef RECORD_AT

// Gives no badge without a status. The day count is added when present, with the singular for
// exactly "1": "at_risk" with 12 gives "A rischio · inattivo da 12 giorni", and "active" with 1
// gives "Attivo (visto 1 giorno fa)".
std::optional<RecordBadge> churnBadge(const QJsonObject& churn)
{
    if (!present(churn, "status"))
        return std::nullopt;
    const QString status = textAt(churn, "status");
    const QJsonValue days = churn.value(QLatin1String("days_inactive"));
    const bool hasDays = !days.isNull() && !days.isUndefined();
    const QString n = textOf(days);
    const QString dayWord =
        n == QLatin1String("1") ? QStringLiteral(" giorno") : QStringLiteral(" giorni");
    RecordBadge b;
    if (status == QLatin1String("new")) {
        b = {QStringLiteral("Nuovo cliente"), AppColors::primary, QStringLiteral("✦")};
    } else if (status == QLatin1String("active")) {
        b = {hasDays ? QStringLiteral("Attivo (visto ") + n + dayWord + QStringLiteral(" fa)")
                     : QStringLiteral("Attivo"),
             RecordPalette::green, QStringLiteral("✓")};
    } else if (status == QLatin1String("at_risk")) {
        b = {hasDays ? QStringLiteral("A rischio · inattivo da ") + n + dayWord
                     : QStringLiteral("A rischio"),
             RecordPalette::amber, QStringLiteral("⚠")};
    } else if (status == QLatin1String("churning")) {
        const std::optional<double> d = numberOf(days);
        // The day count is shown below 999 and left out from there on: 45 gives "In abbandono ·
        // inattivo da 45 giorni", 999 just "In abbandono". A value that is not a number is still
        // shown as text.
        const bool below = hasDays && (!d || *d < 999);
        b = {below ? QStringLiteral("In abbandono · inattivo da ") + n + dayWord
                   : QStringLiteral("In abbandono"),
             RecordPalette::red, QStringLiteral("↘")};
    } else {
        b = {labels::status(status), RecordPalette::grey, QStringLiteral("?")};
    }
    // Marks a new client whose status says something else, as in "Attivo · Nuovo". The "new"
    // status is skipped because its label already says so.
    if (churn.value(QLatin1String("is_new")) == QJsonValue(true) && status != QLatin1String("new"))
        b.label += QStringLiteral(" · Nuovo");
    return b;
}

// Uses the first and last word and ignores those between: "uno due tre" gives "UT". One word gives
// one initial, and a blank name gives "?".
QString initials(const QString& displayName)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = displayName.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    QString out = firstGrapheme(words.first()).toUpper();
    if (words.size() >= 2)
        out += firstGrapheme(words.last()).toUpper();
    return out;
}

// Matches the codes exactly, case included. An empty status shows a dash and an unknown one a grey
// badge, so a row still gets something to display.
RecordBadge subscriptionStatus(const QString& status)
{
    if (status == QLatin1String("active"))
        return {QStringLiteral("Attivo"), RecordPalette::green, {}};
    if (status == QLatin1String("past_due"))
        return {QStringLiteral("Pagamento scaduto"), RecordPalette::red, {}};
    if (status == QLatin1String("canceled"))
        return {QStringLiteral("Annullato"), RecordPalette::red, {}};
    if (status == QLatin1String("trialing"))
        return {QStringLiteral("In prova"), RecordPalette::grey, {}};
    if (status == QLatin1String("unpaid"))
        return {QStringLiteral("Non pagato"), RecordPalette::grey, {}};
    if (status == QLatin1String("incomplete"))
        return {QStringLiteral("Incompleto"), RecordPalette::grey, {}};
    if (status.isEmpty())
        return {QStringLiteral("—"), RecordPalette::grey, {}};
    return {labels::status(status), RecordPalette::grey, {}};
}

// Lower-cases the code first, unlike subscriptionStatus(). The spelling differs as well:
// "cancelled" here, "canceled" for subscriptions, and a mismatch falls through to the default
// badge.
RecordBadge appointmentStatus(const QString& status)
{
    const QString s = status.toLower();
    if (s == QLatin1String("completed"))
        return {labels::status(s), RecordPalette::green, {}};
    if (s == QLatin1String("no_show"))
        return {QStringLiteral("no-show"), RecordPalette::red, {}};
    if (s == QLatin1String("cancelled"))
        return {labels::status(s), RecordPalette::grey, {}};
    return {labels::status(s), AppColors::primary, {}};
}

// An empty or confirmed status is the ordinary case and gets no badge, so callers must handle
// nullopt.
std::optional<RecordBadge> lessonStatus(const QString& status)
{
    if (status.isEmpty() || status == QLatin1String("confirmed"))
        return std::nullopt;
    if (status == QLatin1String("attended"))
        return RecordBadge{QStringLiteral("Presente"), RecordPalette::green, {}};
    if (status == QLatin1String("no_show"))
        return RecordBadge{QStringLiteral("no-show"), RecordPalette::red, {}};
    if (status == QLatin1String("cancelled"))
        return RecordBadge{labels::status(status), RecordPalette::grey, {}};
    return RecordBadge{labels::status(status), AppColors::primary, {}};
}

// Follows the same steps as money(), with the same cases for nullopt, and differs in the style
// passed to the formatter.
std::optional<QString> wholeEuros(const QJsonValue& v)
{
    const std::optional<double> d = numberOf(v);
    if (!d)
        return std::nullopt;
    const std::optional<qint64> cents = centsFromEuros(*d);
    if (!cents)
        return std::nullopt;
    return formatMoneyCents(*cents, MoneyStyle::wholeEuros);
}

std::optional<QString> kg(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    return QString::number(v.toDouble(), 'f', 1) + QStringLiteral(" kg");
}

std::optional<QString> cm(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    // std::round() takes halves away from zero, so 172.5 becomes "173 cm" before the formatting
    // removes the decimals.
    return QString::number(std::round(v.toDouble()), 'f', 0) + QStringLiteral(" cm");
}

std::optional<QString> pct(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    return QString::number(v.toDouble(), 'f', 1) + QStringLiteral(" %");
}

// Compares whole keys, so "marketing" does not catch "marketing_email". A key outside the table
// gets a general label and its raw name is not shown.
QString consentLabel(const QString& key)
{
    static const std::pair<const char*, const char*> labels[] = {
        {"privacy", "Privacy"},
        {"marketing_email", "Marketing email"},
        {"marketing_sms", "Marketing SMS"},
        {"marketing_paper", "Marketing cartaceo"},
        {"marketing", "Marketing"},
        {"profiling", "Profilazione"},
        {"images", "Uso immagini"},
        {"newsletter", "Newsletter"},
    };
    for (const auto& l : labels)
        if (key == QLatin1String(l.first))
            return QString::fromUtf8(l.second);
    return QStringLiteral("Altro consenso");
}

// The fallback is used when the primary key is missing or null. A primary false therefore wins
// over a fallback true, and anything but the JSON value true, such as 1 or "true", means not
// visible.
bool medicalFlag(const QJsonObject& details, const char* primary, const char* fallback)
{
    QJsonValue v = details.value(QLatin1String(primary));
    if (v.isNull() || v.isUndefined())
        v = details.value(QLatin1String(fallback));
    return v == QJsonValue(true);
}

// Anything but a JSON number counts as 0, the string "3" included, so a missing or odd count fails
// the "> 0" tests in buildRecord().
double countAt(const QJsonObject& block, const char* key)
{
    const QJsonValue v = block.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : 0;
}

} // namespace clientrecord
