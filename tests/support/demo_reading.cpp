/*
 * Asks the shipped demo for answers in process, with no server or socket, and turns them into
 * values that tests can compare. A DemoReader loads the demo once; read goes through ask, which
 * builds the request an account would send, and parses the reply. The result can go to pick, which
 * walks a path one segment at a time, and then to text, day or minutes, which bring differently
 * written values to one form.
 */
#include "support/demo_reading.h"

#include "core/utils/server_time.h"
#include "support/test_paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace demoread {

namespace {

// Every value of an object, the elements of lists among them joined into one list.
QJsonValue readingValuesOf(const QJsonValue& v)
{
    // A list passes through unchanged. An object is flattened by one level: {"a": [1, 2], "b": 3}
    // gives [1, 2, 3]. Anything else has no members and gives an empty list.
    if (v.isArray())
        return v;
    QJsonArray out;
    for (const QJsonValue& member : v.toObject()) {
        if (member.isArray()) {
            for (const QJsonValue& e : member.toArray())
                out.append(e);
        } else {
            out.append(member);
        }
    }
    return out;
}

// Takes one element of a list, by position when the selector is a whole number and otherwise by
// field. A value that is not a list counts as empty, so the result is undefined.
QJsonValue readingSelect(const QJsonValue& v, const QString& selector)
{
    const QJsonArray list = v.toArray();
    bool isIndex = false;
    const int index = selector.toInt(&isIndex);
    if (isIndex) {
        // With three elements, -1 becomes 2, the last one, while -4 becomes -1 and fails the range
        // check.
        const qsizetype at = index < 0 ? list.size() + index : index;
        return at >= 0 && at < list.size() ? list.at(at) : QJsonValue(QJsonValue::Undefined);
    }
    // Only the first "=" splits, so the wanted text may contain others. The field is compared
    // through text(), so [id=5] finds both the number 5 and the string "5".
    const qsizetype eq = selector.indexOf(QLatin1Char('='));
    const QString key = selector.left(eq);
    const QString wanted = selector.mid(eq + 1);
    for (const QJsonValue& e : list)
        if (text(e.toObject().value(key)) == wanted)
            return e;
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

// Each segment is applied to the result of the one before. A missing member stays undefined
// through later names, but "*" turns it into an empty list, whose "#" is 0.
QJsonValue pick(const QJsonValue& root, const QString& path)
{
    // A segment: a member name, "*" or "#", then any number of "[selector]".
    static const QRegularExpression segment(QStringLiteral(R"(([^.\[\]]*)((?:\[[^\]]*\])*))"));
    static const QRegularExpression selector(QStringLiteral(R"(\[([^\]]*)\])"));
    // The dots that split the path, outside brackets (a selector may hold an e-mail).
    QStringList parts;
    int depth = 0;
    qsizetype from = 0;
    // Runs one step past the end, where an imagined dot closes the last segment. In
    // "clients[mail=a.b].weight" the dot inside the brackets is met at depth 1 and does not split,
    // which leaves two segments. Empty segments are dropped, so an empty path returns the root.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        const QChar c = i < path.size() ? path.at(i) : QLatin1Char('.');
        depth += c == QLatin1Char('[') ? 1 : c == QLatin1Char(']') ? -1 : 0;
        if (c == QLatin1Char('.') && depth == 0) {
            if (i > from)
                parts << path.mid(from, i - from);
            from = i + 1;
        }
    }
    QJsonValue v = root;
    for (const QString& part : std::as_const(parts)) {
        const QRegularExpressionMatch m = segment.match(part);
        const QString name = m.captured(1);
        if (name == QLatin1String("*"))
            v = readingValuesOf(v);
        else if (name == QLatin1String("#"))
            v = v.isArray() ? QJsonValue(double(v.toArray().size()))
                            : QJsonValue(QJsonValue::Undefined);
        else if (!name.isEmpty())
            v = v.toObject().value(name);
        // Selectors apply from left to right: "days[1][0]" is the first element of the second
        // inner list.
        for (auto it = selector.globalMatch(m.captured(2)); it.hasNext();)
            v = readingSelect(v, it.next().captured(1));
    }
    return v;
}

QString text(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads as "0.3".
        return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("(nessuno)");
    }
}

std::optional<QDate> day(const QJsonValue& value)
{
    const QString s = value.toString().trimmed();
    if (s.size() == 10) {
        // A bare date is read without any time zone, so it cannot shift to a neighbouring day. Ten
        // characters that form no real date, such as "2026-02-30", end here with nothing.
        const QDate d = QDate::fromString(s, Qt::ISODate);
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    const std::optional<QDateTime> at = parseServerTime(s);
    if (!at)
        return std::nullopt;
    return at->date();
}

std::optional<int> minutes(const QJsonValue& value)
{
    // Cutting to five characters drops the seconds: "07:30:00" gives 7 * 60 + 30 = 450.
    const QTime t = QTime::fromString(value.toString().left(5), QStringLiteral("HH:mm"));
    return t.isValid() ? std::optional<int>(t.hour() * 60 + t.minute()) : std::nullopt;
}

DemoReader::DemoReader()
    : m_demo(testpaths::sourceDir() + QStringLiteral("/demo"))
{
    // An exception from loading leaves the constructor, so no reader exists without its data.
    m_demo.load();
}

standin::Reply DemoReader::ask(const QString& username, const QString& method, const QString& path,
                               const QJsonValue& body) const
{
    const standin::DemoAccount* account = m_demo.accountNamed(username);
    // This does not stop the test, so the token below still has to allow for a missing account.
    EXPECT_NE(account, nullptr) << username.toStdString();
    standin::RecordedRequest r;
    r.method = method;
    r.path = path;
    r.headers.insert(QStringLiteral("authorization"),
                     QStringLiteral("Bearer ") + (account ? account->accessToken() : QString()));
    r.headers.insert(QStringLiteral("host"), QStringLiteral("127.0.0.1:8765"));
    // Only an object or a list becomes a body; the default null value sends none.
    if (body.isObject())
        r.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        r.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    return m_demo.answer(r);
}

QJsonValue DemoReader::read(const QString& username, const QString& path) const
{
    const standin::Reply reply = ask(username, QStringLiteral("GET"), path);
    EXPECT_EQ(reply.status, 200) << username.toStdString() << " GET " << path.toStdString();
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace demoread
