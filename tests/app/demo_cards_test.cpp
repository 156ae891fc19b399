/*
 * Compares what different accounts read about members' cards, so that the register, the records,
 * the card list and the registry tell one story. Each test makes its own DemoReader, reads several
 * paths as the desk or the owner, and matches the answers by member id, card number or body code.
 * The two tests that issue cards also write through ask(): they read the state before, send the
 * request, then read again, and that order is what gives their differences a meaning.
 */
#include "support/demo_reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using demoread::DemoReader;

namespace {

const QString kCardsLaura = QStringLiteral("laura.titolare");
const QString kCardsPaolo = QStringLiteral("paolo.reception");

// Sorting makes two lists comparable whatever order their answers use. Duplicates stay in, so a
// member listed twice on one side makes the lists differ, and an element without an id counts as
// an empty string.
QStringList cardsIdsOf(const QJsonArray& list)
{
    QStringList ids;
    for (const QJsonValue& v : list)
        ids << v.toObject().value("id").toString();
    ids.sort();
    return ids;
}

} // namespace

// The owner's card register is the gym the desk lists: every member once, as many as the
// dashboard counts, each with the plan the desk's record of him names.
TEST(DemoData, TheCardRegisterListsEveryMemberTheDeskLists)
{
    DemoReader d;
    const QJsonArray desk = d.read(kCardsPaolo, "/api/staff/members").toArray();
    const QJsonArray cards =
        demoread::pick(d.read(kCardsLaura, "/api/staff/members/tesseramento"), "members").toArray();
    // toArray() turns an answer of another shape into an empty array, and two empty lists would
    // compare equal. The floor of ten stops the test before the equality and the loop below could
    // pass on nothing.
    ASSERT_GE(desk.size(), 10);
    EXPECT_EQ(cardsIdsOf(cards), cardsIdsOf(desk));
    EXPECT_EQ(demoread::text(demoread::pick(d.read(kCardsLaura, "/api/owner/dashboard-bundle"),
                                            "stats.total_members")),
              QString::number(cards.size()));
    for (const QJsonValue& v : cards) {
        const QJsonObject member = v.toObject();
        const QString id = member.value("id").toString();
        SCOPED_TRACE(id.toStdString());
        const QJsonValue record = d.read(kCardsPaolo, "/api/staff/member/" + id);
        EXPECT_EQ(demoread::text(member.value("plan_name")),
                  demoread::text(demoread::pick(record, "subscription.plan")));
        // As many cards as his record holds.
        EXPECT_EQ(
            member.value("tessera_count").toInt(),
            demoread::pick(d.read(kCardsLaura, "/api/clients/" + id + "/full-details"), "tessere")
                .toArray()
                .size());
    }
}

