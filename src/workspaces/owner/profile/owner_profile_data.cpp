/*
 * Reads the owner profile's figures and names out of the dashboard bundle and the session, writes
 * any JSON value as indented text, and supplies the file name, choices and message of the exports.
 * Nothing here keeps state between calls: results depend on the arguments alone, and the two
 * choice lists are fixed. The bundle readers go through their sources in order and take the first
 * one with the right JSON type. The JSON writer is one recursion that appends to a single byte
 * array, with the depth passed down for the indentation.
 */
#include "workspaces/owner/profile/owner_profile_data.h"

#include "core/utils/count_text.h"

#include <QJsonArray>

#include <cmath>
#include <cstdio>

namespace ownerprofile {

namespace {

// A missing "stats" object reads as an empty one, so the chain needs no checks. Any number wins
// over the list, 0 included: a statistic of 0 beside five listed entries gives 0, and 12.9 gives
// 12. A statistic stored as text is not a number and falls through to the list's length.
int profileCount(const QJsonObject& bundle, const char* statKey, const char* listKey)
{
    const QJsonValue stat = bundle.value(QLatin1String("stats")).toObject().value(QLatin1String(statKey));
    if (stat.isDouble())
        return int(std::trunc(stat.toDouble()));
    const QJsonValue list = bundle.value(QLatin1String(listKey));
    return list.isArray() ? int(list.toArray().size()) : 0;
}

void appendIndent(QByteArray& out, int depth)
{
    out.append(QByteArray(depth * 2, ' '));
}

void appendString(QByteArray& out, const QString& text)
{
    out.append('"');
    // Runs of plain characters go to UTF-8 whole, so an emoji's surrogate pair stays one.
    qsizetype runStart = 0;
    // Writes the plain characters from runStart up to, but not including, end. Two escapes in a
    // row leave an empty run, which adds nothing.
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            out.append(QStringView(text).mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        const char* escaped = nullptr;
        char buf[8];
        switch (u) {
        case u'"': escaped = "\\\""; break;
        case u'\\': escaped = "\\\\"; break;
        case u'\b': escaped = "\\b"; break;
        case u'\f': escaped = "\\f"; break;
        case u'\n': escaped = "\\n"; break;
        case u'\r': escaped = "\\r"; break;
        case u'\t': escaped = "\\t"; break;
        default:
            // JSON allows no raw control characters inside a string; those without a short form
            // above get four hex digits. Everything from 0x20 up passes through as it is.
            if (u < 0x20) {
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(u));
                escaped = buf;
            }
        }
        if (!escaped)
            continue;
        flush(i);
        out.append(escaped);
        // The next run starts after the escaped character. For a"b the quote at index 1 flushes a,
        // writes \" and sets the start to 2, and the flush after the loop writes b.
        runStart = i + 1;
    }
    flush(text.size());
    out.append('"');
}

// depth is the level of the line the value starts on, and the caller has already indented that
// line. Children go one level deeper, and the closing bracket returns to depth. Keys come out in
// QJsonObject's own sorted order.
void appendValue(QByteArray& out, const QJsonValue& v, int depth)
{
    switch (v.type()) {
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        if (o.isEmpty()) {
            out.append("{}");
            return;
        }
        out.append("{\n");
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            if (it != o.constBegin())
                out.append(",\n");
            appendIndent(out, depth + 1);
            appendString(out, it.key());
            out.append(": ");
            appendValue(out, it.value(), depth + 1);
        }
        out.append('\n');
        appendIndent(out, depth);
        out.append('}');
        return;
    }
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        if (a.isEmpty()) {
            out.append("[]");
            return;
        }
        out.append("[\n");
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i > 0)
                out.append(",\n");
            appendIndent(out, depth + 1);
            appendValue(out, a.at(i), depth + 1);
        }
        out.append('\n');
        appendIndent(out, depth);
        out.append(']');
        return;
    }
    case QJsonValue::String:
        appendString(out, v.toString());
        return;
    case QJsonValue::Bool:
        out.append(v.toBool() ? "true" : "false");
        return;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // JSON has no infinity or NaN, so they become null. Whole numbers below 2^53 are exact in
        // a double and print without a fraction or exponent: 3.0 gives 3. The rest get 17
        // significant digits, enough to read the same double back.
        if (!std::isfinite(d))
            out.append("null");
        else if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0)
            out.append(QByteArray::number(qint64(d)));
        else
            out.append(QByteArray::number(d, 'g', 17));
        return;
    }
    default:
        out.append("null");
    }
}

} // namespace

