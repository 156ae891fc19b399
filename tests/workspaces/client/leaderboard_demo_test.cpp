/*
 * Runs the leaderboard screen once against the demo data, from its first reads to a saved quest
 * tick. The league and the quests are awaited together, the badges and countdown are checked
 * before anything is clicked, and the click is then followed from the quest row to the request and
 * back to the "n/4" badge.
 */
#include "workspaces/client/leaderboard_parts.h"
#include "workspaces/client/leaderboard_screen.h"

#include "kit/app_overlay.h"
#include "support/demo_session.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/window_shots.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using testutil::waitUntil;

// giulia.cliente's leaderboard from the demo: five tiers with Silver glowing, her four daily
// quests, and one ticked that the next read keeps.
TEST(LeaderboardDemo, TiersAndQuestsAndATickTheNextReadKeeps)
{
    testutil::TestApp app;
    ASSERT_TRUE(testutil::serveDemoAs(app, "giulia.cliente"));
    QWidget window;
    window.resize(900, 1400);
    new OverlayHost(&window);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new LeaderboardScreen(app.container(), &window);
    column->addWidget(screen);
    window.show();
    // The league title and the quest rows are both awaited, because the checks below read from
    // each.
    ASSERT_TRUE(waitUntil([&] {
        return screen->findChild<QLabel*>("leaderboardLeagueTitle") && screen->questList()->rows().size() == 4;
    }));
    EXPECT_EQ(screen->findChild<QLabel*>("leaderboardLeagueTitle")->text(),
              QStringLiteral("Lega Argento"));
    QStringList tiers;
    // Each badge becomes its side plus a star when it pulses, so exactly one "56*" means one large
    // glowing tier.
    for (LeaderboardTierBadge* badge : screen->findChildren<LeaderboardTierBadge*>())
        tiers << QStringLiteral("%1%2").arg(badge->side()).arg(badge->isPulsing() ? "*" : "");
    EXPECT_EQ(tiers.size(), 5);
    EXPECT_EQ(tiers.count(QStringLiteral("56*")), 1);
    auto* badge = screen->findChild<QLabel*>("leaderboardQuestBadge");
    EXPECT_EQ(badge->text(), QStringLiteral("2/4"));
    EXPECT_FALSE(screen->countdownText().isEmpty());
    testutil::shotWhenAsked(window, "SHOWCASE_SHOTS", "tiers_quests.png");

    // The row's position is what the request must carry: row 2 sends quest_index 2.
    LeaderboardQuestRow* weigh = screen->questList()->rows().at(2);
    ASSERT_FALSE(weigh->isCompleted());
    QTest::mouseClick(weigh, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return badge->text() == QStringLiteral("3/4"); }));
    const auto toggles = app.backend().requestsTo("POST", "/api/client/quest/toggle");
    ASSERT_EQ(toggles.size(), 1);
    EXPECT_EQ(toggles.first().json().toObject(), (QJsonObject{{"quest_index", 2}, {"completed", true}}));
    EXPECT_TRUE(weigh->isCompleted());
}
