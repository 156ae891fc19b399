/*
 * Checks how an owner's dashboard bundle turns from JSON into typed values, and how the state
 * object keeps those values between loads. The parser tests feed JSON text through a small helper
 * and look at the fields, the fallbacks and the error thrown for a wrong kind. The state tests
 * then drive commitBundle, markFailed and markLoading in turn, because loading, failure and data
 * flags depend on what came before. The shared full bundle is the known good starting point for
 * both halves.
 */
#include "workspaces/owner/dashboard/owner_dashboard_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Malformed text does not raise an error here: fromJson gives a null document, whose object() is
// empty. A typo in a literal therefore behaves like "{}", so keep the texts valid or a test may
// check the defaults by accident.
QJsonObject dashboardDataJson(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QJsonObject dashboardDataFullBundle()
{
    // The odd values are deliberate inputs: fractions where counts are read, a step without a key,
    // a plan without a subscription count and a false flag whose fallback is true. Changing one
    // means changing the matching expectation below.
    return dashboardDataJson(R"({
        "owner_data": {"monthly_revenue": 980, "subscription_revenue": 700.5,
                       "subscription_revenue_stripe": 400.25, "subscription_revenue_cash_estimated": 300.25,
                       "revenue_source": "fallback", "appointment_revenue_online": 50,
                       "appointment_revenue_cash": 20.5, "nutrition_appointment_revenue_online": 30,
                       "nutrition_appointment_revenue_cash": 10, "appointment_count": 7.9,
                       "nutrition_appointment_count": -2.7, "active_members": 42, "staff_active": 3,
                       "active_subscriptions": 999,
                       "revenue_by_plan": [{"name": "Mensile", "revenue": 500, "count": 10}]},
        "settings": {"gym_name": "Palestra Aurora", "tax_regime_meta": {"default_iva_rate": 22.6},
                     "prices_include_iva": false},
        "onboarding": {"steps": [{"key": "gym", "done": true}, {"label": "senza chiave", "done": true},
                                 {"key": "plans", "done": false}], "completed": 2, "total": 3},
        "revenue_history": [{"month": "2026-11", "total": 900}],
        "plans": [{"id": "p1", "active_subscriptions": 3}, {"id": "p2", "active_subscriptions": 2.8},
                  {"id": "p3"}],
        "offers": [{"id": "o1"}], "templates": [{}, {}], "message_log": [{}], "activity_feed": [{}],
        "trainers": [{"id": "t1"}], "pending_trainers": [{"id": "t2"}, {"id": "t3"}],
        "commissions": [{"amount": 12}]
    })");
}

} // namespace

TEST(OwnerDashboardData, AFullBundleGivesEveryValueAndTheSumOfThePlans)
{
    const OwnerDashboardData d = parseOwnerDashboardBundle(dashboardDataFullBundle());
    EXPECT_DOUBLE_EQ(d.monthlyRevenue, 980.0);
    EXPECT_DOUBLE_EQ(d.subscriptionRevenue, 700.5);
    EXPECT_DOUBLE_EQ(d.subscriptionRevenueStripe, 400.25);
    EXPECT_DOUBLE_EQ(d.subscriptionRevenueCashEstimated, 300.25);
    EXPECT_EQ(d.revenueSource, "fallback");
    EXPECT_DOUBLE_EQ(d.appointmentRevenueCash, 20.5);
    EXPECT_DOUBLE_EQ(d.nutritionAppointmentRevenueOnline, 30.0);
    // Counts are cut toward zero, on either side.
    EXPECT_EQ(d.appointmentCount, 7);
    EXPECT_EQ(d.nutritionAppointmentCount, -2);
    EXPECT_EQ(d.activeMembers, 42);
    EXPECT_EQ(d.staffActive, 3);
    ASSERT_EQ(d.revenueByPlan.size(), 1);
    EXPECT_EQ(d.revenueByPlan[0].value("name").toString(), "Mensile");
    // 3 + 2 + missing, never owner_data's own figure.
    EXPECT_EQ(d.activeSubscriptions, 5);
    EXPECT_EQ(d.gymName, "Palestra Aurora");
    // The rate 22.6 is cut to 22, where rounding would give 23.
    EXPECT_EQ(d.defaultIvaRate, 22);
    EXPECT_FALSE(d.pricesIncludeIva);
    EXPECT_EQ(d.revenueHistory.size(), 1);
    EXPECT_EQ(d.templates.size(), 2);
    EXPECT_EQ(d.pendingTrainers.size(), 2);
    EXPECT_EQ(d.commissions.size(), 1);
    EXPECT_EQ(d.stepsCompleted, 2);
    EXPECT_EQ(d.stepsTotal, 3);
    // A step without a key keeps its place as an empty id, so the list stays as long as the steps;
    // its label is not used instead.
    EXPECT_EQ(d.stepIds(), (QStringList{"gym", "", "plans"}));
    EXPECT_EQ(d.doneStepIds(), (QStringList{"gym", ""}));
}

