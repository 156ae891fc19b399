/*
 * Sends requests to a DemoBackend and checks what its GETs answer after POST, PUT, PATCH and
 * DELETE. The earlier tests build a temporary data folder with two accounts, route files and
 * usually a store.json, then load it; the later ones load the demo folder of the source tree and
 * act as its accounts. A request is a RecordedRequest given straight to answer(), and its bearer
 * token decides whose role reads or writes. Writes live in the backend and are not put back into
 * the files, so every test makes its own backend, and within a test the order of calls matters.
 * Files must be in place before load(), and results are checked by reading again, often as another
 * role.
 */
#include "support/demo_backend.h"
#include "support/demo_store.h"
#include "support/standin_backend.h"
#include "support/test_paths.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One answer of the demo routes, as the app reads it.
struct StoreAnswer {
    int status = 0;
    QJsonValue json;

    // Both give an empty container when the JSON is of the other kind, so a list read through
    // object() shows no fields and does not throw. Tests that must tell a missing answer from an
    // empty one look at status.
    QJsonObject object() const { return json.toObject(); }
    QJsonArray array() const { return json.toArray(); }
};

// Returns void because ASSERT_TRUE can only be used in a function that returns nothing. A failed
// open ends this helper and marks the test failed, but the caller goes on.
void putStoreFile(const QString& path, const QByteArray& text)
{
    // QFile::open does not create directories, so the parents come first; a route file such as
    // routes/client/GET/api/meals/m-1.json needs several levels.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Gives one element of accounts.json as compact JSON without brackets or a comma, which the caller
// adds. The user id is built from the name, so "giulia" becomes "u-giulia", and the token given
// here is the one a request must carry to act in this role.
QByteArray storeAccount(const char* username, const char* role, const char* token)
{
    return QJsonDocument(
               QJsonObject{{"password", "demo1234"},
                           {"user", QJsonObject{{"user_id", "u-" + QString(username)},
                                                {"username", username},
                                                {"email", QString(username) + "@example.com"},
                                                {"role", role},
                                                {"access_token", token}}}})
        .toJson(QJsonDocument::Compact);
}

// A data folder of its own with a client and a trainer; the test writes its route files and,
// if it wants one, its store.json, then calls load().
struct StoreRig {
    // The folder is declared before the backend because members are initialised in this order and
    // the backend's initialiser takes dir.path(). Destruction runs the other way, so the backend
    // is gone before the folder is removed.
    QTemporaryDir dir;
    standin::DemoBackend demo{dir.path()};

    // The backend member already exists when this body writes accounts.json, which works because
    // the data is read by load(), not by construction. A test therefore adds its files after
    // making the rig and before calling load().
    StoreRig()
    {
        putStoreFile(dir.filePath("accounts.json"),
                     "[" + storeAccount("giulia", "client", "tok-client") + "," +
                         storeAccount("marco", "trainer", "tok-trainer") + "]");
    }

    // Method and path are joined with nothing between them, so the path must begin with a slash:
    // "trainer", "GET" and "/api/things" give routes/trainer/GET/api/things.json. A list and one
    // of its items can both have a file, since meals.json and the directory meals stand side by
    // side.
    void route(const QString& role, const QString& method, const QString& path,
               const QByteArray& json)
    {
        putStoreFile(dir.filePath("routes/" + role + "/" + method + path + ".json"), json);
    }
    void description(const QByteArray& json) { putStoreFile(dir.filePath("store.json"), json); }

    // Sends one request with the given token and returns the status with the parsed body. The
    // status is not checked here, because several tests expect a 404 or a 422 from it.
    StoreAnswer call(const QString& token, const QString& method, const QString& path,
                     const QJsonValue& body = QJsonValue())
    {
        standin::RecordedRequest request;
        request.method = method;
        request.path = path;
        request.headers.insert("authorization", "Bearer " + token);
        // A Null body, the default, sends neither a content type nor any bytes. An empty object is
        // not Null, so QJsonObject{} goes out as {} with its content type; the tests of an
        // incomplete write depend on that difference.
        if (!body.isNull()) {
            request.headers.insert("content-type", "application/json");
            // A JSON document holds an array or an object, so the body must be one of the two; a
            // plain number or text would pass through toObject() and be sent as {}.
            request.body = body.isArray()
                               ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        }
        const standin::Reply reply = demo.answer(request);
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        // A reply whose body is not JSON parses to a null document, and its object() is empty. The
        // json field is thus an array or an object, never Null, and an error is recognised by the
        // status.
        return {reply.status, doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object())};
    }
    StoreAnswer client(const QString& method, const QString& path,
                       const QJsonValue& body = QJsonValue())
    {
        return call("tok-client", method, path, body);
    }
    StoreAnswer trainer(const QString& method, const QString& path,
                        const QJsonValue& body = QJsonValue())
    {
        return call("tok-trainer", method, path, body);
    }
};

// Keeps one entry for each item, in list order, so a comparison with a QStringList checks the
// length, the order and the values at once. An item without the field, or with a value that is not
// text, gives an empty string and is not skipped.
QStringList storeNames(const QJsonArray& items, const char* field = "name")
{
    QStringList names;
    for (const QJsonValue& v : items)
        names << v.toObject().value(field).toString();
    return names;
}

} // namespace

// There is no store.json and no POST file here: the list is known only from its GET file, and the
// write is understood from its path alone.
TEST(DemoStore, APostToAListAddsAnItemThatReadsBack)
{
    StoreRig rig;
    rig.route("trainer", "GET", "/api/things", R"([{"id": 1, "name": "Panca"}])");
    ASSERT_NO_THROW(rig.demo.load());

    const StoreAnswer created = rig.trainer("POST", "/api/things", QJsonObject{{"name", "Squat"}});
    ASSERT_EQ(created.status, 200);
    EXPECT_EQ(created.object().value("name").toString(), "Squat");
    // The one seeded id is the number 1, so the new id must also be a number and greater than 1.
    // Its exact value is left open, and the item's path below is built from the id that came back.
    const QJsonValue id = created.object().value("id");
    ASSERT_TRUE(id.isDouble()) << "numbered lists go on numbering";
    EXPECT_GT(id.toInteger(), 1);

    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/things").array()),
              QStringList({"Panca", "Squat"}));
    // No file exists for this path, so the answer can only come from the item inside the changed
    // list.
    const StoreAnswer item = rig.trainer("GET", "/api/things/" + QString::number(id.toInteger()));
    EXPECT_EQ(item.status, 200);
    EXPECT_EQ(item.object().value("name").toString(), "Squat");
    // Another role's reads are its own.
    EXPECT_EQ(rig.client("GET", "/api/things").status, 404);
    // The client has no GET file at this path, so the POST names no resource for that role,
    // although the trainer's list of the same path exists and has just grown.
    EXPECT_EQ(rig.client("POST", "/api/things", QJsonObject{{"name", "x"}}).status, 404);
}

// Covers both ways an item is read: m-1 has a file of its own, while m-2 exists only inside the
// list.
TEST(DemoStore, PutPatchAndDeleteOfAnItemEditOrRemoveIt)
{
    StoreRig rig;
    rig.route(
        "client", "GET", "/api/meals",
        R"([{"id": "m-1", "name": "Pranzo", "kcal": 600}, {"id": "m-2", "name": "Cena", "kcal": 700}])");
    // The notes field is in this file and not in the list. It shows whether an edit is merged into
    // the item's own read or the list's item takes its place.
    rig.route("client", "GET", "/api/meals/m-1",
              R"({"id": "m-1", "name": "Pranzo", "kcal": 600, "notes": "riso"})");
    ASSERT_NO_THROW(rig.demo.load());

    // The body holds the changed field alone. The new value, 650 in place of 600, has to show in
    // the answer, in the list and in the item's own read.
    const StoreAnswer patched = rig.client("PATCH", "/api/meals/m-1", QJsonObject{{"kcal", 650}});
    ASSERT_EQ(patched.status, 200);
    EXPECT_EQ(patched.object().value("kcal").toInt(), 650);
    EXPECT_EQ(rig.client("GET", "/api/meals").array().at(0).toObject().value("kcal").toInt(), 650);
    // The item's own read changes with it and keeps what only it holds.
    const QJsonObject own = rig.client("GET", "/api/meals/m-1").object();
    EXPECT_EQ(own.value("kcal").toInt(), 650);
    EXPECT_EQ(own.value("notes").toString(), "riso");

    // This item has no file, so the GET that follows is answered from the list the PUT has just
    // edited.
    EXPECT_EQ(rig.client("PUT", "/api/meals/m-2", QJsonObject{{"name", "Cena leggera"}}).status,
              200);
    EXPECT_EQ(rig.client("GET", "/api/meals/m-2").object().value("name").toString(),
              "Cena leggera");

    // The delete must do two things: take the item out of the list and drop its own read. The file
    // of m-1 is still on disk, so without the second step the GET of m-1 would answer 200 from it.
    EXPECT_EQ(rig.client("DELETE", "/api/meals/m-1").status, 200);
    EXPECT_EQ(storeNames(rig.client("GET", "/api/meals").array()), QStringList({"Cena leggera"}));
    EXPECT_EQ(rig.client("GET", "/api/meals/m-1").status, 404);
    // An item the list does not hold is no resource.
    EXPECT_EQ(rig.client("DELETE", "/api/meals/m-1").status, 404);
    // A PUT of an id the list does not hold answers 404 and does not create the item.
    EXPECT_EQ(rig.client("PUT", "/api/meals/m-9", QJsonObject{{"name", "x"}}).status, 404);
}

