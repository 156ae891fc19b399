/*
 * Turns the answers that different accounts read into flat claims, each saying that one id has one
 * value for one field at one place, and checks that the claims agree. peopleOfTheGym() fills a
 * PeopleBook from lists first and then from the records of the ids those lists name. The tests
 * regroup the claims by id, user name or person's name and look for a second value where one is
 * allowed. A book holds what was read while it was being filled, so a test that changes data has
 * to do so before building it.
 */
#include "support/demo_reading.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

using demoread::DemoReader;

namespace {

// What one answer says of one person: a field ("name", "email", "renewal", ...) and its value.
struct PeopleClaim {
    // The id as that answer gives it. One person can appear under two ids, such as m-101 and
    // c-101, so equal ids mean one person but different ids do not mean two.
    QString id;
    // A shared name for what the answers call differently: "client_name" and "member_name" both
    // become "name", which is what lets their values be compared.
    QString field;
    QString value;
    QString where; // "user GET path"
};

// A list of people in an answer: where it is, the field holding the id, and where each field
// of the person is in an element (a "renewal" is read as its day).
struct PeopleList {
    QString user;
    QString path;
    QString list; // pick of the list in the answer; "" for the answer itself
    // A plain key looked up directly in the element, unlike the second half of each `fields` pair,
    // which goes through pick() and may be a path.
    QString idKey;
    QList<QPair<QString, QString>> fields; // field, pick in the element
};

// The person records every role opens by id, with the fields they show.
struct PeopleRecord {
    QString user;
    QString pathPattern; // "%1" is the id
    QList<QPair<QString, QString>> fields;
};

// Collects claims and answers questions about them. Claims are only ever appended, so reading the
// same answer twice adds another place to a value but never another value.
class PeopleBook {
public:
    explicit PeopleBook(const DemoReader& d)
        : m_d(d)
    {
    }

    void addList(const PeopleList& l)
    {
        // One read serves all the elements and fields of the list. If the picked value is not an
        // array the expectation fails, but the method goes on with an empty array and adds no
        // claims.
        const QJsonValue answer = m_d.read(l.user, l.path);
        const QJsonValue list = l.list.isEmpty() ? answer : demoread::pick(answer, l.list);
        EXPECT_TRUE(list.isArray()) << l.path.toStdString() << " " << l.list.toStdString();
        for (const QJsonValue& e : list.toArray()) {
            const QString id = demoread::text(e.toObject().value(l.idKey));
            for (const auto& [field, pick] : l.fields)
                claim(id, field, demoread::pick(e, pick),
                      l.user + QStringLiteral(" GET ") + l.path);
        }
    }
    void addRecord(const PeopleRecord& r, const QString& id)
    {
        // The claims are filed under the id that was asked for, not one found in the answer. A
        // record that answered with someone else's data would thus show up as a disagreement under
        // this id.
        const QString path = r.pathPattern.arg(id);
        const QJsonValue answer = m_d.read(r.user, path);
        for (const auto& [field, pick] : r.fields)
            claim(id, field, demoread::pick(answer, pick), r.user + QStringLiteral(" GET ") + path);
    }
    // The ids a list names.
    QStringList ids(const QString& user, const QString& path, const QString& list,
                    const QString& idKey) const
    {
        // Reads the answer again instead of using the stored claims, so it also works for a list
        // that was never added, and adds nothing to the book. Order and duplicates are kept as the
        // answer has them.
        QStringList out;
        const QJsonValue answer = m_d.read(user, path);
        for (const QJsonValue& e :
             (list.isEmpty() ? answer : demoread::pick(answer, list)).toArray())
            out << demoread::text(e.toObject().value(idKey));
        return out;
    }
    const QList<PeopleClaim>& claims() const { return m_claims; }
    // The values of a field for an id, each with where it was read.
    QMap<QString, QStringList> valuesOf(const QString& id, const QString& field) const
    {
        // Grouping by value makes the number of keys the verdict: none means no answer gave the
        // field, one means they agree, two or more means they conflict. If two lists say
        // "Trimestrale" and a third says "Annuale Premium", there are two keys, the first with two
        // places.
        QMap<QString, QStringList> out;
        for (const PeopleClaim& c : m_claims)
            if (c.id == id && c.field == field)
                out[c.value] << c.where;
        return out;
    }

private:
    void claim(const QString& id, const QString& field, const QJsonValue& v, const QString& where)
    {
        // Not given is not a claim: a list that does not show the phone says nothing about it.
        if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty()))
            return;
        QString value = demoread::text(v);
        // Renewals are cut down to an ISO day so that answers writing the same date in different
        // forms compare equal. A value with no readable day is kept behind a marker instead of
        // dropped, so it conflicts with any real day and can be seen in the failure text.
        if (field == QLatin1String("renewal")) {
            const std::optional<QDate> day = demoread::day(v);
            value = day ? day->toString(Qt::ISODate) : QStringLiteral("(nessun giorno) ") + value;
        }
        // Filled by position, and all four members are QString: the order must follow the
        // declaration of PeopleClaim, as swapped values would still compile.
        m_claims.append({id, field, value, where});
    }

    // Held by reference, so the reader must outlive the book for as long as addList(), addRecord()
    // or ids() are called. claims() and valuesOf() need only the stored claims.
    const DemoReader& m_d;
    QList<PeopleClaim> m_claims;
};

