/*
 * Turns the loosely typed JSON of a payouts answer into the texts, colours, flags and cent amounts
 * that ledger rows and receipts show. Rows pass through describeRow, which needs the set of
 * refunded ids gathered beforehand from the whole answer, and receiptFigures combines one row with
 * the answer's summary. Both read their fields through valueText, so a missing key, a null or an
 * unexpected type ends as a text or a default and not as an error. Dates go through parseStamp and
 * displayed amounts through whole cents. No state is kept between calls beyond constant tables and
 * compiled patterns.
 */
#include "features/payments/ledger/ledger_format.h"

#include "core/theme/ledger_palette.h"
#include "core/utils/display_labels.h"
#include "core/utils/money_format.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace ledger {

namespace {

// A missing key reads as an undefined value, which valueText turns into an empty text, so callers
// test only for empty.
QString ledgerKeyText(const QJsonObject& map, const char* key)
{
    return valueText(map.value(QLatin1String(key)));
}

// A text that is present and not blank, else the fallback.
QString ledgerTextOr(const QJsonObject& map, const char* key, const QString& fallback)
{
    const QString text = ledgerKeyText(map, key);
    // Trimming serves the test alone: a text with outer spaces is returned with them.
    return text.trimmed().isEmpty() ? fallback : text;
}

// The sign is written apart from the digits because whole euros alone would lose it: -5 cents
// gives 0 euros and 05 cents, shown as "-0.05".
QString ledgerCentsWith(qint64 cents, QChar separator)
{
    const bool negative = cents < 0;
    // Negating in unsigned arithmetic also holds for the lowest qint64, whose positive counterpart
    // does not fit in a qint64.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) +
        separator + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// A whole percentage, cut toward zero: 22.9 gives 22. A number sent as a string gives none, which
// lets the caller try its next source; 0 is a real rate and not a missing one.
std::optional<int> ledgerRateOf(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return int(std::trunc(value.toDouble()));
}

} // namespace

// The one text form of a JSON value. Ids are compared in this form, so an id sent as the number 42
// matches a reference sent as the string "42". Null and undefined give an empty text.
QString valueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers print without a fraction or an exponent. Below 9.0e15 a double still holds
        // each integer exactly and the cast stays within qint64; anything else falls to 15
        // significant digits, such as 12.5.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

// Strict about type: the string "12" counts as 0 here, though valueText would give its digits.
double numberOr0(const QJsonValue& value)
{
    return value.isDouble() && std::isfinite(value.toDouble()) ? value.toDouble() : 0.0;
}

// Returns a date and time to be read by their parts. The result carries no zone of its own, so its
// date() and time() are what callers may use, not the instant it would stand for.
std::optional<QDateTime> parseStamp(const QString& input)
{
    QString text = input.trimmed();
    if (text.size() < 10)
        return std::nullopt;
    // Index 10 is just past yyyy-MM-dd, so "2024-03-05 14:30:00" becomes the ISO form with a T.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    // A bare date counts as midnight.
    if (text.size() == 10) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        return QDateTime(d, QTime(0, 0));
    }
    // Fractions beyond milliseconds are cut to three digits, which Qt reads.
    static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
    // For example ".123456Z" becomes ".123Z"; the zone suffix after the digits is kept.
    text.replace(fraction, QStringLiteral("\\1"));
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    if (dt.timeSpec() == Qt::LocalTime)
        return QDateTime(dt.date(), dt.time());   // as written, no zone
    // A stamp with a zone or an offset is shown by its UTC clock, so the day can move:
    // "2024-03-05T00:30:00+01:00" gives 4 March, 23:30.
    const QDateTime utc = dt.toUTC();
    return QDateTime(utc.date(), utc.time());
}

