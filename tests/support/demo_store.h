#pragma once

#include "support/standin_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace standin {

// One write as the demo store sees it.
struct DemoWrite {
    QString role;
    QString method;
    QString path;                         // decoded, no query
    QJsonValue body;                      // the JSON body; Null when none or not JSON
    std::optional<QJsonValue> fileAnswer; // the route file's answer to this write, if it has one
};

// The demo's resources for one run, keyed by role and path: what a GET answers, seeded from the
// route files on first use and changed by the writes (nothing is written back to the files).
//
// Writes follow the paths by default: a POST to a list adds an item with a new id, a PUT or
// PATCH of <list>/<id> edits that item (and the item's own read), a DELETE takes it out; a PUT
// or PATCH of an object merges the body into it, and so does a POST that has a route file.
// The data folder's store.json names the rest: writes on other paths than the list's own, lists
// inside aggregates ("/api/client/workouts#workouts"), the copies of a list's items that other
// answers carry and keep in step ("also"), the fields a new item starts with ("new"), the
// fields an action sets ("set"), the lists an item moves between ("move"), and the paths of one
// role that are another's resource or a part of one, so that what two roles show is read from
// one place ("shared"). See demo/README.md.
class DemoStore {
public:
    // The files' answer to a GET of path for role; Null when there is none.
    using Seed = std::function<QJsonValue(const QString& role, const QString& path)>;

    DemoStore(Seed seed, const QJsonObject& description, QStringList roles);

    // What a GET of path answers role now; Null when nothing does.
    QJsonValue read(const QString& role, const QString& path) const;
    // A read kept, or dropped (a GET answers 404 from then on).
    void keep(const QString& role, const QString& path, const QJsonValue& value);
    void drop(const QString& role, const QString& path);
    // A read dropped answers from its files again (an item back in its list).
    void restore(const QString& role, const QString& path);
    int nextId() { return m_nextId++; }

    // A GET's answer the files cannot give: a read kept or dropped by a write, else an item of
    // a list that has no file of its own; nullopt when the files answer.
    std::optional<Reply> keptRead(const QString& role, const QString& path) const;
    std::optional<Reply> itemRead(const QString& role, const QString& path) const;
    // Applies a write to the resource it names and answers it; nullopt when it names none.
    std::optional<Reply> write(const DemoWrite& write);

private:
    struct Place {
        QString role; // "" for the writer's role, "*" for every role
        QString path; // may hold {field} texts
        QString pointer;
        QJsonObject fields; // copied fields (target key -> value template); empty: every field
        QJsonObject when;   // a copy kept only for writes whose fields read so (key -> text)
    };
    struct Rule {
        QString method; // "PUT|PATCH", "POST", ...
        QStringList pattern;
        QString op;     // "create", "update", "delete", "set", "replace", "move"
        QJsonValue set; // fields an action sets (value templates)
        QString key;    // the body's list a "replace" takes
        QString id = QStringLiteral("{id}"); // the item written, a text template
        Place to;                            // the list a "move" puts the item in
        QStringList omit;                    // body fields an "update" leaves out
    };
    struct Resource {
        bool isList = false;
        QString writer; // the role whose writes these are
        Place at;       // at.role: the role whose answer it is, "" for the writer's
        QList<Rule> rules;
        QJsonObject fresh;  // the fields a new item starts with (value templates)
        bool first = false; // new items go first
        QList<Place> also;
    };
    struct Target {
        const Resource* resource = nullptr; // nullptr: a list or object found by its path
        Place at;
        QString op;
        QString id;
        QJsonValue set;
        QString key;
        QJsonObject captures;
        const Rule* rule = nullptr;
    };
    // Where a role's path reads from: another role's path, or a part of an answer ("shared").
    struct SharedPlace {
        QString role;
        QString path;
        QString pointer;
    };

    std::optional<Target> resolve(const DemoWrite& write) const;
    std::optional<Reply> apply(const DemoWrite& write, const Target& target);
    QStringList rolesOf(const Place& place, const QString& writer) const;
    bool applies(const Place& place, const QJsonObject& context) const;
    QJsonValue fillValue(const QJsonValue& value, const QJsonObject& context,
                         const QString& role) const;
    QString fillText(const QString& text, const QJsonObject& context) const;
    QJsonValue lookUp(const QString& reference, const QJsonObject& context,
                      const QString& role) const;
    QJsonValue newId(const QJsonArray& items);
    void changeItems(const Place& place, const QString& writer, const QJsonObject& context,
                     const std::function<bool(QJsonArray&)>& change);
    static QString key(const QString& role, const QString& path);
    // The resource a role's path is one with ("shared"), else the same role and path.
    SharedPlace owner(const QString& role, const QString& path) const;
    // The answer a path reads as its own, before any pointer of a shared place.
    QJsonValue readWhole(const SharedPlace& at) const;

    Seed m_seed;
    QStringList m_roles;
    QList<Resource> m_resources;
    QHash<QString, QJsonValue> m_kept;
    QSet<QString> m_dropped;
    QHash<QString, SharedPlace> m_shared;
    int m_nextId = 1;
};

// The id of an item as text (numbers without a fraction).
QString demoIdText(const QJsonValue& id);

} // namespace standin