// Writes the result of valuesOf() as one line for a failure message, for instance: "A" in x, y;
// "B" in z. Passing both texts in one arg() call keeps a percent sign in a value from being taken
// for a placeholder.
QString peopleDump(const QMap<QString, QStringList>& values)
{
    QStringList out;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        out << QStringLiteral("\"%1\" in %2").arg(it.key(), it.value().join(QStringLiteral(", ")));
    return out.join(QStringLiteral("; "));
}

// Every list and record of the gym's members the five accounts read.
PeopleBook peopleOfTheGym(const DemoReader& d)
{
    const QString laura = QStringLiteral("laura.titolare");
    const QString paolo = QStringLiteral("paolo.reception");
    const QString marco = QStringLiteral("marco.trainer");
    const QString sara = QStringLiteral("sara.nutrizionista");
    using F = QList<QPair<QString, QString>>;
    // The fields that many lists show under the same keys. Lists with more to say append their own
    // pairs to it, as in `contact + F{...}`.
    const F contact{
        {"name", "name"}, {"username", "username"}, {"email", "email"}, {"phone", "phone"}};
    PeopleBook book(d);
    // Each row translates an answer's own keys into the shared field names: "ends_at" and
    // "current_period_end" both become "renewal". claim() drops empty values without failing, so
    // when a key changes in an answer its row has to change here too, or that field is no longer
    // compared.
    const QList<PeopleList> lists = {
        {paolo, "/api/staff/members", "", "id", contact},
        {paolo, "/api/staff/checkins/today", "recent", "member_id", {{"name", "member_name"}}},
        {paolo, "/api/staff/members/documents", "", "id", contact},
        {paolo, "/api/staff/subscription-buckets", "buckets.*", "id",
         contact + F{{"plan", "plan_name"}, {"renewal", "ends_at"}}},
        {paolo,
         "/api/owner/renewals-due",
         "renewals",
         "client_id",
         {{"name", "client_name"}, {"plan", "plan_name"}, {"renewal", "current_period_end"}}},
        {laura,
         "/api/owner/renewals-due",
         "renewals",
         "client_id",
         {{"name", "client_name"}, {"plan", "plan_name"}, {"renewal", "current_period_end"}}},
        {laura, "/api/staff/members/tesseramento", "members", "id",
         contact + F{{"trainer", "trainer_name"}, {"plan", "plan_name"}}},
        {laura, "/api/owner/dashboard-bundle", "members", "id", {{"name", "name"}}},
        {laura, "/api/owner/crm/bundle", "pipeline_clients.*", "id",
         contact + F{{"trainer", "trainer_name"}, {"plan", "plan_name"}}},
        {laura, "/api/owner/crm/bundle", "at_risk", "id", contact + F{{"trainer", "trainer_name"}}},
        {laura, "/api/owner/crm/bundle", "subscription_attention", "id",
         contact + F{{"plan", "plan_name"}, {"renewal", "current_period_end"}}},
        {laura, "/api/owner/crm/bundle", "subscription_buckets.*", "id",
         contact + F{{"plan", "plan_name"}, {"renewal", "current_period_end"}}},
        {laura, "/api/owner/crm/pipeline-clients", "", "id",
         contact + F{{"trainer", "trainer_name"}}},
        {laura, "/api/owner/crm/subscription-pipeline-clients", "", "id",
         contact + F{{"plan", "plan_name"}, {"renewal", "current_period_end"}}},
        {marco, "/api/trainer/data", "clients", "id", {{"name", "name"}}},
        {marco,
         "/api/trainer/direct-hire-clients",
         "",
         "client_id",
         {{"username", "client_username"}}},
        {sara,
         "/api/nutritionist/data",
         "clients",
         "id",
         {{"name", "name"}, {"username", "username"}}},
        {sara, "/api/nutritionist/appointments", "", "client_id", {{"name", "client_name"}}},
    };
    for (const PeopleList& l : lists)
        book.addList(l);
    const PeopleRecord desk{paolo,
                            "/api/staff/member/%1",
                            {{"name", "name"},
                             {"email", "email"},
                             {"trainer", "trainer_name"},
                             {"plan", "subscription.plan"},
                             {"renewal", "subscription.expires"}}};
    for (const QString& id : book.ids(paolo, "/api/staff/members", "", "id"))
        book.addRecord(desk, id);
    // Takes the plan and renewal from the first subscription, so the order of that array matters:
    // its first entry must be the one the lists show as the member's plan.
    const PeopleRecord record{laura,
                              "/api/clients/%1/full-details",
                              {{"name", "identity.display_name"},
                               {"username", "identity.username"},
                               {"email", "identity.email"},
                               {"phone", "identity.phone"},
                               {"trainer", "crm_meta.trainer_name"},
                               {"plan", "subscriptions[0].plan_name_snapshot"},
                               {"renewal", "subscriptions[0].current_period_end"}}};
    QStringList recordIds = book.ids(paolo, "/api/staff/members", "", "id");
    // Adds the ids the trainer's list uses, so the full record is opened under those as well as
    // under the desk's. An id found in both lists is read twice, which changes no result.
    recordIds += book.ids(marco, "/api/trainer/data", "clients", "id");
    for (const QString& id : std::as_const(recordIds))
        book.addRecord(record, id);
    const PeopleRecord nutrition{
        sara, "/api/nutritionist/client/%1", {{"name", "name"}, {"username", "username"}}};
    for (const QString& id : book.ids(sara, "/api/nutritionist/data", "clients", "id"))
        book.addRecord(nutrition, id);
    return book;
}

} // namespace