// The three objects differ in what surrounds them: the profile is edited by PUT, the goals have a
// POST file, and the summary has a GET file only, so the same kind of POST gets a different result
// for the last two.
TEST(DemoStore, AWriteOfAnObjectMergesIntoIt)
{
    StoreRig rig;
    rig.route("client", "GET", "/api/profile", R"({"name": "Giulia", "city": "Roma"})");
    rig.route("client", "GET", "/api/goals", R"({"steps": 8000, "water": 2})");
    rig.route("client", "POST", "/api/goals", R"({"status": "saved"})");
    rig.route("client", "GET", "/api/summary", R"({"total": 3})");
    ASSERT_NO_THROW(rig.demo.load());

    // The body names one field only. Comparing the whole object afterwards shows that city
    // survives from the file and that no extra key has come in.
    EXPECT_EQ(rig.client("PUT", "/api/profile", QJsonObject{{"name", "Giulia B."}}).status, 200);
    EXPECT_EQ(rig.client("GET", "/api/profile").object(),
              (QJsonObject{{"name", "Giulia B."}, {"city", "Roma"}}));
    // A POST with a file of its own answers as the file says and changes the read too.
    const StoreAnswer posted = rig.client("POST", "/api/goals", QJsonObject{{"steps", 10000}});
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.object().value("status").toString(), "saved");
    // The merge takes the request's body, not the file's answer: steps goes from 8000 to 10000,
    // water stays 2, and the status text of the answer does not appear among the goals.
    EXPECT_EQ(rig.client("GET", "/api/goals").object(),
              (QJsonObject{{"steps", 10000}, {"water", 2}}));
    // A POST with no file is still no route.
    EXPECT_EQ(rig.client("POST", "/api/summary", QJsonObject{{"total", 4}}).status, 404);
    // The refused POST must leave no trace, so total is still the 3 of the file and not the 4 that
    // was sent.
    EXPECT_EQ(rig.client("GET", "/api/summary").object().value("total").toInt(), 3);
}

// The main list is a part of /api/data, with one copy that is a whole answer and one inside
// /api/menu under other field names. The writes use /api/plan paths, which have no route files, so
// only the description ties them to the list.
TEST(DemoStore, StoreJsonNamesListsInsideAnswersAndTheCopiesTheyKeepInStep)
{
    StoreRig rig;
    // The item p-1 is seeded in all three answers, because the later edit has to find it by its id
    // in each of them.
    rig.route(
        "trainer", "GET", "/api/data",
        R"({"coach": {"name": "Marco"}, "plans": [{"id": "p-1", "name": "Forza"}], "clients": []})");
    rig.route("trainer", "GET", "/api/plans", R"([{"id": "p-1", "name": "Forza"}])");
    rig.route("trainer", "GET", "/api/menu", R"({"entries": [{"id": "p-1", "title": "Forza"}]})");
    // In "new", a text beginning with "=" is read from another answer, so "by" becomes the coach's
    // name, Marco, while "draft" is taken as it stands. In the menu's copy "{name}" takes the
    // item's own field and stores it as title. "first" puts a new item at the head.
    rig.description(R"({"lists": [
        {"role": "trainer", "at": "/api/data#plans", "first": true,
         "writes": {"POST /api/plan/new": "create", "PUT|PATCH /api/plan/:id": "update",
                    "DELETE /api/plan/:id": "delete"},
         "new": {"by": "=/api/data#coach.name", "status": "draft"},
         "also": ["/api/plans", {"at": "/api/menu#entries", "fields": {"title": "{name}", "note": "=/api/data#coach.note"}}]}
    ]})");
    ASSERT_NO_THROW(rig.demo.load());

    const StoreAnswer created =
        rig.trainer("POST", "/api/plan/new", QJsonObject{{"name", "Mobilità"}});
    ASSERT_EQ(created.status, 200);
    // The seeded id is the text "p-1", so a new id must be text with the same prefix. Only the
    // prefix is checked, and the whole id is kept for the delete further down.
    const QString id = created.object().value("id").toString();
    EXPECT_TRUE(id.startsWith("p-")) << id.toStdString();
    EXPECT_EQ(created.object().value("by").toString(), "Marco");
    EXPECT_EQ(created.object().value("status").toString(), "draft");
    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/data").object().value("plans").toArray()),
              QStringList({"Mobilità", "Forza"}));
    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/plans").array()),
              QStringList({"Mobilità", "Forza"}));
    EXPECT_EQ(
        storeNames(rig.trainer("GET", "/api/menu").object().value("entries").toArray(), "title"),
        QStringList({"Mobilità", "Forza"}));
    // The coach object holds a name and no note, so the template finds nothing. The key has to be
    // absent, not set to null, and contains() tells the two apart because it is true for a null
    // value.
    EXPECT_FALSE(rig.trainer("GET", "/api/menu")
                     .object()
                     .value("entries")
                     .toArray()
                     .at(0)
                     .toObject()
                     .contains("note"))
        << "a field the item lacks is not copied";

    // The write names only the main list's item, yet both copies change. The menu's entry has no
    // name field, so its title is filled again from the edited name.
    EXPECT_EQ(rig.trainer("PATCH", "/api/plan/p-1", QJsonObject{{"name", "Forza 2"}}).status, 200);
    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/plans").array()),
              QStringList({"Mobilità", "Forza 2"}));
    EXPECT_EQ(
        storeNames(rig.trainer("GET", "/api/menu").object().value("entries").toArray(), "title"),
        QStringList({"Mobilità", "Forza 2"}));

    // The id is the one the store gave at creation, so this also shows that a created item can be
    // named by later writes. Afterwards each of the three lists is back to one item.
    EXPECT_EQ(rig.trainer("DELETE", "/api/plan/" + id).status, 200);
    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/data").object().value("plans").toArray()),
              QStringList({"Forza 2"}));
    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/plans").array()), QStringList({"Forza 2"}));
    EXPECT_EQ(rig.trainer("GET", "/api/menu").object().value("entries").toArray().size(), 1);
    // The rest of the answer is as it was.
    EXPECT_EQ(
        rig.trainer("GET", "/api/data").object().value("coach").toObject().value("name").toString(),
        "Marco");
}

