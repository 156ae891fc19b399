#pragma once

#include "support/demo_backend.h"

#include <QDate>
#include <QJsonValue>
#include <QString>
#include <optional>

// Reads the shipped demo's answers as its accounts get them, for tests that compare what two
// roles are told about the same thing.
namespace demoread {

// One value inside an answer, by a dotted path:
//   "profile.weight"                  a member of an object
//   "data[-1].weight", "days[0]"     an element of a list, from the end when negative
//   "clients[id=c-101].weight"        the first element whose field reads as that text
//   "buckets.*[id=m-101]"             "*": every value of an object, lists joined into one
//   "clients.#"                       "#": how many elements a list has
// An unknown member or an element that is not there gives an undefined value.
QJsonValue pick(const QJsonValue& root, const QString& path);

// A value as text, for comparisons: numbers without trailing zeros ("62.5", "40"), booleans as
// "true"/"false", null and missing as "(nessuno)", objects and lists as compact JSON.
QString text(const QJsonValue& value);

// The calendar day a date or a time of the backend names, in local time ("2026-12-15",
// "2026-12-15T23:30:00Z"); nothing for anything else.
std::optional<QDate> day(const QJsonValue& value);

// Minutes since midnight of "HH:mm" (or "HH:mm:ss"); nothing for anything else.
std::optional<int> minutes(const QJsonValue& value);

// The demo folder of the checkout, loaded, answering as its accounts.
class DemoReader {
public:
    DemoReader();
    // GET of the path signed in as the account; an undefined value, and a test failure, when it
    // does not answer 200 with JSON.
    QJsonValue read(const QString& username, const QString& path) const;
    standin::Reply ask(const QString& username, const QString& method, const QString& path,
                       const QJsonValue& body = QJsonValue()) const;
    const standin::DemoBackend& demo() const { return m_demo; }

private:
    standin::DemoBackend m_demo;
};

} // namespace demoread