// One set of people: whatever list or record names a member, by either of his ids, gives him
// the same name, user name, e-mail, phone, trainer, plan and renewal day.
TEST(DemoData, EveryMemberIsTheSamePersonInEveryList)
{
    DemoReader d;
    const PeopleBook book = peopleOfTheGym(d);
    QSet<QString> ids;
    for (const PeopleClaim& c : book.claims())
        ids.insert(c.id);
    // Without claims the loops below would have nothing to compare and would pass. Ids are counted
    // here, not people, so someone with two ids counts twice.
    ASSERT_GT(ids.size(), 15);
    // These must be the field names used in peopleOfTheGym(); a field added there is compared only
    // once it is listed here as well.
    const QStringList fields{"name", "username", "email", "phone", "trainer", "plan", "renewal"};
    for (const QString& id : std::as_const(ids))
        for (const QString& field : fields) {
            const QMap<QString, QStringList> values = book.valuesOf(id, field);
            // At most one value, not exactly one: a field that no answer shows for this id, such
            // as a phone, gives an empty map and is no conflict.
            EXPECT_LE(values.size(), 1) << id.toStdString() << " " << field.toStdString() << ": "
                                        << peopleDump(values).toStdString();
        }

    // A person has one account: the records that share a user name are the same person's.
    QMap<QString, QSet<QString>> idsOfUser;
    // The user name links the ids of one person, which the check by id above cannot do.
    for (const PeopleClaim& c : book.claims())
        if (c.field == QLatin1String("username"))
            idsOfUser[c.value].insert(c.id);
    for (auto it = idsOfUser.constBegin(); it != idsOfUser.constEnd(); ++it)
        for (const QString& field : fields) {
            // Merges the claims of all the ids behind one user name. If m-101 had the plan
            // "Trimestrale" and c-101 "Annuale Premium", each id would agree with itself above,
            // but the merged map would have two keys. Places that give the same value are joined
            // under it.
            QMap<QString, QStringList> values;
            for (const QString& id : it.value()) {
                const QMap<QString, QStringList> one = book.valuesOf(id, field);
                for (auto v = one.constBegin(); v != one.constEnd(); ++v)
                    values[v.key()] += v.value();
            }
            EXPECT_LE(values.size(), 1) << it.key().toStdString() << " " << field.toStdString()
                                        << ": " << peopleDump(values).toStdString();
        }

    // The demo accounts' own sign-in is what the gym's lists say of them.
    for (const standin::DemoAccount& account : d.demo().accounts()) {
        // An account whose user name no claim mentions yields an empty set, so nothing is compared
        // for it.
        for (const QString& id : idsOfUser.value(account.username())) {
            SCOPED_TRACE(account.username().toStdString());
            for (const auto& [field, key] :
                 QList<QPair<QString, QString>>{{"name", "full_name"}, {"email", "email"}}) {
                const QMap<QString, QStringList> values = book.valuesOf(id, field);
                for (auto v = values.constBegin(); v != values.constEnd(); ++v)
                    EXPECT_EQ(v.key(), account.user.value(key).toString())
                        << v.value().join(", ").toStdString();
            }
        }
    }
}

