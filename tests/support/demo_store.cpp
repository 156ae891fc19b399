/*
 * Keeps the effect of writes on JSON answers, so later reads show what was created, changed or
 * removed. Answers come from a seed function until a write touches them; from then on, whole
 * replaced answers and a set of dropped ones stand in front of the seed. A write is first resolved
 * to a target, by a described rule or else by its path, and is then applied to the main resource,
 * the item's own answer and its copies elsewhere. Pointers such as "clients[c-101].name" address
 * values inside an answer, and templates filled from the body and path captures supply the new
 * values.
 */
#include "support/demo_store.h"
#include "support/demo_backend.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <stdexcept>

namespace standin {

namespace {

// One step of a pointer into an answer: a key, then optionally the element of its list whose
// id is given ("clients[c-101]"); a step with no key takes the list the answer itself is.
struct StoreStep {
    QString key;
    QString id;
    // Tells "[...]" from a plain key even when the brackets are empty: such a step still looks for
    // an item, and finds none.
    bool byId = false;
};

// Splits at the dots outside brackets, then cuts each part at its first bracket:
// "clients[c-101].name" gives the step clients with id c-101, then the step name. An empty pointer
// gives no steps, which the readers below take as the whole answer.
QList<StoreStep> storeSteps(const QString& pointer)
{
    QList<StoreStep> steps;
    if (pointer.isEmpty())
        return steps;
    // A dot inside brackets is the field's own path ("[medical_certificate.id=906]").
    QStringList parts{QString()};
    // Above zero while inside brackets, where a dot belongs to the id and must not start a new
    // step.
    int depth = 0;
    for (const QChar c : pointer) {
        if (c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(']'))
            --depth;
        if (c == QLatin1Char('.') && depth == 0)
            parts << QString();
        else
            parts.last() += c;
    }
    for (const QString& part : std::as_const(parts)) {
        StoreStep step;
        const qsizetype open = part.indexOf(QLatin1Char('['));
        // A part whose bracket is not closed at its end is taken whole as a key.
        if (open >= 0 && part.endsWith(QLatin1Char(']'))) {
            step.key = part.left(open);
            // The 2 leaves out both brackets: in "clients[c-101]" the size is 14 and open is 7, so
            // 5 characters are taken from position 8, "c-101".
            step.id = part.mid(open + 1, part.size() - open - 2);
            step.byId = true;
        } else {
            step.key = part;
        }
        steps << step;
    }
    return steps;
}

// The item whose id is id, or whose field reads as the text when id is "field=text"
// ("renewals[client_id=m-101]": a list that names its items by another key; the field may be
// one of an object inside the item, "medical_certificate.id=906").
qsizetype storeIndexOf(const QJsonArray& list, const QString& id)
{
    const qsizetype eq = id.indexOf(QLatin1Char('='));
    // For "client_id=m-101" the field is client_id and the wanted text m-101; an id without "=" is
    // compared with the item's "id".
    const QStringList field =
        eq < 0 ? QStringList{QStringLiteral("id")} : id.left(eq).split(QLatin1Char('.'));
    const QString wanted = eq < 0 ? id : id.mid(eq + 1);
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonValue value = list.at(i);
        for (const QString& key : field)
            value = value.toObject().value(key);
        // Comparing as text lets the number 906 match "906". An empty wanted text matches nothing,
        // or it would find the first item that lacks the field, since a missing value reads as
        // empty text too.
        if (!wanted.isEmpty() && demoIdText(value) == wanted)
            return i;
    }
    return -1;
}

// Walks one step per call, from being the step to take. A missing key or an item that is not in
// its list ends as Undefined, which callers can tell from a null stored in the answer.
QJsonValue storeAt(const QJsonValue& root, const QList<StoreStep>& steps, qsizetype from = 0)
{
    if (from >= steps.size())
        return root;
    const StoreStep& step = steps.at(from);
    // A value that is not an object converts to an empty one, so a wrong turn in the pointer gives
    // Undefined instead of failing.
    QJsonValue child = step.key.isEmpty() ? root : root.toObject().value(step.key);
    if (step.byId) {
        const QJsonArray list = child.toArray();
        const qsizetype at = storeIndexOf(list, step.id);
        if (at < 0)
            return QJsonValue(QJsonValue::Undefined);
        child = list.at(at);
    }
    return storeAt(child, steps, from + 1);
}

// root with the value at the pointer replaced; root as it is when the pointer names nothing.
QJsonValue storeWith(const QJsonValue& root, const QList<StoreStep>& steps, const QJsonValue& value,
                     qsizetype from = 0)
{
    // Past the last step the new value takes the place of what was there; the calls above then
    // rebuild each level around it, because JSON values are copies and changing a child leaves its
    // parent as it was.
    if (from >= steps.size())
        return value;
    const StoreStep& step = steps.at(from);
    // A key cannot be set on something that is not an object, so that level goes back unchanged.
    // When the parent is an object and only the last key is missing, the key is added.
    if (!step.key.isEmpty() && !root.isObject())
        return root;
    const QJsonValue child = step.key.isEmpty() ? root : root.toObject().value(step.key);
    QJsonValue changed;
    if (step.byId) {
        QJsonArray list = child.toArray();
        const qsizetype at = storeIndexOf(list, step.id);
        if (at < 0)
            return root;
        list.replace(at, storeWith(list.at(at), steps, value, from + 1));
        changed = list;
    } else {
        changed = storeWith(child, steps, value, from + 1);
    }
    // A step without a key worked on root itself, so the changed list is the new root and there is
    // no object to put it into.
    if (step.key.isEmpty())
        return changed;
    QJsonObject object = root.toObject();
    object.insert(step.key, changed);
    return object;
}

// Merges the top level only: a nested object in changes replaces the one in base instead of being
// merged with it. On a shared key changes wins, so the order of the arguments decides which source
// has the last word.
QJsonObject storeMerged(QJsonObject base, const QJsonObject& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// The fields of a copy that have a value (a field the source lacks is not copied).
QJsonObject storeValued(QJsonObject fields)
{
    // erase() returns the iterator after the removed field, so the loop must not advance again in
    // that case.
    for (auto it = fields.begin(); it != fields.end();)
        it = it.value().isNull() || it.value().isUndefined() ? fields.erase(it) : it + 1;
    return fields;
}

// Empty segments are skipped, so slashes at the ends or doubled ones make no difference:
// "/clients/c-101/" gives clients and c-101.
QStringList storeParts(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// "METHOD /a/:x/b" against the write: the captures, or nullopt when it does not match.
std::optional<QJsonObject> storeMatch(const QString& methods, const QStringList& pattern,
                                      const DemoWrite& write)
{
    // Methods may be joined by a bar: "PUT|PATCH" takes either one.
    if (!methods.split(QLatin1Char('|')).contains(write.method))
        return std::nullopt;
    const QStringList parts = storeParts(write.path);
    if (parts.size() != pattern.size())
        return std::nullopt;
    // A pattern without ":" segments matches with an empty object, which is why a failed match is
    // nullopt and not an empty object. "/clients/:id" against "/clients/c-101" captures id as the
    // text "c-101".
    QJsonObject captures;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (pattern.at(i).startsWith(QLatin1Char(':')))
            captures.insert(pattern.at(i).mid(1), parts.at(i));
        else if (pattern.at(i) != parts.at(i))
            return std::nullopt;
    }
    return captures;
}

// Only builds the error; the caller throws it.
std::runtime_error storeError(const QString& text)
{
    return std::runtime_error(("store.json: " + text).toStdString());
}

// A part of an Italian address, "Via Tortona 27, 20144 Milano (MI)": the street (before the
// first comma) or the city (the last part, without its postcode and province).
QString storeAddressPart(const QString& address, bool city)
{
    // Without a comma both parts start from the whole address.
    if (!city)
        return address.section(QLatin1Char(','), 0, 0).trimmed();
    static const QRegularExpression postcodeAndProvince(
        QStringLiteral(R"(^\d{5}\s+|\s*\([A-Z]{2}\)$)"));
    // The first trim is needed because the postcode is matched at the very start: " 20144 Milano
    // (MI)" becomes "20144 Milano (MI)" and then "Milano".
    return address.section(QLatin1Char(','), -1).trimmed().remove(postcodeAndProvince).trimmed();
}

Reply storeDetail(const QString& text, int status)
{
    return Reply::json(QJsonObject{{QStringLiteral("detail"), text}}, status);
}

} // namespace

// Gives ids one text form, so a number in the JSON can be compared with a segment of a path. A
// number that is not whole reads as 0, and a value that is neither number nor string as empty
// text.
QString demoIdText(const QJsonValue& id)
{
    return id.isDouble() ? QString::number(id.toInteger()) : id.toString();
}

// Reads the description into the share table and the list of resources, and throws a
// std::runtime_error at the first entry it cannot use. The order of the entries matters later:
// resolve() takes the first rule that matches.
DemoStore::DemoStore(Seed seed, const QJsonObject& description, QStringList roles)
    : m_seed(std::move(seed))
    , m_roles(std::move(roles))
{
    // Parses "role:/path#pointer", where role and pointer are optional. The object form carries
    // the same text in "at", plus the "fields" a copy gets and the "when" conditions for using the
    // place.
    const auto place = [](const QJsonValue& v) {
        Place p;
        QString at =
            v.isObject() ? v.toObject().value(QLatin1String("at")).toString() : v.toString();
        if (v.isObject()) {
            p.fields = v.toObject().value(QLatin1String("fields")).toObject();
            p.when = v.toObject().value(QLatin1String("when")).toObject();
        }
        const qsizetype colon = at.indexOf(QLatin1Char(':'));
        // Only a colon before the first slash ends a role, so a colon inside a path stays part of
        // it.
        if (colon > 0 && colon < at.indexOf(QLatin1Char('/'))) {
            p.role = at.left(colon);
            at = at.mid(colon + 1);
        }
        const qsizetype hash = at.indexOf(QLatin1Char('#'));
        p.path = hash < 0 ? at : at.left(hash);
        p.pointer = hash < 0 ? QString() : at.mid(hash + 1);
        if (!p.path.startsWith(QLatin1Char('/')))
            throw storeError(QStringLiteral("\"%1\" is not a path").arg(at));
        return p;
    };
    const QJsonObject shared = description.value(QLatin1String("shared")).toObject();
    for (auto it = shared.begin(); it != shared.end(); ++it) {
        const Place from = place(it.key());
        const Place to = place(it.value());
        // A path may read a part of another answer; the path itself is a whole answer.
        if (from.role.isEmpty() || to.role.isEmpty() || !from.pointer.isEmpty())
            throw storeError(QStringLiteral("\"%1\" shares no \"role:/path\"").arg(it.key()));
        // The table goes from the place that is read to the place that holds the value. The target
        // may have a pointer, so one role's answer can be a part of another's.
        m_shared.insert(key(from.role, from.path), SharedPlace{to.role, to.path, to.pointer});
    }
    for (const char* kind : {"lists", "documents"}) {
        for (const QJsonValue& v : description.value(QLatin1String(kind)).toArray()) {
            const QJsonObject entry = v.toObject();
            Resource r;
            r.isList = QLatin1String(kind) == QLatin1String("lists");
            r.at = place(entry.value(QLatin1String("at")));
            // "role" is the writer's; a role before the place names another role's answer.
            r.writer = entry.value(QLatin1String("role")).toString(r.at.role);
            // An empty role here means "the role that writes", which resolve() fills in. Another
            // role's name stays only when it differs from the writer's.
            if (r.at.role == r.writer || r.at.role == QLatin1String("*"))
                r.at.role.clear();
            r.fresh = entry.value(QLatin1String("new")).toObject();
            r.first = entry.value(QLatin1String("first")).toBool();
            for (const QJsonValue& a : entry.value(QLatin1String("also")).toArray())
                r.also << place(a);
            const QJsonObject writes = entry.value(QLatin1String("writes")).toObject();
            for (auto it = writes.begin(); it != writes.end(); ++it) {
                Rule rule;
                const QStringList head = it.key().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (head.size() != 2)
                    throw storeError(
                        QStringLiteral("\"%1\" is not \"METHOD /path\"").arg(it.key()));
                rule.method = head.at(0);
                rule.pattern = storeParts(head.at(1));
                // The short form is just the operation's name; the object form can add a template,
                // an id and fields to omit.
                if (it.value().isString()) {
                    rule.op = it.value().toString();
                } else {
                    const QJsonObject spec = it.value().toObject();
                    rule.set = spec.value(QLatin1String("set"));
                    rule.key = spec.value(QLatin1String("replace")).toString();
                    const bool move = spec.contains(QLatin1String("move"));
                    if (move)
                        rule.to = place(spec.value(QLatin1String("move")));
                    // Without "op" the operation follows from the other keys: "replace" first,
                    // then "move", otherwise "set".
                    rule.op = spec.value(QLatin1String("op"))
                                  .toString(!rule.key.isEmpty() ? QStringLiteral("replace")
                                            : move              ? QStringLiteral("move")
                                                                : QStringLiteral("set"));
                    // The id is a template filled for each write; without one in the entry, the
                    // rule's initial value stays.
                    rule.id = spec.value(QLatin1String("id")).toString(rule.id);
                    for (const QJsonValue& field : spec.value(QLatin1String("omit")).toArray())
                        rule.omit << field.toString();
                }
                static const QStringList ops = {QStringLiteral("create"),  QStringLiteral("update"),
                                                QStringLiteral("delete"),  QStringLiteral("set"),
                                                QStringLiteral("replace"), QStringLiteral("move")};
                // A document has no items, so it takes only "update" and "set". A "move" needs a
                // destination, which the short form cannot give.
                if (!ops.contains(rule.op) ||
                    (!r.isList && rule.op != QLatin1String("update") &&
                     rule.op != QLatin1String("set")) ||
                    (rule.op == QLatin1String("move") && rule.to.path.isEmpty()))
                    throw storeError(QStringLiteral("\"%1\" has no such write").arg(it.key()));
                r.rules << rule;
            }
            m_resources << r;
        }
    }
}

// Builds the one key used by the share table, the kept answers and the dropped ones. Slashes at
// the ends are cut, so "/clients" and "/clients/" under the same role are one entry.
QString DemoStore::key(const QString& role, const QString& path)
{
    QString p = path;
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return role + QLatin1Char('|') + p;
}

// Says where the value behind a role and path is held: in the shared place, or right there when it
// is not shared. The table is looked up once, so a share that points to another share is not
// followed further.
DemoStore::SharedPlace DemoStore::owner(const QString& role, const QString& path) const
{
    return m_shared.value(key(role, path), SharedPlace{role, path, QString()});
}

// The order is dropped, kept, seed. A key is in at most one of the first two, because keep() and
// drop() each clear the other's entry. A dropped answer reads as null and does not fall back to
// the seed.
QJsonValue DemoStore::readWhole(const SharedPlace& at) const
{
    const QString k = key(at.role, at.path);
    if (m_dropped.contains(k))
        return QJsonValue();
    const auto kept = m_kept.constFind(k);
    if (kept != m_kept.constEnd())
        return *kept;
    return m_seed(at.role, at.path);
}

// Reads as the role sees it, following a share to its owner. A part that cannot be found becomes
// null, so callers need not deal with Undefined.
QJsonValue DemoStore::read(const QString& asRole, const QString& asPath) const
{
    const SharedPlace at = owner(asRole, asPath);
    const QJsonValue whole = readWhole(at);
    if (at.pointer.isEmpty())
        return whole;
    const QJsonValue part = storeAt(whole, storeSteps(at.pointer));
    return part.isUndefined() ? QJsonValue() : part;
}

// A shared part is written back into its owner's whole answer, so every role that shares the
// answer sees the change at its next read.
void DemoStore::keep(const QString& asRole, const QString& asPath, const QJsonValue& value)
{
    const SharedPlace at = owner(asRole, asPath);
    const QJsonValue whole =
        at.pointer.isEmpty() ? value : storeWith(readWhole(at), storeSteps(at.pointer), value);
    const QString k = key(at.role, at.path);
    // A value kept after a drop makes the answer exist again; with the mark left in place,
    // readWhole() would still give null.
    m_dropped.remove(k);
    m_kept.insert(k, whole);
}

// Forgets the kept value and marks the answer as gone, so that reads no longer reach the seed.
void DemoStore::drop(const QString& asRole, const QString& asPath)
{
    const SharedPlace at = owner(asRole, asPath);
    // A part of another answer stays in it.
    if (!at.pointer.isEmpty())
        return;
    const QString k = key(at.role, at.path);
    m_kept.remove(k);
    m_dropped.insert(k);
}

// Takes the mark away only. As drop() also removed the kept value, the next read comes from the
// seed unless something is kept in the meantime.
void DemoStore::restore(const QString& asRole, const QString& asPath)
{
    const SharedPlace at = owner(asRole, asPath);
    m_dropped.remove(key(at.role, at.path));
}

// The reply for a read the store has something to say about: a shared place, a dropped answer
// (404) or a kept one. It is nullopt when no write has touched the answer, so the caller can tell
// "unchanged" from "gone".
std::optional<Reply> DemoStore::keptRead(const QString& asRole, const QString& asPath) const
{
    const SharedPlace at = owner(asRole, asPath);
    const QString role = at.role;
    const QString path = at.path;
    // A shared place is answered here even before any write, because its value lies in another
    // answer.
    if (role != asRole || path != asPath || !at.pointer.isEmpty()) {
        const QJsonValue value = read(asRole, asPath);
        return value.isNull() ? storeDetail(QStringLiteral("Not Found"), 404) : Reply::json(value);
    }
    const QString k = key(role, path);
    if (m_dropped.contains(k))
        return storeDetail(QStringLiteral("Not Found"), 404);
    const auto kept = m_kept.constFind(k);
    if (kept != m_kept.constEnd())
        return Reply::json(*kept);
    return std::nullopt;
}

// Answers a path such as "/clients/c-101" from the list at "/clients", so an item is readable
// without an answer of its own. It is nullopt when the path has a single segment or the list has
// no such item.
std::optional<Reply> DemoStore::itemRead(const QString& role, const QString& path) const
{
    const QStringList parts = storeParts(path);
    if (parts.size() < 2)
        return std::nullopt;
    const QString parent = QLatin1Char('/') + parts.mid(0, parts.size() - 1).join(QLatin1Char('/'));
    QJsonValue list = read(role, parent);
    for (const Resource& r : m_resources) {
        const QString home = r.at.role.isEmpty() ? r.writer : r.at.role;
        // The described list may lie inside the parent's answer, so the pointer narrows the answer
        // down to it.
        if (r.isList && r.at.path == parent && (home.isEmpty() || home == role))
            list = storeAt(list, storeSteps(r.at.pointer));
    }
    const QJsonArray items = list.toArray();
    const qsizetype at = storeIndexOf(items, parts.last());
    if (at < 0)
        return std::nullopt;
    return Reply::json(items.at(at));
}

// "*" spreads a copy to all the known roles; a place without a role is in the writer's own
// answers.
QStringList DemoStore::rolesOf(const Place& place, const QString& writer) const
{
    if (place.role == QLatin1String("*"))
        return m_roles;
    return {place.role.isEmpty() ? writer : place.role};
}

// Each condition compares a field of the context, filled as text, with the expected text, and all
// must hold; a place without conditions applies. The expected value has to be a string, even for a
// field that holds a number.
bool DemoStore::applies(const Place& place, const QJsonObject& context) const
{
    for (auto it = place.when.begin(); it != place.when.end(); ++it)
        if (fillText(QLatin1Char('{') + it.key() + QLatin1Char('}'), context) !=
            it.value().toString())
            return false;
    return true;
}

// Replaces each {field} in one pass, so braces inside a filled value are not filled again. With id
// 101, "/clients/{id}" becomes "/clients/101"; an unknown field leaves empty text.
QString DemoStore::fillText(const QString& text, const QJsonObject& context) const
{
    static const QRegularExpression field(QStringLiteral(R"(\{([A-Za-z0-9_]+)\})"));
    QString out;
    qsizetype last = 0;
    for (auto it = field.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QJsonValue v = context.value(m.captured(1));
        out += QStringView(text).mid(last, m.capturedStart() - last);
        // Whole numbers go through demoIdText() so that they read the same here as in id
        // comparisons.
        out += v.isDouble() ? demoIdText(v) : v.toVariant().toString();
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// "=role:/path#pointer": the value another answer holds ({field} texts filled first).
QJsonValue DemoStore::lookUp(const QString& reference, const QJsonObject& context,
                             const QString& role) const
{
    // Filling comes before the split, so a field may supply the role, the path or the id inside
    // the pointer.
    QString at = fillText(reference, context);
    QString who = role;
    const qsizetype colon = at.indexOf(QLatin1Char(':'));
    if (colon > 0 && colon < at.indexOf(QLatin1Char('/'))) {
        who = at.left(colon);
        at = at.mid(colon + 1);
    }
    const qsizetype hash = at.indexOf(QLatin1Char('#'));
    const QJsonValue root = read(who, hash < 0 ? at : at.left(hash));
    const QJsonValue found = storeAt(root, storeSteps(hash < 0 ? QString() : at.mid(hash + 1)));
    return found.isUndefined() ? QJsonValue() : found;
}

// A value template: "{field}" is that field's value, "=..." a value looked up, "@now..." a
// relative date; other texts have their {field}s filled; objects and lists are filled inside.
QJsonValue DemoStore::fillValue(const QJsonValue& value, const QJsonObject& context,
                                const QString& role) const
{
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        // Keys have their {name}s filled too: {"{day}": "{meals}"} sets the day the body names.
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(fillText(it.key(), context), fillValue(it.value(), context, role));
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& v : value.toArray())
            out.append(fillValue(v, context, role));
        return out;
    }
    if (!value.isString())
        return value;
    const QString text = value.toString();
    static const QRegularExpression whole(
        QStringLiteral(R"(^\{([A-Za-z0-9_]+)(?:\|(street|city))?\}$)"));
    if (const QRegularExpressionMatch m = whole.match(text); m.hasMatch()) {
        const QJsonValue v = context.value(m.captured(1));
        // A text that is one placeholder keeps the field's type: "{age}" with 30 gives the number
        // 30, while "{age} anni" gives the text "30 anni". The street and city forms work on
        // strings only.
        if (m.captured(2).isEmpty() || !v.isString())
            return v;
        return storeAddressPart(v.toString(), m.captured(2) == QLatin1String("city"));
    }
    if (text.startsWith(QLatin1Char('=')))
        return lookUp(text.mid(1), context, role);
    if (text.startsWith(QLatin1Char('@'))) {
        // The date expansion takes JSON bytes, so the text is wrapped in a one-element list and
        // taken out again afterwards.
        const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        const QJsonDocument doc =
            QJsonDocument::fromJson(expandDemoDates(quoted, QDateTime::currentDateTimeUtc()));
        return doc.array().at(0);
    }
    return fillText(text, context);
}

// Follows the style of the ids already in the list. With ids 3 and 7 and a next number of 1 the
// result is 8; with "c-101" it is "c-demo-1". If at least one id is a number, the new one is a
// number as well.
QJsonValue DemoStore::newId(const QJsonArray& items)
{
    qint64 highest = 0;
    bool numbers = false;
    QString prefix;
    for (const QJsonValue& v : items) {
        const QJsonValue id = v.toObject().value(QLatin1String("id"));
        if (id.isDouble()) {
            numbers = true;
            highest = std::max(highest, id.toInteger());
        } else if (prefix.isEmpty() && id.isString()) {
            const qsizetype dash = id.toString().indexOf(QLatin1Char('-'));
            // Keeps the text up to and including the first dash; an id without a dash leaves the
            // prefix empty, so the next items are still tried.
            prefix = dash > 0 ? id.toString().left(dash + 1) : QString();
        }
    }
    const int n = nextId();
    if (numbers)
        return highest + n;
    return QStringLiteral("%1demo-%2").arg(prefix).arg(n);
}

// Finds what a write changes without changing anything. Described rules come first, in their
// order, then the path itself; nullopt means that neither fits.
std::optional<DemoStore::Target> DemoStore::resolve(const DemoWrite& write) const
{
    const auto ownedBy = [&](const Resource& r) {
        return r.writer.isEmpty() || r.writer == write.role;
    };
    for (const Resource& r : m_resources) {
        if (!ownedBy(r))
            continue;
        for (const Rule& rule : r.rules) {
            const std::optional<QJsonObject> captures =
                storeMatch(rule.method, rule.pattern, write);
            if (!captures)
                continue;
            // Captures are merged last, so the id in the path wins over a field of the same name
            // in the body.
            const QJsonObject context = storeMerged(write.body.toObject(), *captures);
            Target t{&r,       r.at,     rule.op,   fillText(rule.id, context),
                     rule.set, rule.key, *captures, &rule};
            t.at.path = fillText(r.at.path, context);
            if (t.at.role.isEmpty())
                t.at.role = write.role;
            return t;
        }
    }
    // By the path: the list it names, or the list holding the item it names, or an object.
    const QStringList parts = storeParts(write.path);
    const QString path = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    const QString parent = QLatin1Char('/') + parts.mid(0, parts.size() - 1).join(QLatin1Char('/'));
    // Finds a described list or document by its exact path, among those this role may write and
    // that do not sit in another role's answer.
    const auto declared = [&](const QString& p, bool list) -> const Resource* {
        for (const Resource& r : m_resources)
            if (r.isList == list && r.at.path == p && r.at.role.isEmpty() && ownedBy(r))
                return &r;
        return nullptr;
    };
    // A described list goes before the plain read because it can lie inside an object, where the
    // answer itself is no array.
    const auto listAt = [&](const QString& p) -> std::optional<Place> {
        if (const Resource* r = declared(p, true))
            return r->at;
        if (read(write.role, p).isArray())
            return Place{QString(), p, QString(), {}};
        return std::nullopt;
    };
    const auto target = [&](const Place& at, const QString& op, const QString& id) {
        Target t;
        t.resource = nullptr;
        // Links the place to its resource, if there is one, so that its copies and its template
        // for new items are used for path-based writes too.
        for (const Resource& r : m_resources)
            if (r.at.path == at.path && r.at.pointer == at.pointer && r.at.role.isEmpty() &&
                ownedBy(r))
                t.resource = &r;
        t.at = at;
        t.at.role = write.role;
        t.op = op;
        t.id = id;
        return t;
    };
    if (write.method == QLatin1String("POST"))
        if (const auto at = listAt(path))
            return target(*at, QStringLiteral("create"), QString());
    const bool edit =
        write.method == QLatin1String("PUT") || write.method == QLatin1String("PATCH");
    if ((edit || write.method == QLatin1String("DELETE")) && parts.size() > 1)
        if (const auto at = listAt(parent)) {
            const QJsonArray items =
                storeAt(read(write.role, at->path), storeSteps(at->pointer)).toArray();
            // The item must be in the list already; otherwise the write may still name an object
            // at the full path, which is tried next.
            if (storeIndexOf(items, parts.last()) >= 0)
                return target(*at, edit ? QStringLiteral("update") : QStringLiteral("delete"),
                              parts.last());
        }
    // A POST that has a file as its answer may also update an object; without the file it only
    // creates items in lists.
    const bool postWithFile = write.method == QLatin1String("POST") && write.fileAnswer.has_value();
    if (edit || postWithFile) {
        if (const Resource* r = declared(path, false))
            return target(r->at, QStringLiteral("update"), QString());
        if (read(write.role, path).isObject())
            return target(Place{QString(), path, QString(), {}}, QStringLiteral("update"),
                          QString());
    }
    return std::nullopt;
}

// Runs change on the list at the place, once for each role that has a copy. An answer is kept only
// when change returns true, so those it leaves alone still come from where they did before. Roles
// without a list there are skipped.
void DemoStore::changeItems(const Place& place, const QString& writer, const QJsonObject& context,
                            const std::function<bool(QJsonArray&)>& change)
{
    if (!applies(place, context))
        return;
    const QList<StoreStep> steps = storeSteps(fillText(place.pointer, context));
    const QString path = fillText(place.path, context);
    for (const QString& role : rolesOf(place, writer)) {
        const QJsonValue root = read(role, path);
        const QJsonValue at = storeAt(root, steps);
        if (!at.isArray())
            continue;
        QJsonArray list = at.toArray();
        if (change(list))
            keep(role, path, storeWith(root, steps, list));
    }
}

// Returns nullopt when the write has no target, which leaves the reply to the caller.
std::optional<Reply> DemoStore::write(const DemoWrite& write)
{
    const std::optional<Target> target = resolve(write);
    if (!target)
        return std::nullopt;
    return apply(write, *target);
}

// Carries out the resolved operation in one order: the main resource first, then the item's own
// answers, then the copies. The file's answer, when there is one, replaces or completes the reply
// but does not change what is kept.
std::optional<Reply> DemoStore::apply(const DemoWrite& write, const Target& t)
{
    const QString role = write.role;
    // The answer the resource is: the writer's own, or another role's the place names.
    const QString home = t.at.role.isEmpty() ? role : t.at.role;
    const QJsonObject body = write.body.toObject();
    const QJsonObject context = storeMerged(body, t.captures);
    const QList<StoreStep> steps = storeSteps(fillText(t.at.pointer, context));
    const QJsonObject file = write.fileAnswer ? write.fileAnswer->toObject() : QJsonObject();
    const QList<Place> also = t.resource ? t.resource->also : QList<Place>();
    // Shapes an item for a copy. Without "fields" the copy is the item itself; otherwise it has
    // the id, which later updates and deletes look for, and the filled fields that have a value.
    const auto mapped = [&](const Place& p, const QJsonObject& item) {
        if (p.fields.isEmpty())
            return item;
        QJsonObject out{{QStringLiteral("id"), item.value(QLatin1String("id"))}};
        return storeMerged(
            out, storeValued(fillValue(p.fields, storeMerged(context, item), role).toObject()));
    };
    // What an update merges: the body, but the fields the rule leaves out.
    const auto updateOf = [&](QJsonObject changes) {
        changes = storeMerged(changes, body);
        if (t.rule)
            for (const QString& field : t.rule->omit)
                changes.remove(field);
        return changes;
    };
    const QJsonValue root = read(home, t.at.path);
    const QJsonValue at = storeAt(root, steps);

    // Without a described resource the shape of the value itself decides.
    const bool isList = t.resource ? t.resource->isList : at.isArray();
    if (!isList) {
        // Nothing to change: the write's file, if it has one, is still its answer.
        if (!at.isObject())
            return write.fileAnswer ? Reply::json(*write.fileAnswer)
                                    : storeDetail(QStringLiteral("Elemento non trovato"), 404);
        // The template sees the document's current fields, overlaid by the body and the captures.
        // For "set" its result is the whole change; "update" adds the body.
        QJsonObject changes =
            fillValue(t.set, storeMerged(at.toObject(), context), role).toObject();
        if (t.op == QLatin1String("update"))
            changes = updateOf(changes);
        const QJsonObject doc = storeMerged(at.toObject(), changes);
        keep(home, t.at.path, storeWith(root, steps, doc));
        // Copies of a document are objects, so changeItems() does not fit here. A copy without
        // "fields" gets only the changes, which leaves its other fields as they are.
        for (const Place& p : also) {
            if (!applies(p, storeMerged(context, doc)))
                continue;
            const QList<StoreStep> where = storeSteps(fillText(p.pointer, context));
            const QString path = fillText(p.path, context);
            for (const QString& r : rolesOf(p, role)) {
                const QJsonValue other = read(r, path);
                const QJsonValue there = storeAt(other, where);
                if (!there.isObject())
                    continue;
                const QJsonObject copy =
                    p.fields.isEmpty()
                        ? changes
                        : storeValued(
                              fillValue(p.fields, storeMerged(context, doc), role).toObject());
                keep(r, path, storeWith(other, where, storeMerged(there.toObject(), copy)));
            }
        }
        return Reply::json(file.isEmpty() ? QJsonValue(doc) : QJsonValue(file));
    }

    QJsonArray items = at.toArray();
    if (t.op == QLatin1String("replace")) {
        // The body must hold a list under the rule's key: with "replace": "days", the body
        // {"days": [...]} replaces the whole list. The copies are not touched by this operation.
        const QJsonValue list = body.value(t.key);
        if (!list.isArray())
            return storeDetail(QStringLiteral("Dati mancanti"), 422);
        keep(home, t.at.path, storeWith(root, steps, list));
        return Reply::json(file.isEmpty() ? QJsonValue(QJsonObject{{QStringLiteral("ok"), true}})
                                          : QJsonValue(file));
    }
    if (t.op == QLatin1String("create")) {
        QJsonObject item =
            fillValue(t.resource ? t.resource->fresh : QJsonObject(), context, role).toObject();
        item = storeMerged(item, body);
        // An id given by the template or the body is respected. A new one is set before the copies
        // are made, because they find the item by it later.
        if (!item.contains(QLatin1String("id")))
            item.insert(QStringLiteral("id"), newId(items));
        const bool first = t.resource && t.resource->first;
        if (first)
            items.prepend(item);
        else
            items.append(item);
        keep(home, t.at.path, storeWith(root, steps, items));
        for (const Place& p : also)
            changeItems(p, role, context, [&](QJsonArray& list) {
                if (first)
                    list.prepend(mapped(p, item));
                else
                    list.append(mapped(p, item));
                return true;
            });
        // The item's fields win over the file's, so the reply carries the id that was really
        // stored.
        return Reply::json(storeMerged(file, item));
    }

    const qsizetype index = storeIndexOf(items, t.id);
    if (index < 0)
        return storeDetail(QStringLiteral("Elemento non trovato"), 404);
    // The item's own read: <list>/<id> when the list is an answer of its own, and the path
    // written when it reads back as that item.
    QList<std::pair<QString, QString>> itemPaths;
    if (steps.isEmpty())
        itemPaths.append({home, t.at.path + QLatin1Char('/') + t.id});
    // Checked before the list changes, because a path that shares the item out of this list would
    // no longer read back once the item is removed.
    if (!itemPaths.contains(std::pair<QString, QString>(role, write.path)) &&
        demoIdText(read(role, write.path).toObject().value(QLatin1String("id"))) == t.id)
        itemPaths.append({role, write.path});
    if (t.op == QLatin1String("delete") || t.op == QLatin1String("move")) {
        QJsonObject item = items.at(index).toObject();
        items.removeAt(index);
        keep(home, t.at.path, storeWith(root, steps, items));
        // Without the drop, the removed item's own path would still answer from a kept value or
        // the seed.
        for (const auto& [r, p] : std::as_const(itemPaths))
            drop(r, p);
        // A copy's place may be named by the item's own fields (its owner's id).
        for (const Place& p : also)
            changeItems(p, role, storeMerged(item, context), [&](QJsonArray& list) {
                const qsizetype i = storeIndexOf(list, t.id);
                if (i >= 0)
                    list.removeAt(i);
                return i >= 0;
            });
        if (t.op == QLatin1String("delete"))
            return Reply::json(file);
        // The item goes on in the other list, with the fields that place gives it.
        const Place& to = t.rule->to;
        if (!to.fields.isEmpty())
            item = storeMerged(
                item,
                storeValued(fillValue(to.fields, storeMerged(context, item), role).toObject()));
        const QString toRole = to.role.isEmpty() ? role : to.role;
        const QString toPath = fillText(to.path, context);
        const QList<StoreStep> toSteps = storeSteps(fillText(to.pointer, context));
        // Read after the source list was kept: when both lists are in one answer, this root
        // already lacks the item in the first, and writing it back does not bring the item back
        // there.
        const QJsonValue toRoot = read(toRole, toPath);
        if (const QJsonValue there = storeAt(toRoot, toSteps); there.isArray()) {
            QJsonArray list = there.toArray();
            // An entry with the same id is replaced, so the moved item does not stand beside an
            // old one.
            if (const qsizetype old = storeIndexOf(list, t.id); old >= 0)
                list.removeAt(old);
            list.append(item);
            keep(toRole, toPath, storeWith(toRoot, toSteps, list));
            if (toSteps.isEmpty())
                restore(toRole, toPath + QLatin1Char('/') + t.id);
        }
        return Reply::json(file.isEmpty() ? item : file);
    }
    const QJsonObject before = items.at(index).toObject();
    QJsonObject changes = fillValue(t.set, storeMerged(before, context), role).toObject();
    if (t.op == QLatin1String("update"))
        changes = updateOf(changes);
    // The id stays fixed, because the item's own path and its copies are found by it.
    changes.remove(QStringLiteral("id"));
    const QJsonObject item = storeMerged(before, changes);
    items.replace(index, item);
    keep(home, t.at.path, storeWith(root, steps, items));
    for (const auto& [r, p] : std::as_const(itemPaths)) {
        const QJsonValue own = read(r, p);
        // The item's own answer can hold more fields than the list entry, so only the changes are
        // merged into it instead of the entry replacing it.
        if (own.isObject())
            keep(r, p, storeMerged(own.toObject(), changes));
    }
    for (const Place& p : also)
        changeItems(p, role, storeMerged(item, context), [&](QJsonArray& list) {
            const qsizetype i = storeIndexOf(list, t.id);
            if (i < 0)
                return false;
            // A copy with "fields" is mapped again from the whole updated item, since a field of
            // the copy may be built from several of the item's; the result is merged over what the
            // copy already has.
            const QJsonObject copy = p.fields.isEmpty() ? changes : mapped(p, item);
            list.replace(i, storeMerged(list.at(i).toObject(), copy));
            return true;
        });
    return Reply::json(storeMerged(file, item));
}

} // namespace standin