// A copy named by a field of the item (the card's owner) is found by an edit or a delete
// whose body does not name it, and only that owner's copy changes.
TEST(DemoStore, ACopyNamedByTheItemsOwnFieldFollowsItsEditsAndDelete)
{
    StoreRig rig;
    // The card k-1 is seeded both in the main list and in the cards of its owner a, while b starts
    // with none. The two records are told apart only by the text in the card's owner field.
    rig.route("trainer", "GET", "/api/cards", R"([{"id": "k-1", "owner": "a", "n": "1"}])");
    rig.route("trainer", "GET", "/api/people/a",
              R"({"cards": [{"id": "k-1", "owner": "a", "n": "1"}]})");
    rig.route("trainer", "GET", "/api/people/b", R"({"cards": []})");
    // The "{owner}" in the copy's path is filled in for each write: a card owned by b is copied to
    // the cards of /api/people/b, one owned by a to those of /api/people/a.
    rig.description(R"({"lists": [
        {"at": "/api/cards",
         "writes": {"POST /api/card": "create", "PATCH /api/card/:id": "update",
                    "DELETE /api/card/:id": "delete"},
         "also": ["/api/people/{owner}#cards"]}
    ]})");
    ASSERT_NO_THROW(rig.demo.load());
    // Reads the person's record anew at every call, so each use shows the state after the writes
    // made so far. The result lists the "n" texts in the order of the cards.
    const auto cardsOf = [&](const char* who) {
        return storeNames(rig.trainer("GET", QStringLiteral("/api/people/") + who)
                              .object()
                              .value("cards")
                              .toArray(),
                          "n");
    };
    // Here the owner is in the body, so the copy's place can be known from the request. The edits
    // that follow leave it out, and the place must then come from the stored card.
    const StoreAnswer made =
        rig.trainer("POST", "/api/card", QJsonObject{{"owner", "b"}, {"n", "2"}});
    ASSERT_EQ(made.status, 200);
    EXPECT_EQ(cardsOf("b"), QStringList({"2"}));
    // The body has no owner. The store has to take "a" from the card it holds to reach
    // /api/people/a; the copy there goes from "1" to "1b" and b's card stays "2".
    EXPECT_EQ(rig.trainer("PATCH", "/api/card/k-1", QJsonObject{{"n", "1b"}}).status, 200);
    EXPECT_EQ(cardsOf("a"), QStringList({"1b"}));
    EXPECT_EQ(cardsOf("b"), QStringList({"2"}));
    EXPECT_EQ(rig.trainer("PATCH", "/api/card/" + made.object().value("id").toString(),
                          QJsonObject{{"n", "2b"}})
                  .status,
              200);
    EXPECT_EQ(cardsOf("b"), QStringList({"2b"}));
    // A delete carries no body at all, so the owner must be known from the card before it is taken
    // out of the main list. Otherwise the copy in a's record would remain.
    EXPECT_EQ(rig.trainer("DELETE", "/api/card/k-1").status, 200);
    EXPECT_EQ(cardsOf("a"), QStringList());
    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/cards").array(), "n"), QStringList({"2b"}));
}

// A copy in a list that names its items by another key than id ("[client_id=a]"), and a copy
// kept only for the item its "when" names.
TEST(DemoStore, ACopyFindsItsItemByAnotherKeyAndOnlyForTheItemItIsFor)
{
    StoreRig rig;
    rig.route("trainer", "GET", "/api/people/a", R"({"plan": "Base"})");
    rig.route("trainer", "GET", "/api/people/b", R"({"plan": "Base"})");
    // These rows have no id field. They are named by client_id, which is why the copy's pointer
    // has to say which key to compare.
    rig.route(
        "trainer", "GET", "/api/due",
        R"({"rows": [{"client_id": "a", "plan": "Base"}, {"client_id": "b", "plan": "Base"}]})");
    rig.route("client", "GET", "/api/mine", R"({"plan": "Base", "since": 1})");
    // The ":who" segment of the write fills "{who}" wherever it appears. A POST to
    // /api/people/b/plan edits /api/people/b and the row whose client_id is b, but not /api/mine,
    // whose "when" asks for a. "{plan}" is taken from the body.
    rig.description(R"({"documents": [
        {"role": "trainer", "at": "/api/people/{who}",
         "writes": {"POST /api/people/:who/plan": {"set": {"plan": "{plan}"}}},
         "also": [{"at": "/api/due#rows[client_id={who}]", "fields": {"plan": "{plan}"}},
                  {"at": "client:/api/mine", "when": {"who": "a"}, "fields": {"plan": "{plan}"}}]}
    ]})");
    ASSERT_NO_THROW(rig.demo.load());
    const auto due = [&] {
        return storeNames(rig.trainer("GET", "/api/due").object().value("rows").toArray(), "plan");
    };
    // Writing for b first shows that the condition holds the client's copy back: the second row
    // changes to Oro and /api/mine keeps Base.
    ASSERT_EQ(rig.trainer("POST", "/api/people/b/plan", QJsonObject{{"plan", "Oro"}}).status, 200);
    EXPECT_EQ(due(), QStringList({"Base", "Oro"}));
    EXPECT_EQ(rig.client("GET", "/api/mine").object(),
              (QJsonObject{{"plan", "Base"}, {"since", 1}}));
    // Now the condition is met, so three places change with one write. The row of b keeps Oro from
    // the earlier write, and since in /api/mine stays 1 because the copy names the plan field
    // only.
    ASSERT_EQ(rig.trainer("POST", "/api/people/a/plan", QJsonObject{{"plan", "Argento"}}).status,
              200);
    EXPECT_EQ(due(), QStringList({"Argento", "Oro"}));
    EXPECT_EQ(rig.client("GET", "/api/mine").object(),
              (QJsonObject{{"plan", "Argento"}, {"since", 1}}));
}

// One answer is described twice here: its days as a list whose items can be acted on, and the
// whole of it as a document. Writes through either description must show in the same GET.
TEST(DemoStore, StoreJsonActionsSetFieldsAndReplaceAList)
{
    StoreRig rig;
    rig.route(
        "client", "GET", "/api/week",
        R"({"active_id": "w-1", "days": [{"id": "d-1", "name": "Lunedì"}, {"id": "d-2", "name": "Martedì"}]})");
    // "replace" names the key of the body that holds the new list. In a "set", "@today" is the
    // current date and "{who}" a field of the body, so the stored keys are those of the rule and
    // need not match the names the request uses.
    rig.description(R"({
      "lists": [{"role": "client", "at": "/api/week#days",
                 "writes": {"PUT /api/week/order": {"replace": "days"},
                            "POST /api/day/:id/done": {"set": {"done_on": "@today", "by": "{who}"}}}}],
      "documents": [{"role": "client", "at": "/api/week",
                     "writes": {"POST /api/week/activate": {"set": {"active_id": "{week_id}"}}}}]
    })");
    ASSERT_NO_THROW(rig.demo.load());

    // The body calls the value week_id and the document calls it active_id; the template does the
    // renaming, and w-1 becomes w-7.
    EXPECT_EQ(rig.client("POST", "/api/week/activate", QJsonObject{{"week_id", "w-7"}}).status,
              200);
    EXPECT_EQ(rig.client("GET", "/api/week").object().value("active_id").toString(), "w-7");

    // The path names d-2, the second of the two days, so the result is looked up at index 1. The
    // order of the list has not been changed yet at this point.
    EXPECT_EQ(rig.client("POST", "/api/day/d-2/done", QJsonObject{{"who", "giulia"}}).status, 200);
    const QJsonObject day =
        rig.client("GET", "/api/week").object().value("days").toArray().at(1).toObject();
    // The date is expected as text in the form yyyy-MM-dd, taken from the local clock as
    // QDate::currentDate() gives it.
    EXPECT_EQ(day.value("done_on").toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(day.value("by").toString(), "giulia");
    EXPECT_FALSE(day.contains("who")) << "an action sets its own fields, not the body";
    // The rule matches this path, but no day has the id d-9. An action on an item that is not
    // there answers 404 and adds nothing.
    EXPECT_EQ(rig.client("POST", "/api/day/d-9/done", QJsonObject{}).status, 404);

    // The same two days in the opposite order, sent as whole items. The list read back must follow
    // the order of the body.
    const QJsonArray order{QJsonObject{{"id", "d-2"}, {"name", "Martedì"}},
                           QJsonObject{{"id", "d-1"}, {"name", "Lunedì"}}};
    EXPECT_EQ(rig.client("PUT", "/api/week/order", QJsonObject{{"days", order}}).status, 200);
    EXPECT_EQ(storeNames(rig.client("GET", "/api/week").object().value("days").toArray()),
              QStringList({"Martedì", "Lunedì"}));
    // The path matches the rule but the body lacks the days key. The answer is 422, not 404, since
    // the resource is known and only the content is wrong.
    EXPECT_EQ(rig.client("PUT", "/api/week/order", QJsonObject{}).status, 422);
}

// Only the client has a file for this path. The key of "shared" is the path that is redirected and
// its value is the resource read in its place, so the trainer's GET is answered from the client's
// file.
TEST(DemoStore, APathSharedByTwoRolesReadsOneResource)
{
    StoreRig rig;
    rig.route("client", "GET", "/api/gym/rules", R"({"opens": "07:00", "closes": "22:00"})");
    rig.description(R"({"shared": {"trainer:/api/gym/rules": "client:/api/gym/rules"}})");
    ASSERT_NO_THROW(rig.demo.load());

    EXPECT_EQ(rig.trainer("GET", "/api/gym/rules").object().value("opens").toString(), "07:00");
    // Each role changes one field and the other role reads the result. The trainer's 23:00 shows
    // in the client's read, then the client's 06:30 in the trainer's, with nothing copied between
    // two separate answers.
    EXPECT_EQ(rig.trainer("PUT", "/api/gym/rules", QJsonObject{{"closes", "23:00"}}).status, 200);
    EXPECT_EQ(rig.client("GET", "/api/gym/rules").object(),
              (QJsonObject{{"opens", "07:00"}, {"closes", "23:00"}}));
    EXPECT_EQ(rig.client("PUT", "/api/gym/rules", QJsonObject{{"opens", "06:30"}}).status, 200);
    EXPECT_EQ(rig.trainer("GET", "/api/gym/rules").object().value("opens").toString(), "06:30");
}