// A name is one person's: no member shares his name with a trainer or another member, and
// every trainer a member's record names is one of the gym's.
TEST(DemoData, ANameIsOnePersonsAndEveryTrainerNamedIsTheGyms)
{
    DemoReader d;
    const PeopleBook book = peopleOfTheGym(d);
    // Maps a name to the user names seen with it. Meeting the same person again adds nothing to
    // the set, so a second entry means that two accounts share one name.
    QMap<QString, QSet<QString>> usersOfName;
    QMap<QString, QString> nameOfId;
    // Needs a pass of its own before the next loop: a user name can only be filed under a person's
    // name once the name of its id is known. Ids without a name are left out there.
    for (const PeopleClaim& c : book.claims())
        if (c.field == QLatin1String("name"))
            nameOfId.insert(c.id, c.value);
    for (const PeopleClaim& c : book.claims())
        if (c.field == QLatin1String("username") && nameOfId.contains(c.id))
            usersOfName[nameOfId.value(c.id)].insert(c.value);
    QSet<QString> trainers;
    const QJsonValue dashboard = d.read("laura.titolare", "/api/owner/dashboard-bundle");
    for (const QJsonValue& t : demoread::pick(dashboard, "trainers").toArray()) {
        const QJsonObject o = t.toObject();
        usersOfName[o.value("name").toString()].insert(o.value("username").toString());
        // Only the owner's dashboard decides who is a trainer of the gym. The lists read after it
        // feed the check on names but do not extend this set.
        trainers.insert(o.value("name").toString());
    }
    // The user name goes in as read, so an answer that left it out would add an empty string
    // beside the real one and fail the check of one user name for each name.
    for (const QJsonValue& t : d.read("giulia.cliente", "/api/client/gym-trainers").toArray())
        usersOfName[t.toObject().value("name").toString()].insert(
            t.toObject().value("username").toString());
    for (const QJsonValue& t : d.read("paolo.reception", "/api/staff/trainers").toArray())
        usersOfName[t.toObject().value("name").toString()].insert(
            t.toObject().value("username").toString());
    for (const standin::DemoAccount& a : d.demo().accounts())
        usersOfName[a.user.value("full_name").toString()].insert(a.username());
    ASSERT_GT(usersOfName.size(), 15);
    for (auto it = usersOfName.constBegin(); it != usersOfName.constEnd(); ++it)
        EXPECT_EQ(it.value().size(), 1)
            << it.key().toStdString() << ": "
            << QStringList(it.value().values()).join(", ").toStdString();
    ASSERT_FALSE(trainers.isEmpty());
    // Trainers are matched by name, since that is what a "trainer" claim holds.
    for (const PeopleClaim& c : book.claims())
        if (c.field == QLatin1String("trainer"))
            EXPECT_TRUE(trainers.contains(c.value))
                << c.value.toStdString() << " in " << c.where.toStdString();
}

