/*
 * Converts between payment rows and the text the printers exchange, without any traffic of its
 * own. A row first becomes a ReceiptInput with its amount in whole cents, and one of three
 * builders then writes that as SOAP, JSON or XML-RPC. In the other direction one parser per family
 * turns the reply into an outcome, with the printer's counters as the receipt number when both are
 * present. The helpers at the top serve both directions, and the clock is passed in, so the same
 * input and time give the same result.
 */
#include "features/payments/fiscal/rt_printer_driver.h"

#include "core/platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace rtwire {

namespace {

// Receipts are stamped with the time of the clock passed in, in UTC; a date and time sent by the
// printer go no further than the raw data.
QString wireNowIso(const Clock& clock)
{
    return clock.nowUtc().toUTC().toString(Qt::ISODateWithMs);
}

// QJsonDocument takes only an array or object at its top, so the text is wrapped in a one-element
// array and the two brackets are cut off. What remains includes the quotes and escapes: Corso
// "Yoga" becomes "Corso \"Yoga\"".
QString wireJsonString(const QString& text)
{
    const QByteArray doc = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}

// Works on whole cents, so no rounding can creep in: 1250 gives 12 and 50, and 1205 gives 12 and
// 05 thanks to the padding. The sign is taken off first because -5 / 100 is 0 and would lose it;
// -5 with a comma becomes "-0,05".
QString wireCentsWith(qint64 cents, QChar point)
{
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    const qint64 a = std::llabs(cents);
    return sign + QString::number(a / 100) + point
           + QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Returns the first capture group of the first match. An element that is present but empty gives
// an empty string, which differs from no match.
std::optional<QString> wireFirst(const QString& body, const QRegularExpression& re)
{
    const auto m = re.match(body);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

// Keeps just the digits, so "Z 0012" gives 12. Text without digits, or a number too large for 64
// bits, gives no value, and receiptNumberFrom then uses its fallback.
std::optional<qint64> wireDigits(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString digits;
    for (QChar c : *text)
        if (c.isDigit())
            digits += c;
    bool ok = false;
    const qint64 v = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A missing value is written as null, so the key is still there in the raw data. JSON numbers are
// doubles, exact for whole numbers up to 2^53.
QJsonValue wireOrNull(const std::optional<qint64>& v)
{
    return v ? QJsonValue(double(*v)) : QJsonValue(QJsonValue::Null);
}

QJsonValue wireOrNull(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

int departmentFor(const QJsonValue& rate)
{
    if (rate.isUndefined() || rate.isNull())
        return 1;
    if (!rate.isDouble())
        throw std::invalid_argument("iva_rate_percent is not a number");
    // Decimals are cut off, not rounded: 10.9 is treated as 10 and gives department 2. A rate
    // outside the list shares department 1 with a missing rate, whereas 0 is a rate of its own
    // with department 4.
    switch (static_cast<long long>(std::trunc(rate.toDouble()))) {
    case 22: return 1;
    case 10: return 2;
    case 4: return 3;
    case 0: return 4;
    default: return 1;
    }
}

// Compares exactly and expects lower-case text, which prepareReceipt provides; "Card" passed
// directly would count as other.
PayKind payKindFor(const QString& m)
{
    if (m == QLatin1String("cash"))
        return PayKind::cash;
    static const QStringList electronic{QStringLiteral("stripe"), QStringLiteral("card"),
                                        QStringLiteral("card_present"), QStringLiteral("pos")};
    return electronic.contains(m) ? PayKind::electronic : PayKind::other;
}

ReceiptInput prepareReceipt(const QJsonObject& row)
{
    ReceiptInput in;
    const QJsonValue d = row.value(QLatin1String("description"));
    if (!d.isUndefined() && !d.isNull() && !d.isString())
        throw std::invalid_argument("description is not text");
    in.description = d.toString();
    // A missing, null or blank description gets a default text; any other is kept as given, with
    // its outer spaces.
    if (in.description.trimmed().isEmpty())
        in.description = QStringLiteral("Servizio palestra");
    const QJsonValue a = row.value(QLatin1String("amount"));
    if (!a.isUndefined() && !a.isNull() && !a.isDouble())
        throw std::invalid_argument("amount is not a number");
    // Rounding is needed because 19.99 * 100 is slightly below 1999 in binary; cutting it off
    // would lose a cent. A missing amount becomes 0, which the drivers refuse.
    in.cents = a.isDouble() ? std::llround(a.toDouble() * 100.0) : 0;
    const QJsonValue m = row.value(QLatin1String("payment_method"));
    // Unlike the description and amount, a method of another type does not throw: a number 5
    // becomes "5" and ends up as PayKind::other.
    in.method = m.isString() ? m.toString()
                             : (m.isUndefined() || m.isNull() ? QString() : m.toVariant().toString());
    in.method = in.method.toLower();
    in.pay = payKindFor(in.method);
    in.department = departmentFor(row.value(QLatin1String("iva_rate_percent")));
    return in;
}

QString escapeXmlAttr(const QString& text)
{
    QString s = text;
    // The ampersand has to be replaced first; done later, it would also change the ampersands that
    // the other replacements insert. Apostrophes can stay because the attributes are written in
    // double quotes.
    s.replace(QLatin1String("&"), QLatin1String("&amp;"));
    s.replace(QLatin1String("\""), QLatin1String("&quot;"));
    s.replace(QLatin1String("<"), QLatin1String("&lt;"));
    s.replace(QLatin1String(">"), QLatin1String("&gt;"));
    return s;
}

QString epsonAmount(qint64 cents) { return wireCentsWith(cents, QLatin1Char(',')); }
QString rchAmount(qint64 cents) { return wireCentsWith(cents, QLatin1Char('.')); }

// Writes the shortest decimal text that gives the same double: 1250 becomes "12.5" and 1999
// becomes "19.99". 3000 would give "30", so ".0" is added and the amount keeps a decimal part. The
// 'f' format rules out an exponent.
QString customAmount(qint64 cents)
{
    QString s = QString::number(double(cents) / 100.0, 'f', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')))
        s += QLatin1String(".0");
    return s;
}

// The amount fills both the unit price and the payment, so the one item is always paid in full.
// For 1250 cents both read "12,50". The paymentType must be 0 or 2 as the Epson driver passes it;
// the label is CARTA for 2 and CONTANTI otherwise.
QByteArray epsonEnvelope(const ReceiptInput& in, int paymentType)
{
    const QString amount = epsonAmount(in.cents);
    const QString total = paymentType == 2 ? QStringLiteral("CARTA") : QStringLiteral("CONTANTI");
    // The values are inserted by a single arg call, so a description containing "%2" stays as
    // written; chained calls would replace it with the amount.
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                       "<s:Body><printerFiscalReceipt>"
                       "<beginFiscalReceipt operator=\"1\"/>"
                       "<printRecItem description=\"%1\" quantity=\"1\" unitPrice=\"%2\" "
                       "department=\"%3\" justification=\"1\"/>"
                       "<printRecTotal description=\"%4\" payment=\"%2\" paymentType=\"%5\"/>"
                       "<endFiscalReceipt/>"
                       "</printerFiscalReceipt></s:Body></s:Envelope>")
            .arg(escapeXmlAttr(in.description), amount, QString::number(in.department), total,
                 QString::number(paymentType));
    return xml.toUtf8();
}

// Writing the JSON as text keeps the key order and amounts such as 30.0; a QJsonObject would sort
// the keys and write 30. The commands stand in the order of the receipt: open, item, total, close.
QByteArray customCommands(const ReceiptInput& in, const QString& paymentType)
{
    const QString amount = customAmount(in.cents);
    const QString type = wireJsonString(paymentType);
    // The description and payment type arrive with their quotes and escapes from wireJsonString,
    // so the template adds none around %1 and %4. The amount goes in bare, as a JSON number.
    const QString json =
        QStringLiteral("{\"commands\":["
                       "{\"name\":\"OpenFiscalReceipt\",\"args\":{\"operator\":1}},"
                       "{\"name\":\"PrintRecItem\",\"args\":{\"description\":%1,\"quantity\":1,"
                       "\"unitPrice\":%2,\"department\":%3}},"
                       "{\"name\":\"PrintRecTotal\",\"args\":{\"description\":%4,\"payment\":%2,"
                       "\"paymentType\":%4}},"
                       "{\"name\":\"CloseFiscalReceipt\"}]}")
            .arg(wireJsonString(in.description), amount, QString::number(in.department), type);
    return json.toUtf8();
}

// Nests the item in a one-element array and gives the payment the same amount as the item. The
// description is escaped but paymentType is inserted as it is, so callers must pass a word without
// XML special characters.
QByteArray rchCall(const ReceiptInput& in, const QString& paymentType)
{
    const QString amount = rchAmount(in.cents);
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\"?><methodCall><methodName>printReceipt</methodName>"
                       "<params><param><value><struct>"
                       "<member><name>items</name><value><array><data><value><struct>"
                       "<member><name>description</name><value><string>%1</string></value></member>"
                       "<member><name>quantity</name><value><int>1</int></value></member>"
                       "<member><name>unitPrice</name><value><double>%2</double></value></member>"
                       "<member><name>department</name><value><int>%3</int></value></member>"
                       "</struct></value></data></array></value></member>"
                       "<member><name>payment</name><value><struct>"
                       "<member><name>type</name><value><string>%4</string></value></member>"
                       "<member><name>amount</name><value><double>%2</double></value></member>"
                       "</struct></value></member>"
                       "</struct></value></param></params></methodCall>")
            .arg(escapeXmlAttr(in.description), amount, QString::number(in.department),
                 paymentType);
    return xml.toUtf8();
}

// Both counters are needed for a fiscal number: 12 and 345 give "0012-0345", and a counter above
// 9999 keeps its full length. If either is missing, the prefix and the time in milliseconds are
// used, so a printed receipt still has a number.
QString receiptNumberFrom(std::optional<qint64> zRep, std::optional<qint64> receipt,
                          const QString& fallbackPrefix, qint64 nowMs)
{
    if (zRep && receipt)
        return QStringLiteral("%1-%2").arg(*zRep, 4, 10, QLatin1Char('0'))
            .arg(*receipt, 4, 10, QLatin1Char('0'));
    return fallbackPrefix + QString::number(nowMs);
}

// Reads the reply with patterns instead of an XML parser: the element patterns accept attributes
// and take the text up to the next tag. They are static, so each is built once and reused.
RtPrintOutcome parseEpsonFiscalResponse(const QString& body, const Clock& clock)
{
    static const QRegularExpression successRe(QStringLiteral("\\bsuccess\\s*=\\s*\"(true|false)\""));
    static const QRegularExpression numberRe(
        QStringLiteral("<fiscalReceiptNumber\\b[^>]*>([^<]*)<"));
    static const QRegularExpression zRe(QStringLiteral("<zRepNumber\\b[^>]*>([^<]*)<"));
    static const QRegularExpression dateRe(QStringLiteral("<fiscalReceiptDate\\b[^>]*>([^<]*)<"));
    static const QRegularExpression timeRe(QStringLiteral("<fiscalReceiptTime\\b[^>]*>([^<]*)<"));
    static const QRegularExpression codeRe(QStringLiteral("\\bcode\\s*=\\s*\"([^\"]*)\""));
    static const QRegularExpression statusRe(QStringLiteral("\\bstatus\\s*=\\s*\"([^\"]*)\""));

    // An answer without the attribute compares as unequal and is handled as a failure, like
    // "false".
    if (wireFirst(body, successRe) == QStringLiteral("true")) {
        const auto number = wireDigits(wireFirst(body, numberRe));
        const auto zRep = wireDigits(wireFirst(body, zRe));
        const auto date = wireFirst(body, dateRe);
        const auto time = wireFirst(body, timeRe);
        QJsonObject raw{{QStringLiteral("driver"), QStringLiteral("epson_fp90")},
                        {QStringLiteral("fiscal_receipt_number"), wireOrNull(number)},
                        {QStringLiteral("z_rep_number"), wireOrNull(zRep)},
                        {QStringLiteral("date"), wireOrNull(date)},
                        {QStringLiteral("time"), wireOrNull(time)},
                        {QStringLiteral("body"), body}};
        // A success without usable counters still counts as printed, under a number starting with
        // "EPSON-".
        return RtPrintOutcome::printed(
            receiptNumberFrom(zRep, number, QStringLiteral("EPSON-"), clock.nowMs()),
            wireNowIso(clock), raw);
    }
    const auto code = wireFirst(body, codeRe);
    const auto status = wireFirst(body, statusRe);
    // The message shows "?" for a missing code or status, while the outcome's errorCode stays
    // empty if the code is missing.
    return RtPrintOutcome::failed(QStringLiteral("Errore stampante Epson (code=%1, status=%2)")
                                      .arg(code.value_or(QStringLiteral("?")),
                                           status.value_or(QStringLiteral("?"))),
                                  code, QJsonObject{{QStringLiteral("body"), body}});
}

RtPrintOutcome parseCustomQ3xResponse(const QString& body, const Clock& clock)
{
    const QJsonObject bodyOnly{{QStringLiteral("body"), body}};
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &err);
    // Text that is not JSON and JSON that is not an object share the code "parse_error"; the body
    // is kept in both cases for later inspection.
    if (err.error != QJsonParseError::NoError)
        return RtPrintOutcome::failed(
            QStringLiteral("Impossibile interpretare risposta Custom: ") + err.errorString(),
            QStringLiteral("parse_error"), bodyOnly);
    if (!doc.isObject())
        return RtPrintOutcome::failed(QStringLiteral("Risposta Custom non valida"),
                                      QStringLiteral("parse_error"), bodyOnly);
    const QJsonObject reply = doc.object();
    const QJsonValue ok = reply.value(QLatin1String("ok"));
    // Only a JSON true means success; the text "true" or the number 1 leads to the error branch
    // below.
    if (ok.isBool() && ok.toBool()) {
        std::optional<qint64> number;
        std::optional<qint64> zRep;
        const QJsonValue result = reply.value(QLatin1String("result"));
        if (result.isObject()) {
            const QJsonObject res = result.toObject();
            // Each key is paired with a pointer to the variable it fills, so both counters go
            // through the same checks. A missing or null counter leaves its variable empty, which
            // selects the "CUSTOM-" fallback; a value of another type makes the answer a
            // parse_error.
            for (const auto& [key, slot] :
                 {std::pair{QStringLiteral("receiptNumber"), &number},
                  std::pair{QStringLiteral("zCounter"), &zRep}}) {
                const QJsonValue v = res.value(key);
                if (v.isUndefined() || v.isNull())
                    continue;
                if (!v.isDouble())
                    return RtPrintOutcome::failed(
                        QStringLiteral("Impossibile interpretare risposta Custom: ") + key
                            + QStringLiteral(" non numerico"),
                        QStringLiteral("parse_error"), bodyOnly);
                *slot = static_cast<qint64>(v.toDouble());
            }
        }
        QJsonObject raw{{QStringLiteral("driver"), QStringLiteral("custom_q3x")},
                        {QStringLiteral("fiscal_receipt_number"), wireOrNull(number)},
                        {QStringLiteral("z_rep_number"), wireOrNull(zRep)},
                        {QStringLiteral("body"), body}};
        return RtPrintOutcome::printed(
            receiptNumberFrom(zRep, number, QStringLiteral("CUSTOM-"), clock.nowMs()),
            wireNowIso(clock), raw);
    }
    const QJsonValue error = reply.value(QLatin1String("error"));
    const QString message = error.isString() && !error.toString().isEmpty()
                                ? error.toString()
                                : QStringLiteral("sconosciuto");
    const QJsonValue codeValue = reply.value(QLatin1String("code"));
    std::optional<QString> code;
    // The code may come as text or as a number: 12 becomes "12", without decimals. If it is
    // missing or null, the outcome carries no code.
    if (codeValue.isString())
        code = codeValue.toString();
    else if (codeValue.isDouble())
        code = QString::number(codeValue.toDouble(), 'f', QLocale::FloatingPointShortest);
    else if (!codeValue.isUndefined() && !codeValue.isNull())
        code = codeValue.toVariant().toString();
    // Here the raw data is the parsed reply itself, not the body text wrapped in an object as in
    // the other branches.
    return RtPrintOutcome::failed(QStringLiteral("Errore stampante Custom: ") + message, code,
                                  reply);
}

RtPrintOutcome parseRchPrintfResponse(const QString& body, const Clock& clock)
{
    // int and i4 are the two XML-RPC names for the same integer type, so the patterns accept both,
    // with optional spaces between tags and a minus sign.
    static const QRegularExpression faultRe(QStringLiteral(
        "<fault>\\s*<value>\\s*<struct>\\s*<member>\\s*<name>\\s*faultCode\\s*</name>\\s*"
        "<value>\\s*<(?:int|i4)>\\s*(-?\\d+)\\s*</(?:int|i4)>"));
    static const QRegularExpression faultStringRe(QStringLiteral(
        "<name>\\s*faultString\\s*</name>\\s*<value>\\s*<string>([^<]*)</string>"));
    static const QRegularExpression numberRe(QStringLiteral(
        "<name>\\s*receiptNumber\\s*</name>\\s*<value>\\s*<(?:int|i4)>\\s*(-?\\d+)\\s*<"));
    static const QRegularExpression zRe(QStringLiteral(
        "<name>\\s*zCounter\\s*</name>\\s*<value>\\s*<(?:int|i4)>\\s*(-?\\d+)\\s*<"));
    // Faults are looked for first because XML-RPC sends them with HTTP status 200, so rtSend lets
    // them through. The message uses faultString if found, otherwise "code " and the number.
    if (const auto faultCode = wireFirst(body, faultRe)) {
        const auto faultString = wireFirst(body, faultStringRe);
        return RtPrintOutcome::failed(
            QStringLiteral("Errore stampante RCH: ")
                + faultString.value_or(QStringLiteral("code ") + *faultCode),
            *faultCode, QJsonObject{{QStringLiteral("body"), body}});
    }
    // The patterns let through only digits with an optional minus, so the filtering done by
    // wireDigits is not needed here and the sign is kept.
    const auto toNumber = [](std::optional<QString> t) -> std::optional<qint64> {
        if (!t)
            return std::nullopt;
        return t->toLongLong();
    };
    const auto number = toNumber(wireFirst(body, numberRe));
    const auto zRep = toNumber(wireFirst(body, zRe));
    QJsonObject raw{{QStringLiteral("driver"), QStringLiteral("rch_printf")},
                    {QStringLiteral("fiscal_receipt_number"), wireOrNull(number)},
                    {QStringLiteral("z_rep_number"), wireOrNull(zRep)},
                    {QStringLiteral("body"), body}};
    // As with the other families, both counters are needed for the usual number; otherwise it
    // starts with "RCH-".
    return RtPrintOutcome::printed(
        receiptNumberFrom(zRep, number, QStringLiteral("RCH-"), clock.nowMs()), wireNowIso(clock),
        raw);
}

} // namespace rtwire