// Every card names a body of the registry the card sheet offers, by its code and with its name,
// and the seasons are the registry's: the register's, the records' and the cards' list.
TEST(DemoData, EveryCardNamesABodyOfTheRegistry)
{
    DemoReader d;
    // The whole check runs once for each role, so the registry, the card list and the records are
    // judged as that role reads them. The register is read as the owner in both rounds.
    for (const QString& user : {kCardsPaolo, kCardsLaura}) {
        SCOPED_TRACE(user.toStdString());
        const QJsonValue registry = d.read(user, "/api/staff/eps-registry");
        QMap<QString, QString> nameOf;
        for (const QJsonValue& v : demoread::pick(registry, "registry").toArray())
            nameOf.insert(v.toObject().value("code").toString(),
                          v.toObject().value("name").toString());
        ASSERT_GE(nameOf.size(), 3);
        const QString season = demoread::pick(registry, "current_season").toString();
        // Checks the form only: "2026/2027" matches, "2026/27" does not. Every card below is
        // compared with this season.
        EXPECT_TRUE(season.contains(QRegularExpression(QStringLiteral(R"(^\d{4}/\d{4}$)"))))
            << season.toStdString();
        EXPECT_TRUE(nameOf.contains(demoread::pick(registry, "default_eps_code").toString()));

        // Gathers cards from three shapes of answer: the summary nested in a register row, the
        // plain elements of the card list, and the `tessere` of a record. A row whose `tessera` is
        // not an object is passed over.
        QList<QJsonObject> seen;
        for (const QJsonValue& v :
             demoread::pick(d.read(kCardsLaura, "/api/staff/members/tesseramento"), "members")
                 .toArray())
            if (v.toObject().value("tessera").isObject())
                seen << v.toObject().value("tessera").toObject();
        for (const QJsonValue& v : d.read(user, "/api/staff/tessera").toArray())
            seen << v.toObject();
        for (const char* id : {"m-101", "c-101"})
            for (const QJsonValue& v :
                 demoread::pick(
                     d.read(user, QStringLiteral("/api/clients/%1/full-details").arg(id)),
                     "tessere")
                     .toArray())
                seen << v.toObject();
        // Counts entries, not distinct cards: one card met in the list and in a record counts
        // twice.
        ASSERT_GE(seen.size(), 10);
        for (const QJsonObject& card : std::as_const(seen)) {
            const QString code = card.value("eps_code").toString();
            SCOPED_TRACE(code.toStdString());
            EXPECT_TRUE(nameOf.contains(code));
            // The name is compared only where the answer carries one, while the code and season
            // are required of each entry; a missing one reads as an empty string.
            if (card.contains("eps_name"))
                EXPECT_EQ(card.value("eps_name").toString(), nameOf.value(code));
            EXPECT_EQ(card.value("season").toString(), season);
        }
    }
}

// A card issued or edited from a member's record, by the desk or the owner, is in every role's
// record of him and in the list of cards.
TEST(DemoData, ACardIssuedOrEditedIsInTheMembersRecord)
{
    DemoReader d;
    // Reads the record afresh on each call, so the result is the state at that moment. A card
    // without a text number still takes its place in the list through the default, which keeps the
    // before and after lists comparable.
    const auto tessereOf = [&](const QString& user, const QString& id) {
        QStringList numbers;
        for (const QJsonValue& v :
             demoread::pick(d.read(user, "/api/clients/" + id + "/full-details"), "tessere")
                 .toArray())
            numbers
                << v.toObject().value("tessera_number").toString(QStringLiteral("(segnaposto)"));
        return numbers;
    };
    // Has to be read before the POST: the expectations below are built as this list plus one
    // number.
    const QStringList before = tessereOf(kCardsLaura, "m-104");
    const standin::Reply issued = d.ask(kCardsPaolo, "POST", "/api/staff/tessera",
                                        QJsonObject{{"eps_code", "UISP"},
                                                    {"user_id", "m-104"},
                                                    {"tessera_number", "UISP-77"},
                                                    {"season", "2026/2027"},
                                                    {"status", "Attiva"}});
    ASSERT_EQ(issued.status, 200) << issued.body.toStdString();
    const QString id = QJsonDocument::fromJson(issued.body).object().value("id").toString();
    EXPECT_FALSE(id.isEmpty());
    // Comparing whole lists asks for more than presence: the earlier cards must keep their order
    // and the new one must come last. With no cards before, the expected list is just "UISP-77".
    for (const QString& user : {kCardsPaolo, kCardsLaura})
        EXPECT_EQ(tessereOf(user, "m-104"), before + QStringList{"UISP-77"}) << user.toStdString();
    EXPECT_TRUE(cardsIdsOf(d.read(kCardsLaura, "/api/staff/tessera").toArray()).contains(id));

    const standin::Reply edited =
        d.ask(kCardsLaura, "PATCH", "/api/staff/tessera/" + id,
              QJsonObject{{"eps_code", "UISP"}, {"tessera_number", "UISP-78"}});
    ASSERT_EQ(edited.status, 200) << edited.body.toStdString();
    // The expected list is again `before` plus one, so the edit must replace "UISP-77"; a second
    // card added beside it would fail.
    for (const QString& user : {kCardsPaolo, kCardsLaura})
        EXPECT_EQ(tessereOf(user, "m-104"), before + QStringList{"UISP-78"}) << user.toStdString();
    // A card of the files is edited in place too.
    ASSERT_EQ(
        d.ask(kCardsPaolo, "PATCH", "/api/staff/tessera/t-m-101-2",
              QJsonObject{{"eps_code", "AICS"}, {"tessera_number", "AICS-9"}, {"status", "Attiva"}})
            .status,
        200);
    EXPECT_TRUE(tessereOf(kCardsLaura, "m-101").contains("AICS-9"));
}