// The trainer's clients are the desk's members whose trainer he is; every plan a member holds
// is one of the plans the owner set, at its price.
TEST(DemoData, TheTrainersClientsAndTheMembersPlansAreTheGyms)
{
    DemoReader d;
    const PeopleBook book = peopleOfTheGym(d);
    // The trainer's list and the desk's may use different ids for one person, so both sides are
    // translated to user names before they are compared. An id without a user name stands for
    // itself.
    QMap<QString, QString> userOfId;
    for (const PeopleClaim& c : book.claims())
        if (c.field == QLatin1String("username"))
            userOfId.insert(c.id, c.value);
    QSet<QString> trainersClients;
    for (const QJsonValue& c :
         d.read("marco.trainer", "/api/trainer/data").toObject().value("clients").toArray())
        trainersClients.insert(userOfId.value(c.toObject().value("id").toString(),
                                              c.toObject().value("id").toString()));
    QSet<QString> deskClients;
    // The trainer is read from each member's own record, which costs one read per member. The
    // comparison is with the displayed name, so "Marco Bianchi" must stay the name of the
    // marco.trainer account whose clients were read above.
    for (const QJsonValue& m : d.read("paolo.reception", "/api/staff/members").toArray()) {
        const QString id = m.toObject().value("id").toString();
        if (d.read("paolo.reception", "/api/staff/member/" + id)
                .toObject()
                .value("trainer_name")
                .toString() == "Marco Bianchi")
            deskClients.insert(userOfId.value(id, id));
    }
    ASSERT_GE(trainersClients.size(), 5);
    // The order of a QSet is not defined, so both sides are sorted before they are compared as
    // lists.
    QStringList a = trainersClients.values();
    QStringList b = deskClients.values();
    a.sort();
    b.sort();
    EXPECT_EQ(a, b) << "the trainer's clients against the desk's members whose trainer he is";

    QMap<QString, double> prices;
    for (const QJsonValue& p : d.read("laura.titolare", "/api/owner/dashboard-bundle")
                                   .toObject()
                                   .value("plans")
                                   .toArray()) {
        const QJsonObject plan = p.toObject();
        // A plan's annual price takes precedence over its plain one: with an annual price of 590
        // and a price of 59, the plan would be entered at 590. The key's presence decides, so an
        // annual price that is not a number would enter as 0.
        prices.insert(plan.value("name").toString(), plan.contains("annual_price")
                                                         ? plan.value("annual_price").toDouble()
                                                         : plan.value("price").toDouble());
    }
    ASSERT_GE(prices.size(), 3);
    int seen = 0;
    for (const PeopleClaim& c : book.claims())
        if (c.field == QLatin1String("plan")) {
            EXPECT_TRUE(prices.contains(c.value))
                << c.value.toStdString() << " in " << c.where.toStdString();
            // Counts claims, not distinct plans, to show that the loop really had plans to check.
            ++seen;
        }
    EXPECT_GT(seen, 10);
    // The price each record's subscription was sold at is the plan's.
    QStringList recordIds;
    // Finds the ids through the place each claim was read from, so this text must match the path
    // pattern of the owner's record in peopleOfTheGym(). An id has many claims from one record;
    // the second condition keeps it once.
    for (const PeopleClaim& c : book.claims())
        if (c.where.contains("/full-details") && !recordIds.contains(c.id))
            recordIds << c.id;
    // Goes through all the subscriptions of a record, whereas the claims take only the first, so
    // older ones are held to the plan's price too.
    for (const QString& id : std::as_const(recordIds))
        for (const QJsonValue& s : d.read("laura.titolare", "/api/clients/" + id + "/full-details")
                                       .toObject()
                                       .value("subscriptions")
                                       .toArray()) {
            const QJsonObject sub = s.toObject();
            const QString plan = sub.value("plan_name_snapshot").toString();
            EXPECT_TRUE(prices.contains(plan)) << id.toStdString() << " " << plan.toStdString();
            // The expectation above does not end the test. For an unknown plan, value() would give
            // 0 and add a second, misleading failure about the price.
            if (prices.contains(plan))
                EXPECT_DOUBLE_EQ(sub.value("plan_price_snapshot").toDouble(), prices.value(plan))
                    << id.toStdString() << " " << plan.toStdString();
        }
}

