/*
 * Checks the parts of the owner CRM that need no backend: reading the bundle JSON into one value,
 * searching rows, choosing the texts of a row, and laying out the ring chart. The inputs are JSON
 * literals or plain counts, and the results are compared with exact Italian texts, counts and
 * angles. The tests share nothing but the crmJson helper, so they can run in any order.
 */
#include "core/theme/crm_palette.h"
#include "workspaces/owner/crm/owner_crm_data.h"
#include "workspaces/owner/crm/owner_crm_pipeline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Text that is not a JSON object comes back as an empty object, not as an error, so a typo in a
// literal shows up as missing values in the checks.
QJsonObject crmJson(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(OwnerCrmData, TheBundleIsReadIntoOneValueWithMissingPartsAsZeroAndEmpty)
{
    // A parsed bundle without analytics says "0%", while a default-constructed one says "--%", so
    // the two states stay distinct.
    const std::optional<OwnerCrmBundle> bare = parseOwnerCrmBundle(crmJson(R"({"at_risk": []})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->total(), 0);
    EXPECT_EQ(bare->engagement, "0%");
    // The fallback of -1 proves that the parser itself puts the key in with 0; a plain value()
    // would give 0 for an absent key too.
    EXPECT_EQ(bare->bucketCounts.value("expired", -1), 0);
    EXPECT_EQ(OwnerCrmBundle().engagement, "--%");

    // Odd values are mixed in on purpose: 3.9 is cut to 3, 66.5 is rounded to "67%", the bare 7 in
    // at_risk is dropped, and the "active" list given as a string leaves no entry.
    const std::optional<OwnerCrmBundle> full = parseOwnerCrmBundle(crmJson(R"({
        "pipeline": {"new": 3.9, "active": 5, "at_risk": 2, "churning": 1},
        "analytics": {"engagement_rate": 66.5},
        "at_risk": [{"name": "Rossi"}, 7],
        "pipeline_clients": {"new": [{"name": "A"}], "active": "x"},
        "subscription_pipeline": {"annual": 4, "expired": 2},
        "subscription_attention": [{"name": "B", "bucket": "expiring"}],
        "subscription_buckets": {"expired": [{"name": "C"}]}})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->newCount, 3);
    EXPECT_EQ(full->stageCount("churning"), 1);
    EXPECT_EQ(full->engagement, "67%");
    EXPECT_EQ(full->atRisk.size(), 1);
    EXPECT_TRUE(full->stageLists.contains("new"));
    EXPECT_FALSE(full->stageLists.contains("active"));
    EXPECT_EQ(full->bucketCounts.value("annual"), 4);
    EXPECT_EQ(full->bucketCounts.value("semester"), 0);
    // The row for "C" carries no bucket in the JSON; the parser fills it in from the key of the
    // list that holds it.
    EXPECT_EQ(full->bucketLists.value("expired").first().value("bucket").toString(), "expired");

    // A whole section of the wrong type refuses the bundle, unlike a wrong element inside a list,
    // which is only left out.
    for (const char* wrong : {R"({"pipeline": [1, 2]})", R"({"pipeline": 3})", R"({"analytics": "x"})"}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(parseOwnerCrmBundle(crmJson(wrong)));
    }
}

TEST(OwnerCrmData, TheSearchTrimsAndIgnoresCaseOnTextKeysOnly)
{
    const QList<QJsonObject> rows = {crmJson(R"({"name": "Rossi", "email": "r@x.it"})"),
                                     crmJson(R"({"name": "Bianchi", "plan_name": "Rossini"})"),
                                     crmJson(R"({"name": 12, "email": null})")};
    const QStringList keys = {"name", "email", "plan_name"};
    // "ROSS" finds "Rossi" by name and "Rossini" by plan_name, so narrowing the keys to name
    // leaves one row.
    EXPECT_EQ(applyCrmSearch(rows, " ROSS ", keys).size(), 2);
    EXPECT_EQ(applyCrmSearch(rows, " ROSS ", {"name"}).size(), 1);
    EXPECT_EQ(applyCrmSearch(rows, "   ", keys).size(), 3);
    EXPECT_TRUE(applyCrmSearch(rows, "12", keys).isEmpty());

    // The folded index finds the same rows, and never across two keys.
    CrmSearchIndex index;
    index.reset(rows, keys);
    for (const char* q : {" ROSS ", "   ", "12", "r@x", "bianchi", "zzz", "rossi r@"}) {
        SCOPED_TRACE(q);
        EXPECT_EQ(index.filter(q), applyCrmSearch(rows, q, keys));
    }
    // Checked on its own because the comparison in the loop would also pass if both searches
    // matched across name and email.
    EXPECT_TRUE(index.filter("rossi r@").isEmpty());
}

TEST(OwnerCrmData, RowTextsFollowTheirStatusOrBucket)
{
    struct Case {
        const char* row;
        const char* line;
        const char* pill;
    };
    // days_remaining picks the wording: 0 is today, -3 becomes "scaduto da 3g", 1 is singular and
    // 40 plural. For an expired row the pill depends on plan_name: with one it reads "Scaduto",
    // without one "Senza abbonamento".
    const Case memberships[] = {
        {R"({"bucket": "expiring", "plan_name": "Mensile", "days_remaining": 0})", "Mensile · scade oggi", "In Scadenza"},
        {R"({"bucket": "expiring", "plan_name": "Mensile", "days_remaining": -3})", "Mensile · scaduto da 3g", "In Scadenza"},
        {R"({"bucket": "expiring", "plan_name": "Mensile", "days_remaining": 1})", "Mensile · 1 giorno rimasto", "In Scadenza"},
        {R"({"bucket": "annual", "plan_name": "Annuale", "days_remaining": 40})", "Annuale · 40 giorni rimasti", "Annuale"},
        {R"({"bucket": "annual", "current_period_end": "2027-01-01"})", "Nessun piano", "Annuale"},
        {R"({"bucket": "expired"})", "Nessun abbonamento attivo", "Senza abbonamento"},
        {R"({"bucket": "expired", "plan_name": "Mensile", "days_since_cancellation": 12})", "Mensile · scaduto da 12g", "Scaduto"},
        {R"({"bucket": "other", "plan_name": "X"})", "X", ""},
    };
    for (const Case& c : memberships) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(crmMembershipSecondLine(crmJson(c.row)), QString::fromUtf8(c.line));
        EXPECT_EQ(crmMembershipPill(crmJson(c.row)), QString::fromUtf8(c.pill));
    }
    // The unknown status "ghost" takes the same line form as at_risk, with missing days read as 0,
    // and gets the general pill "Cliente".
    const Case clients[] = {
        {R"({"pipeline_status": "new", "trainer_name": "Marco"})", "Marco", "Nuovi"},
        {R"({"pipeline_status": "active"})", "Nessun trainer", "Attivi"},
        {R"({"pipeline_status": "at_risk", "days_inactive": 9, "trainer_name": "Marco"})", "9g inattivo · Marco", "A Rischio"},
        {R"({"pipeline_status": "ghost"})", "0g inattivo · Nessun trainer", "Cliente"},
    };
    for (const Case& c : clients) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(crmClientSecondLine(crmJson(c.row)), QString::fromUtf8(c.line));
        EXPECT_EQ(crmClientPill(crmJson(c.row)), QString::fromUtf8(c.pill));
    }
    // An expired member is reached by WhatsApp only when the phone is not empty; an expiring one
    // gets the chat even without a phone.
    EXPECT_EQ(crmMembershipContact(crmJson(R"({"bucket": "expired", "phone": ""})")), CrmContact::none);
    EXPECT_EQ(crmMembershipContact(crmJson(R"({"bucket": "expired", "phone": "+39 333"})")), CrmContact::whatsapp);
    EXPECT_EQ(crmMembershipContact(crmJson(R"({"bucket": "expiring"})")), CrmContact::chat);
    EXPECT_EQ(crmWhatsappMessage(crmJson(R"({"name": "Anna"})")), "Ciao Anna! Ci manchi in palestra. Torna a trovarci!");
}

