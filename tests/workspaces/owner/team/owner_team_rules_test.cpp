/*
 * Checks the rules behind the owner's team lists: which commission row belongs to a professional,
 * how its figures become text, which badge and label a role gets, how a typed rate is parsed and
 * how an invite becomes a share link. Input is small JSON literals turned into variant maps, so
 * ids and amounts have the types a decoded reply gives them. No widget, container or backend is
 * involved.
 */
#include "workspaces/owner/team/owner_team_model.h"
#include "workspaces/owner/team/owner_team_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Going through JSON keeps a number a number and a text a text, which the id comparison cases
// depend on. A literal that does not parse gives an empty map rather than an error, so a typo
// shows up as missing keys.
QVariantMap teamRulesMap(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object().toVariantMap();
}

} // namespace

TEST(OwnerTeamRules, ACommissionRowIsFoundByTrainerIdOrIdComparedAsText)
{
    // The row order matters: "t1" matches the first row by id and the third by trainer_id, and the
    // expected 1 shows that list order decides, not the kind of key.
    const QList<QVariantMap> rows{
        teamRulesMap(R"({"trainer_id": "x9", "id": "t1", "total_revenue": 1})"),
        teamRulesMap(R"({"trainer_id": 7, "total_revenue": 2})"),
        teamRulesMap(R"({"trainer_id": "t1", "total_revenue": 3})"),
        teamRulesMap(R"({"total_revenue": 4})"),
    };
    // An empty revenue means that no row may be found. The {} case gets 2 because the first row
    // has both keys and the second is the first to lack one.
    struct Case {
        const char* professional;
        std::optional<double> revenue;
    };
    const QList<Case> cases{
        {R"({"id": "t1"})", 1.0},     // by id, the first in list order
        {R"({"id": 7})", 2.0},        // a number against a number
        {R"({"id": "7"})", 2.0},      // a text against a number
        {R"({"id": "zz"})", std::nullopt},
        {R"({})", 2.0},               // no id: "" equals the first row's missing id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.professional);
        const auto row = ownerCommissionFor(teamRulesMap(c.professional), rows);
        ASSERT_EQ(row.has_value(), c.revenue.has_value());
        if (row) {
            EXPECT_EQ(row->value("total_revenue").toDouble(), *c.revenue);
        }
    }
}

TEST(OwnerTeamRules, RowFiguresFallBackAndRoundToWholeEuros)
{
    // 370.5 sits exactly on the half and must go up to 371.
    const QList<QVariantMap> commissions{
        teamRulesMap(R"({"trainer_id": "x", "id": "t1", "total_revenue": 1234.6, "commission_due": 370.5, "sub_count": 5})")};
    const OwnerTeamRow r = ownerTeamRowOf(teamRulesMap(R"({"id": "t1", "username": "marco", "commission_rate": 30})"),
                                          commissions);
    EXPECT_EQ(r.revenueText(), "€1235");
    EXPECT_EQ(r.dueText(), "€371");
    EXPECT_EQ(r.clientsText(), "5"); // sub_count when client_count is missing
    EXPECT_EQ(r.rateText(), "30%");

    // No commission row carries "t2": amounts and clients fall back to zero, but a missing rate
    // gives an empty text, not "0%".
    const OwnerTeamRow none = ownerTeamRowOf(teamRulesMap(R"({"id": "t2"})"), commissions);
    EXPECT_FALSE(none.commission.has_value());
    EXPECT_EQ(none.rateText(), "");
    EXPECT_EQ(none.revenueText(), "€0");
    EXPECT_EQ(none.clientsText(), "0");
    EXPECT_EQ(ownerTeamInitial(none.name), "?");
    EXPECT_EQ(ownerTeamInitial("marco"), "M");
}