// A path can read a part of another answer: the trainer's list of plans is the one his data
// carries, so a write through either path shows in both and the rest of the answer stays.
TEST(DemoStore, APathSharedWithAPartOfAnAnswerReadsAndWritesThatPart)
{
    StoreRig rig;
    rig.route("trainer", "GET", "/api/data",
              R"({"coach": "Marco", "plans": [{"id": "p-1", "name": "Forza"}]})");
    // The trainer's path has a file of its own with a different plan, so the first read below
    // shows which of the two sources is used.
    rig.route("trainer", "GET", "/api/plans", R"([{"id": "p-9", "name": "Vecchio"}])");
    rig.route("client", "GET", "/api/today", R"({"plan": {"name": "Forza"}, "steps": 3})");
    // The same part of /api/data is reached in three ways: as the described list, through the
    // create path, and as the shared /api/plans. The second shared path crosses roles and points
    // to an object, so there a write is merged and not appended.
    rig.description(R"({
      "lists": [{"role": "trainer", "at": "/api/data#plans",
                 "writes": {"POST /api/plan/new": "create"}}],
      "shared": {"trainer:/api/plans": "trainer:/api/data#plans",
                 "trainer:/api/client-plan": "client:/api/today#plan"}
    })");
    ASSERT_NO_THROW(rig.demo.load());

    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/plans").array()), QStringList({"Forza"}))
        << "the shared part, not the path's own file";
    // This list has no "first", so a new plan goes to the end, after Forza.
    ASSERT_EQ(rig.trainer("POST", "/api/plan/new", QJsonObject{{"name", "Mobilità"}}).status, 200);
    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/plans").array()),
              QStringList({"Forza", "Mobilità"}));
    // A write by the shared path itself lands in the answer it is a part of, once.
    ASSERT_EQ(rig.trainer("POST", "/api/plans", QJsonObject{{"name", "Cardio"}}).status, 200);
    // Taken as a whole so that the coach can be checked beside the plans: a write to a part must
    // put the changed list back into the answer and leave the other keys alone. A write applied
    // twice would show Cardio twice in the list.
    const QJsonObject data = rig.trainer("GET", "/api/data").object();
    EXPECT_EQ(storeNames(data.value("plans").toArray()),
              QStringList({"Forza", "Mobilità", "Cardio"}));
    EXPECT_EQ(data.value("coach").toString(), "Marco");
    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/plans").array()),
              QStringList({"Forza", "Mobilità", "Cardio"}));

    // Another role's part, an object: merged by a write of either role.
    EXPECT_EQ(rig.trainer("GET", "/api/client-plan").object().value("name").toString(), "Forza");
    // The trainer has no file for this path, so the write lands in the plan object inside the
    // client's answer. The comparison of the whole answer shows that steps, which is outside the
    // part, stays 3.
    ASSERT_EQ(rig.trainer("PUT", "/api/client-plan", QJsonObject{{"name", "Forza 2"}}).status, 200);
    EXPECT_EQ(rig.client("GET", "/api/today").object(),
              (QJsonObject{{"plan", QJsonObject{{"name", "Forza 2"}}}, {"steps", 3}}));
    // A part that is not there reads as nothing.
    StoreRig other;
    // The answer itself exists and only the key named after "#" is missing. The shared path then
    // has no value to give, and the GET answers 404 instead of an empty object.
    other.route("client", "GET", "/api/today", R"({"steps": 3})");
    other.description(R"({"shared": {"trainer:/api/none": "client:/api/today#missing"}})");
    ASSERT_NO_THROW(other.demo.load());
    EXPECT_EQ(other.trainer("GET", "/api/none").status, 404);
}

// A write may keep another role's answer, and name the item by a field of its body; an
// action's keys take the body's fields too; an update leaves out what the rule omits.
TEST(DemoStore, AWriteKeepsAnotherRolesAnswerAndActionsNameTheirKeys)
{
    StoreRig rig;
    rig.route("client", "GET", "/api/me", R"({"name": "Giulia", "phone": null})");
    rig.route("client", "GET", "/api/meal-plan",
              R"({"plan": {"0": [{"meal_name": "Yogurt"}], "1": []}})");
    rig.route("trainer", "GET", "/api/settings", R"({"gym_name": "Demo", "city": "Milano"})");
    rig.route("trainer", "POST", "/api/settings/save", R"({"message": "Impostazioni aggiornate"})");
    // "role" is the one who writes, and a prefix in "at" names the role whose answer is kept, so
    // the trainer's write can change the client's profile. In the meals rule the key itself is a
    // template. The last rule is an update written as an object, because it carries "omit".
    rig.description(R"({
      "documents": [
        {"role": "trainer", "at": "client:/api/me",
         "writes": {"PUT /api/people/:person/phone": "update"}},
        {"role": "trainer", "at": "client:/api/meal-plan#plan",
         "writes": {"POST /api/people/:person/meals": {"set": {"{day}": "{meals}"}}}},
        {"role": "trainer", "at": "/api/settings",
         "writes": {"POST /api/settings/save": {"op": "update", "omit": ["password"]}}}
      ]
    })");
    ASSERT_NO_THROW(rig.demo.load());

    // The segment ":person" only serves to match the path. The comparison of the whole object
    // shows that it is not stored: phone goes from null to the number sent and no other key
    // appears.
    ASSERT_EQ(rig.trainer("PUT", "/api/people/g/phone", QJsonObject{{"phone", "+39 333"}}).status,
              200);
    EXPECT_EQ(rig.client("GET", "/api/me").object(),
              (QJsonObject{{"name", "Giulia"}, {"phone", "+39 333"}}));
    EXPECT_EQ(rig.trainer("GET", "/api/me").status, 404) << "the trainer's own reads are his";

    const QJsonArray meals{QJsonObject{{"meal_name", "Riso e pollo"}}};
    // The day is sent as the number 1 and must become the key "1", since JSON object keys are
    // text. The meals sent take the place of that day's empty list, and day "0" keeps its yogurt.
    ASSERT_EQ(rig.trainer("POST", "/api/people/g/meals", QJsonObject{{"day", 1}, {"meals", meals}})
                  .status,
              200);
    const QJsonObject plan = rig.client("GET", "/api/meal-plan").object().value("plan").toObject();
    EXPECT_EQ(plan.value("1").toArray(), meals);
    EXPECT_EQ(storeNames(plan.value("0").toArray(), "meal_name"), QStringList({"Yogurt"}));
    EXPECT_FALSE(plan.contains("day")) << "an action sets its own keys, not the body's";

    // The answer comes from the POST file while the body changes the GET. The omitted password
    // must not reach the settings, which the comparison of the whole object below confirms.
    const StoreAnswer saved = rig.trainer("POST", "/api/settings/save",
                                          QJsonObject{{"gym_name", "Nuova"}, {"password", "x"}});
    EXPECT_EQ(saved.object().value("message").toString(), "Impostazioni aggiornate");
    EXPECT_EQ(rig.trainer("GET", "/api/settings").object(),
              (QJsonObject{{"gym_name", "Nuova"}, {"city", "Milano"}}));
}

