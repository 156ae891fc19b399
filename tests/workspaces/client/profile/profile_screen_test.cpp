// The client's own profile: the gear, the statistics' placeholders, the daily targets card.
#include "workspaces/client/profile/profile_screen.h"

#include "client_settings_fixture.h"
#include "features/profiles/profile_posts_section.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/profile/profile_macros.h"

#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using clientsettingstest::ClientRig;
using clientsettingstest::clientData;
using standin::Reply;
using testutil::waitUntil;

// Halves go up (120.5 gives 121) and smaller fractions go down (210.49 gives 210).
TEST(ClientProfileMacros, TargetsRoundToTheNearestWholeNumber)
{
    struct Case {
        std::optional<double> kcal, protein, carbs, fat;
        std::optional<DietMacros> expected;
    };
    // Calories decide whether there is a result at all: missing or zero gives none, even with the
    // other three set. The test is on the value before rounding, so 0.4 still gives a result, with
    // 0 calories. A missing protein or carbs target just counts as 0.
    const std::vector<Case> cases{
        {1850.4, 120.5, 210.49, 60.6, DietMacros{1850, 121, 210, 61}},
        {2000, std::nullopt, std::nullopt, 55, DietMacros{2000, 0, 0, 55}},
        {0.4, 10, 10, 10, DietMacros{0, 10, 10, 10}},
        {0, 120, 200, 60, std::nullopt},
        {std::nullopt, 120, 200, 60, std::nullopt},
    };
    for (const Case& c : cases) {
        ClientProfile p;
        p.caloriesTarget = c.kcal;
        p.proteinTarget = c.protein;
        p.carbsTarget = c.carbs;
        p.fatTarget = c.fat;
        const std::optional<DietMacros> got = dietMacrosOf(p);
        // Stops here on a mismatch, so that when there is a result the expected one can be
        // dereferenced too. A missing calorie target is printed as -1.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.kcal.value_or(-1);
        if (got) {
            EXPECT_EQ(got->calories, c.expected->calories);
            EXPECT_EQ(got->protein, c.expected->protein);
            EXPECT_EQ(got->carbs, c.expected->carbs);
            EXPECT_EQ(got->fat, c.expected->fat);
        }
    }
}

TEST(ClientProfileScreen, ShowsTheTargetsCardOnlyWithACalorieTarget)
{
    {
        // The inner block ends this rig, window and backend included, before the second one is
        // built.
        ClientRig rig;
        // The delay keeps the read pending long enough for the skeletons to be checked right after
        // the page is built.
        rig.app.backend().on("GET", "/api/client/data", Reply::json(clientData()).withDelay(200));
        auto* screen = rig.show(new ProfileScreen(rig.app.container()));
        EXPECT_TRUE(screen->showsStatSkeletons());
        EXPECT_EQ(screen->findChildren<IgStatSkeleton*>().size(), 2);
        ASSERT_TRUE(waitUntil([&] { return screen->macrosCard(); }));
        EXPECT_FALSE(screen->showsStatSkeletons());
        EXPECT_EQ(screen->macrosCard()->values(), (QStringList{"1850", "121", "210", "60"}));
        EXPECT_EQ(screen->macrosCard()->shareButton()->toolTip(), "Condividi");
        EXPECT_TRUE(screen->posts());

        screen->settingsButton()->click();
        EXPECT_EQ(rig.pushed, QStringList{"/settings"});
    }
    QJsonObject none = clientData();
    none.remove("calories_target");
    ClientRig rig(none);
    auto* screen = rig.show(new ProfileScreen(rig.app.container()));
    // Waits for the skeletons to go first: while data is still loading there is no card either,
    // and the checks below would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return !screen->showsStatSkeletons(); }));
    EXPECT_FALSE(screen->macrosCard());
    // Searches the widget tree as well, so a card that was built but not returned by the accessor
    // would still be found.
    EXPECT_FALSE(screen->findChild<DietMacrosCard*>());
}