TEST(OwnerTeamRules, RoleBadgesAndLabels)
{
    // Each tuple is role, badge, label. The two texts differ for "both" and "staff", so one
    // function cannot stand in for the other.
    const QList<std::tuple<QString, QString, QString>> cases{
        {"nutritionist", "Nutrizionista", "Nutrizionista"},
        {"both", "Trainer+Nutri", "Trainer"},
        {"staff", "Trainer", "Staff"},
        {"trainer", "Trainer", "Trainer"},
        {"", "Trainer", "Trainer"},
    };
    for (const auto& [role, badge, label] : cases) {
        SCOPED_TRACE(role.toStdString());
        EXPECT_EQ(ownerRoleBadge(role).text, badge);
        EXPECT_EQ(ownerRoleLabel(role), label);
    }
    // sub_role wins over role, and with neither the answer is "trainer".
    EXPECT_EQ(ownerBadgeRoleOf(teamRulesMap(R"({"sub_role": "both", "role": "trainer"})")), "both");
    EXPECT_EQ(ownerBadgeRoleOf(teamRulesMap(R"({"role": "nutritionist"})")), "nutritionist");
    EXPECT_EQ(ownerBadgeRoleOf(teamRulesMap(R"({})")), "trainer");
}

TEST(OwnerTeamRules, ARateIsANumberFromZeroToHundredWithAPoint)
{
    // why is a fragment the refusal message must contain. "nan" and "inf" must be refused as not
    // being numbers, not as out of range.
    struct Case {
        const char* text;
        std::optional<double> rate;
        const char* why;
    };
    const QList<Case> cases{
        {"12.5", 12.5, ""},   {" 15 ", 15.0, ""},  {"0", 0.0, ""},       {"100", 100.0, ""},
        {"150", {}, "tra 0 e 100"}, {"-1", {}, "tra 0 e 100"}, {"12,5", {}, "numero"}, {"", {}, "numero"},
        {"abc", {}, "numero"}, {"nan", {}, "numero"}, {"inf", {}, "numero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString why;
        const auto rate = ownerParseCommissionRate(QString::fromUtf8(c.text), &why);
        EXPECT_EQ(rate, c.rate);
        if (!c.rate) {
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.why))) << why.toStdString();
        }
    }
    // A row without commission_due counts as zero: 10.25 + 0 + 2 = 12.25.
    EXPECT_DOUBLE_EQ(ownerCommissionsTotalDue({teamRulesMap(R"({"commission_due": 10.25})"), teamRulesMap(R"({})"),
                                               teamRulesMap(R"({"commission_due": 2})")}),
                     12.25);
}

TEST(OwnerTeamRules, TheShareTextIsEncodedAsAUriComponent)
{
    const QString withName = ownerInviteShareText("Anna", "trainer", "K7Q2");
    EXPECT_EQ(withName, "Ciao Anna! Ti invito ad unirti alla nostra palestra come Trainer su Corvanta. Scarica l'app, "
                        "vai a \"Registrati\" e inserisci questo codice invito: K7Q2");
    EXPECT_TRUE(ownerInviteShareText("", "staff", "C").startsWith("Ciao! Ti invito"));
    EXPECT_TRUE(ownerInviteShareText("", "other", "C").contains("come Staff su"));
    // The marks !~*'()-_. stay as they are; the rest is escaped byte by byte in UTF-8, so è
    // becomes two escapes, %C3%A8.
    EXPECT_EQ(ownerEncodeUriComponent("a b\"c'!~*()-_.è&=/?#"), "a%20b%22c'!~*()-_.%C3%A8%26%3D%2F%3F%23");
    // The escapes must survive the trip through QUrl: a quote or colon decoded on the way would
    // change the encoded link.
    const QUrl url = ownerWhatsAppShareUrl(withName);
    const QByteArray encoded = url.toEncoded();
    EXPECT_TRUE(encoded.startsWith("https://wa.me/?text=Ciao%20Anna!%20Ti%20invito")) << encoded.toStdString();
    EXPECT_TRUE(encoded.contains("%22Registrati%22")) << encoded.toStdString();
    EXPECT_TRUE(encoded.endsWith("invito%3A%20K7Q2")) << encoded.toStdString();
    EXPECT_EQ(url.host(), "wa.me");
}