TEST(OwnerCrmData, TheRingDrawsOneArcPerStageWithMembersOrOneFaintRing)
{
    CrmRingChart ring;
    // Pairs each count with the stage at the same index, so a list may not be longer than
    // crmStages().
    const auto set = [&ring](QList<int> counts) {
        QList<CrmRingChart::Segment> segments;
        for (int i = 0; i < counts.size(); ++i)
            segments.append({crmStages().at(i).colour, crmStages().at(i).label, counts.at(i)});
        ring.setSegments(segments);
    };
    set({0, 0, 0, 0});
    ASSERT_EQ(ring.arcs().size(), 1);
    EXPECT_EQ(ring.arcs().first().colour, CrmPalette::border);
    EXPECT_EQ(ring.arcs().first().spanDeg, -360);
    EXPECT_EQ(ring.centreText(), "0");
    EXPECT_EQ(ring.unitText(), "membri");
    // With a total of zero there is no share to compute, hence dashes and not "0%".
    EXPECT_EQ(ring.legendShares(), QStringList({"—", "—", "—", "—"}));

    set({1, 0, 0, 0});
    ASSERT_EQ(ring.arcs().size(), 1);
    EXPECT_EQ(ring.arcs().first().colour, CrmPalette::stageNew);
    // A lone stage fills the circle with no gap taken off. In Qt's angles 90 is the top and a
    // negative span runs clockwise.
    EXPECT_EQ(ring.arcs().first().spanDeg, -360);
    EXPECT_EQ(ring.arcs().first().startDeg, 90);
    EXPECT_EQ(ring.centreText(), "1");
    EXPECT_EQ(ring.unitText(), "membro");
    EXPECT_EQ(ring.legendShares(), QStringList({"100%", "0%", "0%", "0%"}));

    set({1, 1, 1, 0});
    EXPECT_EQ(ring.arcs().size(), 3);
    EXPECT_EQ(ring.legendShares(), QStringList({"33%", "33%", "33%", "0%"}));
    // Three equal stages get 120 degrees each, drawn as 118 with a gap of 2, so the second arc
    // starts at 90 - 118 - 2 = -30. The legend rounds each share alone, which is why it adds up to
    // 99%.
    EXPECT_NEAR(ring.arcs().at(1).startDeg, 90 - 118 - 2, 1e-9);
}