// An explicit null for one of these objects must read the same as a missing key.
TEST(OwnerDashboardData, MissingOrNullObjectsGiveTheCreationValues)
{
    for (const char* text : {"{}", R"({"owner_data": null, "settings": null, "onboarding": null})"}) {
        SCOPED_TRACE(text);
        const OwnerDashboardData d = parseOwnerDashboardBundle(dashboardDataJson(text));
        EXPECT_DOUBLE_EQ(d.monthlyRevenue, 0.0);
        EXPECT_DOUBLE_EQ(d.subscriptionRevenue, 0.0);
        EXPECT_EQ(d.revenueSource, "local");
        EXPECT_EQ(d.activeMembers, 0);
        EXPECT_EQ(d.activeSubscriptions, 0);
        EXPECT_EQ(d.gymName, "La Mia Palestra");
        // A missing rate stays empty instead of becoming 0, so it can be told apart from a rate
        // that is really zero.
        EXPECT_FALSE(d.defaultIvaRate.has_value());
        EXPECT_TRUE(d.pricesIncludeIva);
        EXPECT_TRUE(d.plans.isEmpty());
        EXPECT_TRUE(d.steps.isEmpty());
        EXPECT_EQ(d.stepsTotal, 0);
        EXPECT_TRUE(d.stepIds().isEmpty());
        EXPECT_TRUE(d.doneStepIds().isEmpty());
    }
}

// Nothing is converted: "980" is not read as a number, nor true as 1. A null inside a list also
// fails, although a null in place of owner_data, settings or onboarding is accepted.
TEST(OwnerDashboardData, AValueOfTheWrongKindFailsTheWholeParse)
{
    const char* cases[] = {
        R"({"plans": [{"id": "p1"}, 4]})",
        R"({"owner_data": {"monthly_revenue": "980"}})",
        R"({"owner_data": {"active_members": true}})",
        R"({"owner_data": {"revenue_by_plan": {"name": "x"}}})",
        R"({"settings": {"gym_name": 12}})",
        R"({"settings": {"prices_include_iva": "no"}})",
        R"({"settings": {"tax_regime_meta": 22}})",
        R"({"owner_data": []})",
        R"({"onboarding": {"steps": ["gym"]}})",
        R"({"commissions": [null]})",
        R"({"plans": [{"active_subscriptions": "3"}]})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseOwnerDashboardBundle(dashboardDataJson(text)), OwnerDashboardParseError);
    }
}

// commitBundle reports a bad bundle by returning false, where the parser throws. It has to finish
// parsing before it replaces the held data, or a late error would leave a mix of old and new
// values.
TEST(OwnerDashboardState, ABadBundleLeavesTheLastGoodValuesWhole)
{
    OwnerDashboardState state;
    EXPECT_TRUE(state.isLoading());
    ASSERT_TRUE(state.commitBundle(dashboardDataFullBundle()));
    EXPECT_FALSE(state.isLoading());

    // Good values come before the bad item: none of them may be taken.
    QJsonObject bad = dashboardDataFullBundle();
    bad["owner_data"] = QJsonObject{{"monthly_revenue", 1}, {"active_members", 1}};
    bad["settings"] = QJsonObject{{"gym_name", "Altra"}};
    // The first item is valid and the second is a number, so the error comes only after other
    // lists and objects could have been read.
    bad["commissions"] = QJsonArray{QJsonObject{}, 7};
    EXPECT_FALSE(state.commitBundle(bad));
    EXPECT_DOUBLE_EQ(state.data().monthlyRevenue, 980.0);
    EXPECT_EQ(state.data().activeMembers, 42);
    EXPECT_EQ(state.data().gymName, "Palestra Aurora");
    EXPECT_EQ(state.data().commissions.size(), 1);
    EXPECT_TRUE(state.hasData());
    EXPECT_FALSE(state.firstLoadFailed());
    // Only accepted bundles are counted: one good and one rejected leave 1.
    EXPECT_EQ(state.commits(), 1);

    // A failed read keeps them too.
    state.markFailed();
    EXPECT_EQ(state.data().gymName, "Palestra Aurora");
    EXPECT_FALSE(state.firstLoadFailed());

    // A new good bundle replaces everything, nothing merged.
    ASSERT_TRUE(state.commitBundle(dashboardDataJson(R"({"owner_data": {"monthly_revenue": 5}})")));
    EXPECT_DOUBLE_EQ(state.data().monthlyRevenue, 5.0);
    // The earlier 42 must not survive a bundle that doesn't mention members.
    EXPECT_EQ(state.data().activeMembers, 0);
    EXPECT_EQ(state.data().gymName, "La Mia Palestra");
    EXPECT_TRUE(state.data().plans.isEmpty());
}

TEST(OwnerDashboardState, AFailedFirstLoadIsAFailureNotTheDefaults)
{
    {
        OwnerDashboardState state;
        state.markFailed();
        EXPECT_FALSE(state.isLoading());
        EXPECT_TRUE(state.firstLoadFailed());
        EXPECT_FALSE(state.hasData());
    }
    {
        OwnerDashboardState state;
        // A first bundle that cannot be parsed ends the loading and counts as a failed load, just
        // as markFailed does.
        EXPECT_FALSE(state.commitBundle(dashboardDataJson(R"({"plans": [1]})")));
        EXPECT_FALSE(state.isLoading());
        EXPECT_TRUE(state.firstLoadFailed());
        // The retry loads, then succeeds.
        state.markLoading();
        EXPECT_TRUE(state.isLoading());
        // An empty object is a valid bundle: it fills in the defaults and still counts as data,
        // which clears the failure.
        ASSERT_TRUE(state.commitBundle(dashboardDataJson("{}")));
        EXPECT_FALSE(state.firstLoadFailed());
        EXPECT_TRUE(state.hasData());
    }
}