QString monthAbbreviation(int month)
{
    static const char* const names[] = {"gen", "feb", "mar", "apr", "mag", "giu",
                                        "lug", "ago", "set", "ott", "nov", "dic"};
    // The range check guards the table index; a month outside 1 to 12 gives an empty text.
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

// Day without a leading zero and short month, such as "5 mar"; empty when the stamp cannot be
// read, which callers use to choose a fallback.
QString formatDate(const QString& stamp)
{
    const std::optional<QDateTime> t = parseStamp(stamp);
    if (!t)
        return {};
    return QString::number(t->date().day()) + QLatin1Char(' ') + monthAbbreviation(t->date().month());
}

QString formatFullDate(const QString& stamp)
{
    const std::optional<QDateTime> t = parseStamp(stamp);
    if (!t)
        return {};
    return formatDate(stamp) + QLatin1Char(' ') + QString::number(t->date().year());
}

// Unlike the other date texts, one that cannot be read is returned as it came. A readable one
// gives "5 mar 2024 alle 14:30".
QString formatFiscalDate(const QString& text)
{
    const std::optional<QDateTime> t = parseStamp(text);
    if (!t)
        return text;
    return formatFullDate(text) + QStringLiteral(" alle ") +
        t->time().toString(QStringLiteral("HH:mm"));
}

// Letter case is ignored, so "ASD" matches, but surrounding spaces are not removed.
bool isRicevutaSportivaRegime(const std::optional<QString>& regime)
{
    if (!regime)
        return false;
    const QString key = regime->toLower();
    return key == QLatin1String("asd") || key == QLatin1String("ssd");
}

// An amount for which centsFromEuros has no value counts as zero cents.
qint64 roundCents(double euros)
{
    return centsFromEuros(euros).value_or(0);
}

QString pointAmount(double euros)
{
    return ledgerCentsWith(roundCents(euros), QLatin1Char('.'));
}

QString commaCents(qint64 cents)
{
    return ledgerCentsWith(cents, QLatin1Char(','));
}

// Statuses are matched exactly, letter case included; one not listed here takes its text from the
// shared labels, in lower case.
QString localizedStatus(const QString& status)
{
    if (status == QLatin1String("succeeded") || status == QLatin1String("completed") ||
        status == QLatin1String("recorded"))
        return QStringLiteral("completato");
    if (status == QLatin1String("failed"))
        return QStringLiteral("non riuscito");
    if (status == QLatin1String("refunded"))
        return QStringLiteral("rimborsato");
    if (status == QLatin1String("pending"))
        return QStringLiteral("in attesa");
    if (status == QLatin1String("voided") || status == QLatin1String("canceled") ||
        status == QLatin1String("cancelled"))
        return QStringLiteral("annullato");
    if (status == QLatin1String("processing"))
        return QStringLiteral("in elaborazione");
    return labels::status(status).toLower();
}

// The reversal test comes first, so a refunded cash row shows STORNO and not CASSA. A source not
// listed here gets the STRIPE chip.
SourceChip sourceChipInfo(const QString& source, bool storno)
{
    if (storno)
        return {QStringLiteral("STORNO"), LedgerPalette::red, SourceIcon::undo};
    if (source == QLatin1String("cash"))
        return {QStringLiteral("CASSA"), LedgerPalette::green, SourceIcon::banknotes};
    if (source == QLatin1String("pos"))
        return {QStringLiteral("POS"), LedgerPalette::yellow, SourceIcon::pointOfSale};
    if (source == QLatin1String("bank"))
        return {QStringLiteral("BONIFICO"), LedgerPalette::sky, SourceIcon::bank};
    if (source == QLatin1String("card"))
        return {QStringLiteral("CARTA"), LedgerPalette::indigo, SourceIcon::card};
    return {QStringLiteral("STRIPE"), LedgerPalette::indigo, SourceIcon::receipt};
}

TintedLabel fiscalChip(const QString& status, const QString& number)
{
    if (status == QLatin1String("ok"))
        return {number.isEmpty() ? QStringLiteral("SCONTRINO OK") : QStringLiteral("SC. ") + number,
                LedgerPalette::green};
    if (status == QLatin1String("failed"))
        return {QStringLiteral("SC. MANCANTE"), LedgerPalette::red};
    if (status == QLatin1String("voided"))
        return {QStringLiteral("SC. ANNULLATO"), LedgerPalette::grey};
    if (status == QLatin1String("pending"))
        return {QStringLiteral("SC. IN CODA"), LedgerPalette::amber};
    if (status == QLatin1String("pending_local"))
        return {QStringLiteral("DA STAMPARE"), LedgerPalette::blue};
    // An unknown or empty status gives a label with nothing filled in, whereas adeStatusPill shows
    // an unknown status in grey.
    return {};
}

TintedLabel adeStatusPill(const QString& status)
{
    if (status == QLatin1String("submitted"))
        return {QStringLiteral("AdE OK"), LedgerPalette::green};
    if (status == QLatin1String("queued"))
        return {QStringLiteral("AdE IN CODA"), LedgerPalette::amber};
    if (status == QLatin1String("failed"))
        return {QStringLiteral("AdE ERRORE"), LedgerPalette::red};
    return {status.toUpper(), LedgerPalette::grey};
}

QString LedgerRow::amountText() const
{
    // The sign comes from the flag, not from the number: a refunded row may carry 12.5 or -12.5,
    // and both give "-€12.50".
    if (storno)
        return QStringLiteral("-€") + pointAmount(std::fabs(amount));
    return QStringLiteral("+€") + pointAmount(amount);
}

QColor LedgerRow::amountColor() const
{
    if (storno)
        return LedgerPalette::red;
    // Green means money received and kept; a pending, failed or since refunded payment is grey.
    return completed && !refunded ? LedgerPalette::green : LedgerPalette::grey;
}

// Ids of the payments that other rows refund; several refunds of one payment give one entry.
// PayoutsScan builds the same set straight from the bytes, so a change to the key, the text form
// or the skipping of empty ids must be made in both.
QSet<QString> refundedIds(const QList<QJsonObject>& rows)
{
    QSet<QString> ids;
    for (const QJsonObject& r : rows) {
        const QString id = ledgerKeyText(r, "refund_of_payment_id");
        if (!id.isEmpty())
            ids.insert(id);
    }
    return ids;
}

// The refunded set must cover the whole answer, since a payment and its refund are separate rows.
LedgerRow describeRow(const QJsonObject& row, const QSet<QString>& refunded, bool ownerMode)
{
    LedgerRow r;
    r.map = row;
    r.id = ledgerKeyText(row, "id");
    r.description = ledgerTextOr(row, "description", QStringLiteral("Pagamento"));
    r.source = ledgerTextOr(row, "source", QStringLiteral("stripe"));
    // A row without a status counts as succeeded, and therefore as completed below.
    r.status = ledgerTextOr(row, "status", QStringLiteral("succeeded"));
    r.fiscalStatus = ledgerKeyText(row, "fiscal_status");
    r.fiscalNumber = ledgerKeyText(row, "fiscal_receipt_number");
    r.receiptUrl = ledgerKeyText(row, "receipt_url").trimmed();
    r.amount = numberOr0(row.value(QLatin1String("amount")));
    r.completed = r.status == QLatin1String("succeeded") || r.status == QLatin1String("completed") ||
        r.status == QLatin1String("recorded");
    // Either sign of a reversal is enough: the status, or a negative amount whatever the status.
    r.storno = r.status == QLatin1String("refunded") || r.amount < 0;
    r.refunded = !r.id.isEmpty() && refunded.contains(r.id);

    const QString appointment = ledgerKeyText(row, "appointment_date");
    // The creation date stands in only when appointment_date is empty.
    QString date = formatDate(appointment.isEmpty() ? ledgerKeyText(row, "created_at") : appointment);
    // A row that is not completed says why beside its date, as in "5 mar · in attesa", or with the
    // label alone when there is no date.
    if (!r.completed) {
        const QString label = localizedStatus(r.status);
        if (!label.isEmpty())
            date = date.isEmpty() ? label : date + QStringLiteral(" · ") + label;
    }
    r.dateText = date;

    // Outside owner mode the action flags keep their defaults.
    if (ownerMode) {
        const bool providerSource = r.source == QLatin1String("stripe") || r.source == QLatin1String("card");
        // Only a completed provider payment with a local_payment_id can be refunded, and only
        // once. The amount test also excludes zero, which is what a missing or non-numeric amount
        // reads as.
        r.canRefund = !r.storno && !r.refunded && r.completed && providerSource &&
            !ledgerKeyText(row, "local_payment_id").isEmpty() && r.amount > 0;
        r.canRefiscalize = r.fiscalStatus == QLatin1String("failed") && !r.id.isEmpty();
        r.canPrintLocal = r.fiscalStatus == QLatin1String("pending_local") && !r.id.isEmpty();
    }
    return r;
}

QString ReceiptFigures::title(bool capitals) const
{
    QString t = sportiva ? QStringLiteral("Ricevuta sportiva") : QStringLiteral("Ricevuta");
    // Capitals are applied before the code is appended, so the code keeps its own letter case.
    if (capitals)
        t = t.toUpper();
    if (!code.isEmpty())
        t += QStringLiteral(" · ") + code;
    return t;
}

// The payment method is added for stripe only, as in "Stripe (visa)"; other sources are just put
// in capitals, so "cash" gives "CASH".
QString ReceiptFigures::pdfMethod() const
{
    if (source == QLatin1String("stripe"))
        return paymentMethod.isEmpty() ? QStringLiteral("Stripe")
                                       : QStringLiteral("Stripe (") + paymentMethod + QLatin1Char(')');
    return source.toUpper();
}

QString ReceiptFigures::sheetMethodSuffix() const
{
    // A method that merely repeats the source is left out: "Cash" beside the source "cash" gives
    // no suffix.
    if (paymentMethod.isEmpty() || paymentMethod.toLower() == source)
        return {};
    return QLatin1Char('(') + paymentMethod + QLatin1Char(')');
}

// The row supplies the payment's own data, and the summary supplies the issuer, the tax regime and
// the defaults. An issuer or regime block that is not an object is read as an empty one.
ReceiptFigures receiptFigures(const QJsonObject& row, const QJsonObject& payouts)
{
    ReceiptFigures f;
    const QJsonValue metaValue = payouts.value(QLatin1String("tax_regime_meta"));
    const QJsonObject meta = metaValue.isObject() ? metaValue.toObject() : QJsonObject();
    const QJsonValue issuerValue = payouts.value(QLatin1String("issuer"));
    const QJsonObject issuer = issuerValue.isObject() ? issuerValue.toObject() : QJsonObject();

    const QJsonValue regime = meta.value(QLatin1String("regime"));
    f.sportiva = isRicevutaSportivaRegime(regime.isString() ? std::optional<QString>(regime.toString())
                                                            : std::nullopt);
    f.code = ledgerKeyText(row, "receipt_code");
    f.issuerName = ledgerKeyText(issuer, "display_name");
    if (f.issuerName.isEmpty())
        f.issuerName = ledgerKeyText(payouts, "gym_name");
    f.vatNumber = ledgerKeyText(issuer, "vat_number");
    f.address = ledgerKeyText(issuer, "address");
    f.date = formatFullDate(ledgerKeyText(row, "created_at"));
    if (f.date.isEmpty())
        f.date = QStringLiteral("—");
    f.client = ledgerKeyText(row, "client_name");
    f.description = ledgerTextOr(row, "description", QStringLiteral("Pagamento"));
    f.category = ledgerKeyText(row, "iva_category");
    f.source = ledgerTextOr(row, "source", QStringLiteral("stripe"));
    f.paymentMethod = ledgerKeyText(row, "payment_method");
    f.rate = ledgerRateOf(row.value(QLatin1String("iva_rate_percent")));
    // The default applies only when the row has no numeric rate; a row rate of 0 stays 0.
    if (!f.rate)
        f.rate = ledgerRateOf(meta.value(QLatin1String("default_iva_rate")));
    f.disclosure = ledgerKeyText(meta, "disclosure");
    f.id = ledgerKeyText(row, "id");

    const QJsonValue includes = payouts.value(QLatin1String("prices_include_iva"));
    // Prices count as tax-inclusive unless the summary holds an explicit false.
    const bool pricesIncludeIva = includes.isBool() ? includes.toBool() : true;
    const double amount = numberOr0(row.value(QLatin1String("amount")));
    double taxable = amount;
    double total = amount;
    if (f.rate && *f.rate > 0) {
        // Held as a double so that rate / 100 keeps its fraction; with integers 22 / 100 would be
        // 0.
        const double rate = *f.rate;
        if (pricesIncludeIva) {
            // At 22 percent, an inclusive 122 gives a taxable 100. In the other branch an amount
            // of 100 stays taxable and the total becomes 122.
            taxable = amount / (1 + rate / 100);
        } else {
            total = amount + rate * amount / 100;
        }
    }
    f.totalCents = roundCents(total);
    f.taxableCents = roundCents(taxable);
    // Taken as a difference of rounded cents so that the three figures add up: 10 euros at 22
    // percent included gives 1000 total, 820 taxable and 180 tax.
    f.vatCents = f.totalCents - f.taxableCents;
    return f;
}

QString receiptFileName(const QJsonObject& row)
{
    const std::optional<QDateTime> created = parseStamp(ledgerKeyText(row, "created_at"));
    const QString datePart = created ? created->date().toString(QStringLiteral("yyyyMMdd"))
                                     : QStringLiteral("receipt");
    // Each run of other characters, underscores included, becomes one underscore, so "RS/2024-15"
    // gives "RS_2024_15" and no path separator reaches the file name.
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9]+"));
    QString code = ledgerKeyText(row, "receipt_code");
    code.replace(others, QStringLiteral("_"));
    while (code.startsWith(QLatin1Char('_')))
        code.remove(0, 1);
    while (code.endsWith(QLatin1Char('_')))
        code.chop(1);
    // A code with no ASCII letters or digits is empty by now, leaving the date alone, as in
    // "ricevuta_20240305.pdf".
    if (code.isEmpty())
        return QStringLiteral("ricevuta_") + datePart + QStringLiteral(".pdf");
    return QStringLiteral("ricevuta_") + code + QLatin1Char('_') + datePart + QStringLiteral(".pdf");
}

} // namespace ledger