// A card issued at the desk is counted in the owner's register: the member's `tessera_count`
// grows by one, and one who had none shows the new card as his summary (out of the missing).
TEST(DemoData, ACardIssuedIsCountedInTheRegister)
{
    DemoReader d;
    const QString register_ = QStringLiteral("/api/staff/members/tesseramento");
    const auto member = [&](const QString& id) {
        return demoread::pick(d.read(kCardsLaura, register_), "members[id=" + id + "]").toObject();
    };
    // A member counts as missing when his `tessera` is absent, null or an empty object, or when it
    // has the status "missing". Each comparison adds 0 or 1 to the count.
    const auto missing = [&] {
        int count = 0;
        for (const QJsonValue& v :
             d.read(kCardsLaura, register_).toObject().value("members").toArray()) {
            const QJsonObject card = v.toObject().value("tessera").toObject();
            count += card.isEmpty() || card.value("status").toString() == QLatin1String("missing");
        }
        return count;
    };
    const QString expiry = QDate::currentDate().addDays(200).toString(Qt::ISODate);
    struct Case {
        const char* id;
        const char* code;
        int missingChange; // the register's members without a card, after less before
    };
    // Both cases run against the same reader, so the second starts from what the first stored.
    // Each round therefore takes its own `before` and `missingBefore`: m-104 goes from no card to
    // one (-1), m-101 already has one (0).
    for (const Case& tc : {Case{"m-104", "UISP", -1}, Case{"m-101", "AICS", 0}}) {
        SCOPED_TRACE(tc.id);
        const QString id = QString::fromLatin1(tc.id);
        const QJsonObject before = member(id);
        const int missingBefore = missing();
        const standin::Reply issued = d.ask(kCardsPaolo, "POST", "/api/staff/tessera",
                                            QJsonObject{{"eps_code", tc.code},
                                                        {"eps_name", tc.code},
                                                        {"user_id", id},
                                                        {"tessera_number", "N-1"},
                                                        {"discipline", "Pilates"},
                                                        {"season", "2026/2027"},
                                                        {"expiry_date", expiry},
                                                        {"insurance_policy", "POL-1"},
                                                        {"insurance_expiry", expiry},
                                                        {"status", "Attiva"}});
        ASSERT_EQ(issued.status, 200) << issued.body.toStdString();
        const QJsonObject after = member(id);
        EXPECT_EQ(after.value("tessera_count").toInt(), before.value("tessera_count").toInt() + 1);
        EXPECT_EQ(missing() - missingBefore, tc.missingChange);
        const QJsonObject summary = after.value("tessera").toObject();
        // A first card becomes the summary, where the "Attiva" it was sent with is expected as
        // "valid". For a member who already had a card the summary must stay exactly as it was,
        // although his count grows.
        if (tc.missingChange < 0) {
            EXPECT_EQ(summary.value("eps_code").toString(), QString::fromLatin1(tc.code));
            EXPECT_EQ(summary.value("status").toString(), QStringLiteral("valid"));
            EXPECT_EQ(summary.value("insurance_status").toString(), QStringLiteral("valid"));
            EXPECT_EQ(summary.value("expiry_date").toString(), expiry);
        } else {
            EXPECT_EQ(summary, before.value("tessera").toObject());
        }
        // As many as his record holds.
        EXPECT_EQ(
            after.value("tessera_count").toInt(),
            demoread::pick(d.read(kCardsLaura, "/api/clients/" + id + "/full-details"), "tessere.#")
                .toInt());
    }
}