// An item moves from one list to another and back, named by a path segment or a body field;
// the place it moves to can give it fields of its own.
TEST(DemoStore, AnItemMovesBetweenLists)
{
    StoreRig rig;
    rig.route("trainer", "GET", "/api/members",
              R"([{"id": "m-1", "name": "Giulia"}, {"id": "m-2", "name": "Luca"}])");
    rig.route("trainer", "GET", "/api/former", R"([{"id": "ex-1", "name": "Elena"}])");
    rig.route("trainer", "POST", "/api/reactivate", R"({"message": "Riattivato"})");
    // The first rule finds its item by the ":id" segment, which is the default. The second has no
    // such segment, so its "id" says which body field to use. A "move" is either a plain path or
    // an object with fields to add, here the date of leaving.
    rig.description(R"({"lists": [
      {"role": "trainer", "at": "/api/members",
       "writes": {"POST /api/kick/:id": {"move": {"at": "/api/former", "fields": {"left_on": "@today"}}}}},
      {"role": "trainer", "at": "/api/former",
       "writes": {"POST /api/reactivate": {"move": "/api/members", "id": "{member_id}"}}}
    ]})");
    ASSERT_NO_THROW(rig.demo.load());

    // The item is named by the path alone and no body is sent. Luca must leave the first list and
    // arrive at the end of the second, after Elena, with left_on set to the current date.
    ASSERT_EQ(rig.trainer("POST", "/api/kick/m-2").status, 200);
    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/members").array()), QStringList({"Giulia"}));
    const QJsonArray former = rig.trainer("GET", "/api/former").array();
    EXPECT_EQ(storeNames(former), QStringList({"Elena", "Luca"}));
    EXPECT_EQ(former.at(1).toObject().value("left_on").toString(),
              QDate::currentDate().toString(Qt::ISODate));

    // The move happens although the route has a file of its own; the file only supplies the
    // message. Luca is then again after Giulia in the members' list.
    const StoreAnswer back =
        rig.trainer("POST", "/api/reactivate", QJsonObject{{"member_id", "m-2"}});
    EXPECT_EQ(back.status, 200);
    EXPECT_EQ(back.object().value("message").toString(), "Riattivato");
    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/members").array()),
              QStringList({"Giulia", "Luca"}));
    // Leaving a list makes the path of the item answer 404, so coming back has to undo that as
    // well as add the item to the list.
    EXPECT_EQ(rig.trainer("GET", "/api/members/m-2").object().value("name").toString(), "Luca")
        << "the item reads back at its path in the list it came back to";
    // This member was never in the members' list during the run, only in the seeded former list,
    // so the move must not depend on an earlier move in the other direction.
    ASSERT_EQ(rig.trainer("POST", "/api/reactivate", QJsonObject{{"member_id", "ex-1"}}).status,
              200);
    EXPECT_EQ(storeNames(rig.trainer("GET", "/api/former").array()), QStringList());
    // The POST file alone would answer 200. The 404 shows that a described write whose item is not
    // found does not fall back to the file's answer.
    EXPECT_EQ(rig.trainer("POST", "/api/reactivate", QJsonObject{{"member_id", "ex-1"}}).status,
              404)
        << "an item no longer in the list";
}

// Each text breaks one rule of store.json, and load() must refuse it with a std::runtime_error, so
// that a mistake shows at the start and not as a wrong answer later.
TEST(DemoStore, LoadRejectsABadStoreFile)
{
    // In order: text that is not JSON, an array at the top level, a place without its leading
    // slash, a write with no path, an unknown operation, a "create" on a document, a shared path
    // without a role, a shared path with a pointer, and a "move" on a document. The last ones are
    // valid JSON and some of these operations are valid on a list, so the kind of entry counts
    // too.
    const QList<QByteArray> bad = {
        "[not json",
        "[]",
        R"({"lists": [{"at": "api/things"}]})",
        R"({"lists": [{"at": "/api/things", "writes": {"POST": "create"}}]})",
        R"({"lists": [{"at": "/api/things", "writes": {"POST /api/things": "copy"}}]})",
        R"({"documents": [{"at": "/api/me", "writes": {"POST /api/me": "create"}}]})",
        R"({"shared": {"/api/a": "client:/api/a"}})",
        R"({"shared": {"client:/api/a#x": "trainer:/api/a"}})",
        R"({"documents": [{"at": "/api/me", "writes": {"POST /api/me": {"move": "/api/x"}}}]})",
    };
    for (const QByteArray& text : bad) {
        SCOPED_TRACE(text.toStdString());
        // A new rig for each text gives each one a separate folder and backend, and the trace
        // above names the text in a failure.
        StoreRig rig;
        rig.description(text);
        EXPECT_THROW(rig.demo.load(), std::runtime_error);
    }
}

// Reads store.json separately from the backend and asks the loaded demo for each place it names. A
// path that was renamed in the routes but not in the description fails here.
TEST(DemoStore, TheShippedStoreFileNamesAnswersTheDemoServes)
{
    const QString dataDir = testpaths::sourceDir() + QStringLiteral("/demo");
    standin::DemoBackend demo(dataDir);
    ASSERT_NO_THROW(demo.load());
    QFile file(dataDir + "/store.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject description = QJsonDocument::fromJson(file.readAll()).object();
    // Takes the first account with that role. For a role without an account it gives an empty
    // string, which served() reports before it sends the request.
    const auto tokenOf = [&](const QString& role) {
        for (const standin::DemoAccount& a : demo.accounts())
            if (a.role() == role)
                return a.accessToken();
        return QString();
    };
    // A place read as its role reads it: "role:/path#pointer", the pointer's steps keys, a key
    // followed by "[id]" the item of its list with that id, a bare "[id]" an item of the answer.
    const auto served = [&](QString at, const QString& writer) {
        SCOPED_TRACE(at.toStdString());
        QString role = writer;
        // A colon separates a role only when it comes before the first slash.
        // "client:/api/today#plan" gives the role client and the rest as the place, while a colon
        // further on belongs to the path.
        const qsizetype colon = at.indexOf(':');
        if (colon > 0 && colon < at.indexOf('/')) {
            role = at.left(colon);
            at = at.mid(colon + 1);
        }
        // A place kept for every role is checked once, through the role of the entry that names
        // it.
        if (role == "*")
            role = writer;
        const QString token = tokenOf(role);
        EXPECT_FALSE(token.isEmpty());
        const qsizetype hash = at.indexOf('#');
        standin::RecordedRequest request;
        request.method = "GET";
        request.path = hash < 0 ? at : at.left(hash);
        request.headers.insert("authorization", "Bearer " + token);
        const standin::Reply reply = demo.answer(request);
        EXPECT_EQ(reply.status, 200);
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        QJsonValue v = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        if (hash < 0)
            return v;
        // Follows the pointer one step at a time from the whole answer. The step "plans" takes a
        // key, "rows[c-1]" takes the key rows and then the item c-1 in it, and "[c-1]" looks for
        // the item in the value reached so far, without a key.
        for (const QString& step : at.mid(hash + 1).split('.')) {
            const qsizetype open = step.indexOf('[');
            if (open != 0)
                v = v.toObject().value(open < 0 ? step : step.left(open));
            if (open >= 0) {
                // The closing bracket is the last character of a step, so it is cut off:
                // "rows[c-1]" gives "c-1".
                const QString id = step.mid(open + 1).chopped(1);
                // Starts as Undefined so that an id found nowhere is neither an array nor an
                // object, and the caller's check fails. Ids are compared through demoIdText()
                // because an item's id may be a number while the pointer holds text.
                QJsonValue found = QJsonValue(QJsonValue::Undefined);
                for (const QJsonValue& e : v.toArray())
                    if (standin::demoIdText(e.toObject().value("id")) == id)
                        found = e;
                v = found;
            }
        }
        return v;
    };
    // The two kinds have the same layout in store.json and differ in what a place must hold: an
    // array for a list, an object for a document.
    for (const char* kind : {"lists", "documents"}) {
        const bool lists = QLatin1String(kind) == QLatin1String("lists");
        for (const QJsonValue& v : description.value(kind).toArray()) {
            const QJsonObject entry = v.toObject();
            const QString role = entry.value("role").toString();
            // A place named by a write's fields is one per item: the writes' own tests read them.
            if (entry.value("at").toString().contains('{'))
                continue;
            const QJsonValue at = served(entry.value("at").toString(), role);
            EXPECT_TRUE(lists ? at.isArray() : at.isObject());
            // A list's copies are lists, a document's copies objects, each in the role's answer.
            for (const QJsonValue& a : entry.value("also").toArray()) {
                // An entry of "also" is either the place itself or an object that holds it under
                // "at" beside its fields or condition.
                const QString also =
                    a.isObject() ? a.toObject().value("at").toString() : a.toString();
                if (also.contains('{'))
                    continue;
                const QJsonValue copy = served(also, role);
                EXPECT_TRUE(lists ? copy.isArray() : copy.isObject()) << also.toStdString();
            }
        }
    }
    const QJsonObject shared = description.value("shared").toObject();
    for (auto it = shared.begin(); it != shared.end(); ++it) {
        // Both sides of a shared entry name their role, so no writer's role is given. On this side
        // the pointer must lead to something: a missing key or item would come back as Undefined.
        EXPECT_FALSE(served(it.value().toString(), QString()).isUndefined());
        // The key has no pointer, since load() refuses one, so served() reads the whole answer and
        // checks its 200 status on the way.
        EXPECT_FALSE(served(it.key(), QString()).isNull());
    }
}

// What the nutritionist records on a client (a measurement, a goal, the health data, a diet) is
// in the client's record at its next read, and the dashboard's row carries his weight and diet.
TEST(DemoStore, TheNutritionistsWritesAreInHerClientsRecord)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const QString token = demo.accountNamed("sara.nutrizionista")->accessToken();
    // Expects 200 for each request, so a write that fails is reported with its own method and
    // path. An empty body is sent as none here. Array answers would come out as an empty object,
    // which suits the object answers these paths give.
    const auto call = [&](const QString& method, const QString& path,
                          const QJsonObject& body = {}) {
        standin::RecordedRequest request;
        request.method = method;
        request.path = path;
        request.headers.insert("authorization", "Bearer " + token);
        if (!body.isEmpty()) {
            request.headers.insert("content-type", "application/json");
            request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        }
        const standin::Reply reply = demo.answer(request);
        EXPECT_EQ(reply.status, 200) << method.toStdString() << " " << path.toStdString();
        return QJsonDocument::fromJson(reply.body).object();
    };
    const QJsonObject rows = call("GET", "/api/nutritionist/data");
    QString id;
    // Picks the client by the data instead of a fixed id: one whose calories_target is not a
    // number, thus null or absent. The loop does not stop at a match, so the last such client is
    // used.
    for (const QJsonValue& v : rows.value("clients").toArray())
        if (!v.toObject().value("calories_target").isDouble())
            id = v.toObject().value("id").toString();
    ASSERT_FALSE(id.isEmpty()) << "a client with no diet yet";
    const QString record = "/api/nutritionist/client/" + id;

    // These four writes name the client in the body and not in the path, so the record to change
    // has to be found from client_id. They touch different fields, and the single read after them
    // shows that each kept what the earlier ones wrote.
    call("POST", "/api/nutritionist/client/body-composition",
         {{"client_id", id}, {"weight", 70.5}, {"body_fat_pct", 18.0}});
    call("POST", "/api/nutritionist/client/weight-goal",
         {{"client_id", id}, {"weight_goal", 68.0}});
    call("POST", "/api/nutritionist/client/health-data",
         {{"client_id", id}, {"allergies", "Arachidi"}});
    call("POST", "/api/nutritionist/assign_diet",
         {{"client_id", id}, {"calories", 2100}, {"protein", 140}, {"carbs", 230}, {"fat", 70}});

    const QJsonObject after = call("GET", record);
    EXPECT_DOUBLE_EQ(after.value("weight").toDouble(), 70.5);
    EXPECT_DOUBLE_EQ(after.value("body_fat_pct").toDouble(), 18.0);
    EXPECT_DOUBLE_EQ(after.value("weight_goal").toDouble(), 68.0);
    EXPECT_EQ(after.value("allergies").toString(), "Arachidi");
    // The request says calories and the record's diet says calories_target, so the value 2100 is
    // stored under another name, while fat keeps the name it was sent with.
    const QJsonObject diet = after.value("diet").toObject();
    EXPECT_EQ(diet.value("calories_target").toInt(), 2100);
    EXPECT_EQ(diet.value("fat").toInt(), 70);
    EXPECT_FALSE(after.value("name").toString().isEmpty()) << "the rest of the record stays";
    // The dashboard is another answer than the record, so its row has to be kept in step
    // separately. Only the row of the chosen client is checked.
    for (const QJsonValue& v : call("GET", "/api/nutritionist/data").value("clients").toArray()) {
        const QJsonObject row = v.toObject();
        if (row.value("id").toString() != id)
            continue;
        EXPECT_DOUBLE_EQ(row.value("weight").toDouble(), 70.5);
        EXPECT_EQ(row.value("calories_target").toInt(), 2100);
    }
}