// A person's community handle is his sign-in username: every answer that names a demo account's
// user id, or a member of the gym by his name, gives him that username, and his profile is read
// at /api/client/user-by-username/<that username>.
TEST(DemoData, ACommunityHandleIsTheSignInUsername)
{
    DemoReader d;
    const PeopleBook book = peopleOfTheGym(d);
    // Pairs each user name with the names claimed for the same id. The accounts are inserted after
    // the claims, so for a name found in both the account's user name is the one that stays.
    QMap<QString, QString> userOfName;
    for (const PeopleClaim& c : book.claims())
        if (c.field == QLatin1String("username"))
            for (const PeopleClaim& n : book.claims())
                if (n.id == c.id && n.field == QLatin1String("name"))
                    userOfName.insert(n.value, c.value);
    QMap<QString, QString> userOfId;
    for (const standin::DemoAccount& a : d.demo().accounts()) {
        userOfId.insert(a.user.value("user_id").toString(), a.username());
        userOfName.insert(a.user.value("full_name").toString(), a.username());
    }
    ASSERT_GT(userOfName.size(), 15);

    // Every GET file of the demo, read as an account of its role (a common file as an account
    // whose role has no file of its own there).
    const QDir routes(d.demo().dataDir() + QStringLiteral("/routes"));
    // Built from the data folder itself, so a new file there is covered without a change here, as
    // long as the filters below let it through.
    QList<QPair<QString, QString>> reads; // username, path
    for (const standin::DemoAccount& a : d.demo().accounts())
        for (const QString& folder : {a.role(), QStringLiteral("common")}) {
            const QString base = routes.filePath(folder + QStringLiteral("/GET"));
            for (QDirIterator it(base, {QStringLiteral("*.json")}, QDir::Files,
                                 QDirIterator::Subdirectories);
                 it.hasNext();) {
                const QString file = it.next();
                if (QFileInfo(file).fileName() == QLatin1String("_.json"))
                    continue;
                // Removes the folder and the five characters of ".json", leaving the request path:
                // "common/GET/api/users/x.json" becomes "/api/users/x".
                const QString path = file.mid(base.size()).chopped(5);
                if (folder == QLatin1String("common") &&
                    QFileInfo::exists(routes.filePath(a.role() + "/GET" + path + ".json")))
                    continue;
                // Of the common files, a client account reads all that its role does not replace;
                // the other roles read only those under the community and users paths.
                if (folder == QLatin1String("common") && a.role() != QLatin1String("client") &&
                    !path.startsWith(QLatin1String("/api/community")) &&
                    !path.startsWith(QLatin1String("/api/users")))
                    continue;
                reads.append({a.username(), path});
            }
        }
    // Counts pairs of account and path, so a common file counts once for each account that reads
    // it.
    ASSERT_GT(reads.size(), 100);

    // Who each object names: an id and a username under the same prefix ("author_id" and
    // "author_username"), or a name and a username.
    int seen = 0;
    // A std::function because the lambda calls itself by name. It walks arrays and objects to any
    // depth and passes `where` along unchanged, so a failure names the answer but not the position
    // inside it.
    std::function<void(const QJsonValue&, const QString&)> visit = [&](const QJsonValue& v,
                                                                       const QString& where) {
        if (v.isArray()) {
            for (const QJsonValue& e : v.toArray())
                visit(e, where);
            return;
        }
        if (!v.isObject())
            return;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            visit(it.value(), where);
            if (!it.key().endsWith(QLatin1String("username")) || !it.value().isString())
                continue;
            // Drops the eight letters of "username": "author_username" leaves "author_", which
            // leads to "author_id" or "author_name" in the same object. A bare "username" leaves
            // an empty prefix and so leads to "id" or "name".
            const QString prefix = it.key().chopped(8);
            const QString handle = it.value().toString();
            const QString byId =
                userOfId.value(o.value(prefix + "id").toString(),
                               userOfId.value(o.value(prefix + "user_id").toString()));
            const QString byName =
                userOfName.value(o.value(prefix + "name").toString(),
                                 userOfName.value(o.value(prefix + "full_name").toString()));
            // The id decides before the name, as it is the firmer link. An object that matches
            // neither names someone unknown to both maps and is passed over without being counted.
            const QString expected = byId.isEmpty() ? byName : byId;
            if (expected.isEmpty())
                continue;
            EXPECT_EQ(handle, expected) << where.toStdString() << " " << it.key().toStdString();
            ++seen;
        }
    };
    for (const auto& [user, path] : std::as_const(reads))
        visit(d.read(user, path), user + " GET " + path);
    // Counts the handles actually compared; without this floor the test would also pass if no
    // object could be matched to a person.
    EXPECT_GT(seen, 50);

    // Each profile by handle is the handle's own.
    const QDir byHandle(routes.filePath(QStringLiteral("common/GET/api/client/user-by-username")));
    int profiles = 0;
    for (const QString& file : byHandle.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        // The file name without ".json" is the handle in the request path, and the profile that
        // comes back must carry the same one.
        const QString handle = file.chopped(5);
        const QJsonObject profile =
            d.read(QStringLiteral("giulia.cliente"), "/api/client/user-by-username/" + handle)
                .toObject();
        EXPECT_EQ(profile.value("username").toString(), handle);
        const QString expected = userOfName.value(profile.value("name").toString());
        if (!expected.isEmpty()) {
            EXPECT_EQ(handle, expected) << profile.value("name").toString().toStdString();
            // Counts only the profiles whose name is known from the claims or the accounts, since
            // the others are checked against their own file name alone.
            ++profiles;
        }
    }
    EXPECT_GE(profiles, 4);
}

