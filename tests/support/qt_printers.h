/*
 * Overloads PrintTo for Qt types in the global namespace, where those types live, so GoogleTest
 * finds them by argument-dependent lookup. Each must be visible wherever such a value is printed
 * in an assertion.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable Qt values in GoogleTest failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

// A QJsonDocument holds only an object or an array at its top, so a plain value is wrapped in an
// array: 5 prints as [5].
inline void PrintTo(const QJsonValue& v, std::ostream* os)
{
    if (v.isObject())
        *os << QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    else if (v.isArray())
        *os << QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
    else
        *os << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}
// The explicit QJsonValue selects the overload above, which keeps the compact form in one place.
inline void PrintTo(const QJsonObject& o, std::ostream* os) { PrintTo(QJsonValue(o), os); }
inline void PrintTo(const QJsonArray& a, std::ostream* os) { PrintTo(QJsonValue(a), os); }
inline void PrintTo(const QDateTime& t, std::ostream* os)
{
    *os << t.toString(Qt::ISODateWithMs).toStdString();
}