// The desk's changes to a member (a username, a phone) are in his record and the members'
// list; a member taken out of the gym is no longer listed.
TEST(DemoStore, TheDesksMemberChangesAreInTheRecordAndTheList)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    // Returns the document itself because the members' path answers with an array and the single
    // member's with an object; the caller picks which. The username must be one of the demo's
    // accounts, as the account found is dereferenced at once.
    const auto call = [&](const char* username, const QString& method, const QString& path,
                          const QJsonObject& body = {}) {
        standin::RecordedRequest request;
        request.method = method;
        request.path = path;
        request.headers.insert("authorization",
                               "Bearer " + demo.accountNamed(username)->accessToken());
        if (!body.isEmpty()) {
            request.headers.insert("content-type", "application/json");
            request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        }
        const standin::Reply reply = demo.answer(request);
        EXPECT_EQ(reply.status, 200) << method.toStdString() << " " << path.toStdString();
        return QJsonDocument::fromJson(reply.body);
    };
    // Asks for the list again at every call, so it shows the state after the latest write. An
    // empty object means that the member is not listed.
    const auto listed = [&](const QString& id) {
        for (const QJsonValue& v : call("paolo.reception", "GET", "/api/staff/members").array())
            if (v.toObject().value("id").toString() == id)
                return v.toObject();
        return QJsonObject();
    };
    const QJsonArray members = call("paolo.reception", "GET", "/api/staff/members").array();
    ASSERT_GE(members.size(), 3);
    // The last three members are used, a different one for each write, so that the removal cannot
    // take away a member whose change is being checked. With 14 members these would be the indexes
    // 13, 12 and 11, hence the minimum of three above.
    const QString renamed = members.at(members.size() - 1).toObject().value("id").toString();
    const QString rung = members.at(members.size() - 2).toObject().value("id").toString();
    const QString kicked = members.at(members.size() - 3).toObject().value("id").toString();

    // The member is named by member_id and the new value comes as new_username, but both the
    // record and the list must show it as username.
    call("paolo.reception", "POST", "/api/staff/change-member-username",
         {{"member_id", renamed}, {"new_username", "nuovo.nome"}});
    EXPECT_EQ(call("paolo.reception", "GET", "/api/staff/member/" + renamed)
                  .object()
                  .value("username")
                  .toString(),
              "nuovo.nome");
    EXPECT_EQ(listed(renamed).value("username").toString(), "nuovo.nome");

    call("paolo.reception", "PUT", "/api/staff/member/" + rung + "/phone",
         {{"phone", "+39 333 000 1111"}});
    EXPECT_EQ(call("paolo.reception", "GET", "/api/staff/member/" + rung)
                  .object()
                  .value("phone")
                  .toString(),
              "+39 333 000 1111");

    // Checks both that this member is gone and that the count has dropped by exactly one, so that
    // no other member is removed along with him.
    call("paolo.reception", "POST", "/api/staff/kick-client/" + kicked);
    EXPECT_TRUE(listed(kicked).isEmpty());
    EXPECT_EQ(call("paolo.reception", "GET", "/api/staff/members").array().size(),
              members.size() - 1);

    // The owner's phone change is answered as before.
    EXPECT_EQ(call("laura.titolare", "PUT", "/api/staff/member/m-101/phone",
                   {{"phone", "+39 333 000 2222"}})
                  .object()
                  .value("ok")
                  .toBool(),
              true);
}

namespace {

// The shipped demo, answering as its accounts.
struct ShippedDemo {
    // Opens the demo folder of the source tree. Changes are kept in this object and not in the
    // files, so a test that makes its own starts from the shipped data.
    standin::DemoBackend demo{testpaths::sourceDir() + QStringLiteral("/demo")};