Counts counts(const std::optional<QJsonObject>& bundle)
{
    if (!bundle)
        return {};
    return {profileCount(*bundle, "total_members", "members"), profileCount(*bundle, "active_trainers", "trainers")};
}

// Only the type is tested, so an empty "gym_name" text still counts as a name and stops the
// search. The gyms matter only when the bundle is absent or names nothing.
std::optional<QString> gymName(const std::optional<QJsonObject>& bundle, const QList<GymInfo>& gyms)
{
    if (bundle) {
        const QJsonValue own = bundle->value(QLatin1String("gym_name"));
        if (own.isString())
            return own.toString();
        const QJsonValue set = bundle->value(QLatin1String("settings")).toObject().value(QLatin1String("gym_name"));
        if (set.isString())
            return set.toString();
    }
    if (!gyms.isEmpty())
        return gyms.first().name;
    return std::nullopt;
}

QString avatarLetter(const QString& username)
{
    return username.isEmpty() ? QStringLiteral("?") : username.left(1).toUpper();
}

QByteArray indentedJson(const QJsonValue& value)
{
    QByteArray out;
    appendValue(out, value, 0);
    out.append('\n');
    return out;
}

QString exportFileName(QDate day)
{
    return QStringLiteral("corvanta-export-") + day.toString(Qt::ISODate) + QStringLiteral(".json");
}

// The codes travel as the user data of the combo box and become the export's epsCode, so changing
// one changes the request as well as the text shown.
const QList<Choice>& epsBodies()
{
    static const QList<Choice> bodies = {{"CSEN", "csen"},
                                         {"UISP", "uisp"},
                                         {"OPES", "opes"},
                                         {"CSI", "csi"},
                                         {"Generico (tutti i campi)", "generic"}};
    return bodies;
}

const QList<Choice>& cardFilters()
{
    static const QList<Choice> filters = {{"Solo da emettere (nuovi soci)", "pending"},
                                          {"Tessere scadute o in scadenza (rinnovi)", "renewals"},
                                          {"Tutti i soci della palestra", "all"}};
    return filters;
}

QString csvSavedText(int rows, int incomplete, const QString& epsCode)
{
    const QString portal = epsCode.toUpper();
    const QString saved = QStringLiteral("CSV salvato (") +
                          quantityText(rows, QStringLiteral("riga"), QStringLiteral("righe")) +
                          QStringLiteral("). ");
    // The noun and the verb both follow the count: one incomplete member gives "lo scarterà", two
    // give "li scarterà". Zero or a negative count takes the plain sentence.
    if (incomplete < 1)
        return saved + QStringLiteral("Caricalo sul portale ") + portal + QLatin1Char('.');
    const bool one = incomplete == 1;
    return saved + QStringLiteral("Attenzione: ") +
           quantityText(incomplete, QStringLiteral("socio"), QStringLiteral("soci")) +
           QStringLiteral(
               " con dati incompleti (Codice Fiscale / Cognome / Data Nascita) — il portale ") +
           portal + (one ? QStringLiteral(" lo scarterà") : QStringLiteral(" li scarterà")) +
           QStringLiteral(". Completa l'anagrafica prima del caricamento.");
}

} // namespace ownerprofile