// A plan the desk changes is the member's plan and renewal in every list and record that names
// him, by either of his ids, and in the client's own subscription.
TEST(DemoData, APlanTheDeskChangesIsTheMembersInEveryList)
{
    DemoReader d;
    const struct {
        const char* member;
        const char* plan;
        const char* name;
        // Added to today's date to get the renewal day expected after the change.
        int months;
    } changes[] = {{"m-101", "p-annuale", "Annuale Premium", 12},
                   {"m-105", "p-trimestrale", "Trimestrale", 3}};
    // All the changes are made before the book is built, because the book would otherwise hold the
    // plans from before them.
    for (const auto& c : changes) {
        const standin::Reply r = d.ask(
            "paolo.reception", "POST", "/api/staff/change-subscription",
            QJsonObject{{"client_id", c.member}, {"plan_id", c.plan}, {"payment_method", "cash"}});
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
    }
    const PeopleBook book = peopleOfTheGym(d);
    // The second id of a member, where he has one. For m-105 the lookup gives an empty string,
    // which the loop below skips.
    const QMap<QString, QString> professionalId{{"m-101", "c-101"}};
    for (const auto& c : changes) {
        // addMonths() falls back to the last day of a shorter month: 30 November plus 3 months is
        // the last day of February.
        const QString renewal = QDate::currentDate().addMonths(c.months).toString(Qt::ISODate);
        for (const QString& id : {QString::fromLatin1(c.member), professionalId.value(c.member)}) {
            if (id.isEmpty())
                continue;
            SCOPED_TRACE(id.toStdString());
            const QMap<QString, QStringList> plans = book.valuesOf(id, "plan");
            // Exactly one plan is required here, so an id that no answer gives a plan fails as
            // well as one with the old plan left somewhere.
            EXPECT_EQ(plans.keys(), QStringList{QString::fromLatin1(c.name)})
                << peopleDump(plans).toStdString();
            const QMap<QString, QStringList> renewals = book.valuesOf(id, "renewal");
            // The renewal may be absent for an id, as not all the lists and records show it. The
            // emptiness check must come before firstKey(), which needs a map with at least one
            // entry.
            EXPECT_LE(renewals.size(), 1) << peopleDump(renewals).toStdString();
            if (!renewals.isEmpty())
                EXPECT_EQ(renewals.firstKey(), renewal) << peopleDump(renewals).toStdString();
        }
    }
    const QJsonValue own = d.read("giulia.cliente", "/api/client/subscription/g-demo-1");
    EXPECT_EQ(demoread::pick(own, "plan.name").toString(), "Annuale Premium");
    EXPECT_EQ(demoread::text(demoread::pick(own, "plan.price")), "590");
    EXPECT_EQ(demoread::pick(own, "plan.billing_interval").toString(), "year");
    // day() gives an optional, so an answer without a readable day is unequal to the date and
    // fails here.
    EXPECT_EQ(demoread::day(demoread::pick(own, "current_period_end")),
              QDate::currentDate().addMonths(12));
    // What the others read of Giulia stays hers.
    EXPECT_EQ(
        demoread::pick(d.read("paolo.reception", "/api/staff/member/m-101"), "name").toString(),
        "Giulia Rossi");
}