    // An exception from load() leaves the constructor, so a test never goes on with a demo that
    // has not loaded.
    ShippedDemo() { demo.load(); }
    // Sends one request as the named account and expects 200; a failure is reported and the test
    // continues. The username must exist in the demo, as its account is dereferenced at once. An
    // array stays an array and any other reply comes back as an object.
    QJsonValue call(const char* username, const QString& method, const QString& path,
                    const QJsonObject& body = {})
    {
        standin::RecordedRequest request;
        request.method = method;
        request.path = path;
        request.headers.insert("authorization",
                               "Bearer " + demo.accountNamed(username)->accessToken());
        if (!body.isEmpty()) {
            request.headers.insert("content-type", "application/json");
            request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        }
        const standin::Reply reply = demo.answer(request);
        EXPECT_EQ(reply.status, 200)
            << username << " " << method.toStdString() << " " << path.toStdString();
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    QJsonValue read(const char* username, const QString& path)
    {
        return call(username, "GET", path);
    }
};

// The element of a list with that id; empty when none.
QJsonObject shippedItem(const QJsonValue& list, const QString& id)
{
    // Compares ids as text and returns the first match. A value that is not a list has no elements
    // and so gives an empty object, which lets callers use isEmpty() for "not listed".
    for (const QJsonValue& v : list.toArray())
        if (v.toObject().value("id").toString() == id)
            return v.toObject();
    return {};
}

} // namespace

// The name the client saves on her profile is the one every role's lists and records give her.
TEST(DemoStore, TheClientsNewNameIsHersInEveryRolesLists)
{
    ShippedDemo d;
    d.call("giulia.cliente", "PUT", "/api/client/profile", {{"name", "Giulia Rossi Verdi"}});
    const QString name = "Giulia Rossi Verdi";
    EXPECT_EQ(d.read("giulia.cliente", "/api/client/data").toObject().value("name").toString(),
              name);
    // One answer in which the name appears: who reads it, at which path, and how to get the name
    // out of that answer's layout.
    struct Place {
        const char* user;
        QString path;
        std::function<QJsonValue(const QJsonValue&)> pick;
    };
    // Makes a function that finds an item by id and takes its name. An empty key means that the
    // answer itself is the list, as for the members. The captured pointers refer to string
    // literals, so they are still valid when the function is called later.
    const auto inList = [](const char* key, const char* id) {
        return [key, id](const QJsonValue& v) {
            const QJsonValue list = QString(key).isEmpty() ? v : v.toObject().value(key);
            return shippedItem(list, id).value("name");
        };
    };
    // The counterpart for a single record: the key is read inside the named object, or at the top
    // level when the object's name is empty.
    const auto field = [](const char* object, const char* key) {
        return [object, key](const QJsonValue& v) {
            const QJsonObject o =
                QString(object).isEmpty() ? v.toObject() : v.toObject().value(object).toObject();
            return o.value(key);
        };
    };
    // The same person has two ids, c-101 where she is a client and m-101 where she is a member of
    // the gym. A change made on her profile has to reach both, and the full details are read under
    // each id.
    const QList<Place> places = {
        {"marco.trainer", "/api/trainer/data", inList("clients", "c-101")},
        {"sara.nutrizionista", "/api/nutritionist/data", inList("clients", "c-101")},
        {"sara.nutrizionista", "/api/nutritionist/client/c-101", field("", "name")},
        {"paolo.reception", "/api/staff/members", inList("", "m-101")},
        {"paolo.reception", "/api/staff/member/m-101", field("", "name")},
        {"laura.titolare", "/api/staff/members/tesseramento", inList("members", "m-101")},
        {"laura.titolare", "/api/clients/m-101/full-details", field("identity", "display_name")},
        {"laura.titolare", "/api/clients/c-101/full-details", field("identity", "display_name")},
        {"paolo.reception", "/api/clients/m-101/full-details", field("identity", "display_name")},
    };
    for (const Place& p : places)
        EXPECT_EQ(p.pick(d.read(p.user, p.path)).toString(), name)
            << p.user << " GET " << p.path.toStdString();
    // Another member is left as he was.
    EXPECT_EQ(shippedItem(d.read("paolo.reception", "/api/staff/members"), "m-102")
                  .value("name")
                  .toString(),
              "Luca Moretti");
}

// The day of the weekly meal plan the nutritionist saves for Giulia is that day of the plan
// Giulia reads; the other days stay, and another client's plan is his own.
TEST(DemoStore, TheNutritionistsMealPlanIsTheClientsDietPlan)
{
    ShippedDemo d;
    // Read before the first write, because day "0" of this plan is what the later comparison is
    // made against.
    const QJsonObject before = d.read("giulia.cliente", "/api/client/weekly-meal-plan")
                                   .toObject()
                                   .value("plan")
                                   .toObject();
    // Needed for the checks below to mean something: if day 0 were empty from the start, neither
    // its staying nor its later emptying could be seen.
    ASSERT_FALSE(before.value("0").toArray().isEmpty());
    const QJsonArray meals{QJsonObject{{"meal_type", "pranzo"},
                                       {"meal_name", "🍚 Riso basmati (80 g)"},
                                       {"description", QJsonValue::Null},
                                       {"calories", 280},
                                       {"protein", 6},
                                       {"carbs", 62},
                                       {"fat", 1},
                                       {"alternative_index", 0}}};
    // The number 2 in day_of_week selects the key "2" of the plan. The meals are compared as a
    // whole afterwards, so the null description and the emoji in the name must come back as they
    // were sent.
    d.call("sara.nutrizionista", "POST", "/api/nutritionist/client/c-101/weekly-meal-plan",
           {{"client_id", "c-101"}, {"day_of_week", 2}, {"meals", meals}});
    const QJsonObject plan = d.read("giulia.cliente", "/api/client/weekly-meal-plan")
                                 .toObject()
                                 .value("plan")
                                 .toObject();
    EXPECT_EQ(plan.value("2").toArray(), meals);
    EXPECT_EQ(plan.value("0"), before.value("0"));
    EXPECT_EQ(d.read("sara.nutrizionista", "/api/nutritionist/client/c-101/weekly-meal-plan")
                  .toObject()
                  .value("plan")
                  .toObject(),
              plan)
        << "the nutritionist reads the plan her client reads";
    // An empty day takes the day's meals away.
    d.call("sara.nutrizionista", "POST", "/api/nutritionist/client/c-101/weekly-meal-plan",
           {{"client_id", "c-101"}, {"day_of_week", 0}, {"meals", QJsonArray()}});
    EXPECT_TRUE(d.read("giulia.cliente", "/api/client/weekly-meal-plan")
                    .toObject()
                    .value("plan")
                    .toObject()
                    .value("0")
                    .toArray()
                    .isEmpty());

    // Writes the same meals to a day that Giulia's test data has not received, day 4 instead of
    // her day 2, so that finding them in her plan could only mean that the two clients' plans were
    // mixed.
    d.call("sara.nutrizionista", "POST", "/api/nutritionist/client/c-102/weekly-meal-plan",
           {{"client_id", "c-102"}, {"day_of_week", 4}, {"meals", meals}});
    EXPECT_EQ(d.read("sara.nutrizionista", "/api/nutritionist/client/c-102/weekly-meal-plan")
                  .toObject()
                  .value("plan")
                  .toObject()
                  .value("4")
                  .toArray(),
              meals);
    EXPECT_NE(d.read("giulia.cliente", "/api/client/weekly-meal-plan")
                  .toObject()
                  .value("plan")
                  .toObject()
                  .value("4")
                  .toArray(),
              meals);
}

// A member the desk takes out of the gym is among the former members it can reactivate, and the
// reactivation puts him back in the members' list.
TEST(DemoStore, AMemberTakenOutIsReactivated)
{
    ShippedDemo d;
    // Kept for the last count of the test. The member removed and put back changes it by nothing,
    // and the earlier member by one, hence the members + 1 at the end.
    const qsizetype members = d.read("paolo.reception", "/api/staff/members").toArray().size();
    d.call("paolo.reception", "POST", "/api/staff/kick-client/m-104");
    EXPECT_TRUE(shippedItem(d.read("paolo.reception", "/api/staff/members"), "m-104").isEmpty());
    // The former members are a separate list. The username is checked because the item has to
    // arrive there with its own fields, not just its id.
    const QJsonObject former =
        shippedItem(d.read("paolo.reception", "/api/staff/search-former-members"), "m-104");
    EXPECT_EQ(former.value("username").toString(), "paolo.greco");

    const QJsonObject answer =
        d.call("paolo.reception", "POST", "/api/staff/reactivate-member", {{"member_id", "m-104"}})
            .toObject();
    EXPECT_FALSE(answer.value("message").toString().isEmpty());
    // The name must survive the way out and back, and the entry among the former members must go,
    // so that he is in one list only.
    const QJsonObject back = shippedItem(d.read("paolo.reception", "/api/staff/members"), "m-104");
    EXPECT_EQ(back.value("name").toString(), "Paolo Greco");
    EXPECT_TRUE(shippedItem(d.read("paolo.reception", "/api/staff/search-former-members"), "m-104")
                    .isEmpty());

    // A member who left before the run comes back with his name.
    const QJsonObject earlier =
        d.read("paolo.reception", "/api/staff/search-former-members").toArray().first().toObject();
    // The id comes from the first entry of the former list, read after m-104 has left it again.
    // This member was not removed in this run, so nothing stored by an earlier write can help to
    // restore him.
    d.call("paolo.reception", "POST", "/api/staff/reactivate-member",
           {{"member_id", earlier.value("id")}});
    const QJsonArray list = d.read("paolo.reception", "/api/staff/members").toArray();
    EXPECT_EQ(list.size(), members + 1);
    EXPECT_FALSE(
        shippedItem(list, earlier.value("id").toString()).value("name").toString().isEmpty());
}

// The owner's changes are kept: a member's phone she edits is the one the desk and her CRM show,
// and the gym's name and address she saves are her settings' (the password that confirms a new
// name is not).
TEST(DemoStore, TheOwnersChangesAreKept)
{
    ShippedDemo d;
    const QString phone = "+39 333 999 0105";
    d.call("laura.titolare", "PUT", "/api/staff/member/m-105/phone", {{"phone", phone}});
    EXPECT_EQ(d.read("paolo.reception", "/api/staff/member/m-105").toObject().value("phone"),
              phone);
    // The bundle lists the same member twice, among those needing attention and in the expiring
    // bucket. Both entries are separate objects and each must take the new phone.
    const QJsonObject crm = d.read("laura.titolare", "/api/owner/crm/bundle").toObject();
    EXPECT_EQ(shippedItem(crm.value("subscription_attention"), "m-105").value("phone"), phone);
    EXPECT_EQ(shippedItem(crm.value("subscription_buckets").toObject().value("expiring"), "m-105")
                  .value("phone"),
              phone);
    EXPECT_EQ(d.read("laura.titolare", "/api/clients/m-105/full-details")
                  .toObject()
                  .value("identity")
                  .toObject()
                  .value("phone"),
              phone);
    // The desk's buckets are a different answer from the owner's bundle and sit one level deeper,
    // under "buckets", so they need a check of their own.
    EXPECT_EQ(shippedItem(d.read("paolo.reception", "/api/staff/subscription-buckets")
                              .toObject()
                              .value("buckets")
                              .toObject()
                              .value("expiring"),
                          "m-105")
                  .value("phone"),
              phone);
    // The desk's own change of a phone shows in its lists too.
    d.call("paolo.reception", "PUT", "/api/staff/member/m-106/phone", {{"phone", "+39 333 0106"}});
    EXPECT_EQ(shippedItem(d.read("paolo.reception", "/api/staff/subscription-buckets")
                              .toObject()
                              .value("buckets")
                              .toObject()
                              .value("expiring"),
                          "m-106")
                  .value("phone"),
              "+39 333 0106");

    // The text has a street, a comma, a postcode, a city and a province in brackets. The gym's
    // page shows only parts of it: "Via Tortona 29" as the address and "Milano" as the city.
    const QString address = "Via Tortona 29, 20144 Milano (MI)";
    // Two separate saves, the address first and then the name. The second body has no address, so
    // the settings show both only if each save is merged into the last.
    d.call("laura.titolare", "POST", "/api/owner/gym-settings", {{"gym_address", address}});
    d.call("laura.titolare", "POST", "/api/owner/gym-settings",
           {{"gym_name", "Palestra Demo Tortona"}, {"password", "demo1234"}});
    const QJsonObject settings = d.read("laura.titolare", "/api/owner/settings-bundle")
                                     .toObject()
                                     .value("settings")
                                     .toObject();
    EXPECT_EQ(settings.value("gym_address").toString(), address);
    EXPECT_EQ(settings.value("gym_name").toString(), "Palestra Demo Tortona");
    EXPECT_FALSE(settings.contains("password"));
    EXPECT_EQ(settings.value("vat_number").toString(), "01234567890") << "the rest stays";
    // The new name also has to reach answers of other paths and roles. The password is checked in
    // the settings answers because it was sent in the same body as the name.
    EXPECT_EQ(d.read("laura.titolare", "/api/owner/dashboard-bundle").toObject().value("gym_name"),
              "Palestra Demo Tortona");
    EXPECT_EQ(d.read("paolo.reception", "/api/owner/gym-settings").toObject().value("gym_name"),
              "Palestra Demo Tortona");
    EXPECT_FALSE(
        d.read("laura.titolare", "/api/owner/gym-settings").toObject().contains("password"));
    // The gym's page in every role's community, and every role's card of the gym.
    const QString gymPage = "/api/gyms/d21252e6-595d-4a30-a91c-bfb48d66800d/profile";
    for (const char* user :
         {"giulia.cliente", "marco.trainer", "laura.titolare", "sara.nutrizionista"}) {
        SCOPED_TRACE(user);
        const QJsonObject page = d.read(user, gymPage).toObject();
        EXPECT_EQ(page.value("name").toString(), "Palestra Demo Tortona");
        EXPECT_EQ(page.value("address").toString(), "Via Tortona 29");
        EXPECT_EQ(page.value("city").toString(), "Milano");
        EXPECT_EQ(page.value("member_count").toInt(), 14) << "the rest stays";
    }
    // The gym's name is called gym_name in the staff's answers and name in the client's, so the
    // copies differ in their field as well as in their path.
    for (const char* user : {"laura.titolare", "paolo.reception"})
        EXPECT_EQ(d.read(user, "/api/staff/gym-info").toObject().value("gym_name"),
                  "Palestra Demo Tortona")
            << user;
    EXPECT_EQ(d.read("giulia.cliente", "/api/client/gym-info").toObject().value("name"),
              "Palestra Demo Tortona");
    EXPECT_EQ(d.read("giulia.cliente", "/api/client/data")
                  .toObject()
                  .value("gym")
                  .toObject()
                  .value("name"),
              "Palestra Demo Tortona");
    // An address without a comma is its street, and its city is the whole text.
    d.call("laura.titolare", "POST", "/api/owner/gym-settings",
           {{"gym_address", "Corso Sempione 5 Milano"}});
    EXPECT_EQ(d.read("giulia.cliente", gymPage).toObject().value("address"),
              "Corso Sempione 5 Milano");
}

// The diet and the weight Sara records for Giulia are her own figures (her profile and her
// day's macros); the same writes for another client leave Giulia's as they are.
TEST(DemoStore, TheNutritionistsTargetsForGiuliaAreHersAndOnlyHers)
{
    ShippedDemo d;
    // Reads her data again at each call, so the result before the writes and the one after are
    // separate values that can be compared.
    const auto giulia = [&] { return d.read("giulia.cliente", "/api/client/data").toObject(); };
    const QJsonObject before = giulia();
    d.call("sara.nutrizionista", "POST", "/api/nutritionist/assign_diet",
           {{"client_id", "c-102"},
            {"calories", 2400},
            {"protein", 160},
            {"carbs", 280},
            {"fat", 70}});
    d.call("sara.nutrizionista", "POST", "/api/nutritionist/client/body-composition",
           {{"client_id", "c-102"}, {"weight", 83.0}});
    // The whole answer is compared, not just the targets, so any field changed by a write for
    // c-102 would show. This comes before the writes for c-101, while her data should still be as
    // shipped.
    EXPECT_EQ(giulia(), before);

    d.call("sara.nutrizionista", "POST", "/api/nutritionist/assign_diet",
           {{"client_id", "c-101"},
            {"calories", 1700},
            {"protein", 110},
            {"carbs", 190},
            {"fat", 55}});
    d.call("sara.nutrizionista", "POST", "/api/nutritionist/client/body-composition",
           {{"client_id", "c-101"}, {"weight", 61.8}});
    const QJsonObject after = giulia();
    // The diet is sent as calories, protein, carbs and fat, and her profile holds each under a
    // name ending in _target. A missing key would read as 0 and fail the comparison.
    EXPECT_EQ(after["profile"]["calories_target"].toInt(), 1700);
    EXPECT_EQ(after["profile"]["protein_target"].toInt(), 110);
    EXPECT_EQ(after["profile"]["carbs_target"].toInt(), 190);
    EXPECT_EQ(after["profile"]["fat_target"].toInt(), 55);
    EXPECT_DOUBLE_EQ(after["profile"]["weight"].toDouble(), 61.8);
    // Each target is held a second time in the day's macros, beside the amount eaten so far. For
    // calories the target must become 1700 while current keeps its value from before, so the write
    // may not replace the whole macro object.
    for (const auto& [macro, target] : {std::pair{"calories", 1700}, std::pair{"protein", 110},
                                        std::pair{"carbs", 190}, std::pair{"fat", 55}}) {
        EXPECT_EQ(after["progress"]["macros"][macro]["target"].toInt(), target) << macro;
        EXPECT_EQ(after["progress"]["macros"][macro]["current"],
                  before["progress"]["macros"][macro]["current"])
            << macro << ": what she ate stays";
    }
    EXPECT_EQ(after["profile"]["height_cm"], before["profile"]["height_cm"]) << "the rest stays";
}
