/*
 * Checks the leaderboard rules as plain functions and then the whole screen against a scripted
 * backend with a hand-driven clock. The fixture's handlers read its members at each request, so a
 * test changes what the backend says by setting a member and reading again. Much of the checking
 * concerns gems: a toggle changes the shown total at once through a delta and a baseline kept in
 * the container, and both must go once the backend's own total has caught up or the toggle has
 * failed.
 */
#include "core/state/cache_providers.h"
#include "core/theme/social_palette.h"
#include "social_sheets_fixture.h"
#include "support/manual_timers.h"
#include "support/scoped_time_zone.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/leaderboard_parts.h"
#include "workspaces/client/leaderboard_rules.h"
#include "workspaces/client/leaderboard_screen.h"
#include "workspaces/client/member_profile_sheet.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QTimeZone>
#include <QVBoxLayout>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Builds a league answer with gaps on purpose: the third user has no id, Gold has no level and a
// malformed colour, Platinum has no colour, and the weekly target is zero. Only the current level
// varies; the current tier's name stays Silver whatever level is asked for.
QJsonObject leaderboardData(int currentLevel = 2)
{
    QJsonArray users;
    users.append(QJsonObject{{"rank", 1}, {"name", "Anna"}, {"gems", 900}, {"streak", 12}, {"user_id", "a1"}});
    users.append(QJsonObject{{"rank", 2}, {"name", "Giulia"}, {"gems", 120}, {"isCurrentUser", true}, {"user_id", "u1"}});
    users.append(QJsonObject{{"rank", 3}, {"name", "Senza Id"}, {"gems", 60}});
    const QJsonArray tiers{QJsonObject{{"level", 1}, {"name", "Bronze"}, {"color", "#CD7F32"}},
                           QJsonObject{{"level", 2}, {"name", "Silver"}, {"color", "#80C0C0C0"}},
                           QJsonObject{{"name", "Gold"}, {"color", "oro"}},
                           QJsonObject{{"level", 4}, {"name", "Platinum"}},
                           QJsonObject{{"level", 5}, {"name", "Diamond"}, {"color", "#60A5FA"}}};
    return QJsonObject{{"users", users},
                       {"weekly_challenge", QJsonObject{{"title", "5 allenamenti"}, {"progress", 3}, {"target", 0}}},
                       {"league", QJsonObject{{"current_tier", QJsonObject{{"level", currentLevel}, {"name", "Silver"}}},
                                              {"all_tiers", tiers},
                                              {"advance_count", 10}}}};
}

class LeaderboardScreenTest : public SocialSheetsTest {
protected:
    // The clock and timer overrides go in before a screen is built, because the screen sets its
    // countdown as it is constructed.
    LeaderboardScreenTest()
    {
        clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 7), QTime(9, 15), Qt::UTC));
        timers = std::make_shared<testutil::ManualTimerSource>(clock);
        app.container().overrideWith<Clock>(clockProvider, clock);
        app.container().overrideWith<TimerSource>(leaderboardTimersProvider, timers);
        app.backend().on("GET", "/api/leaderboard/data", Reply::json(leaderboardData()));
        // gems and quests are read when the request arrives, so a change made in a test shows from
        // the next read on.
        app.backend().on("GET", "/api/client/data", [this](const standin::RecordedRequest&) {
            return Reply::json(QJsonObject{{"name", "Giulia"}, {"gems", gems}, {"daily_quests", quests}});
        });
        // The reply is also looked up per request: set toggleReply before the click whose answer
        // it should be.
        app.backend().on("POST", "/api/client/quest/toggle",
                         [this](const standin::RecordedRequest&) { return toggleReply; });
        new QVBoxLayout(&window);
    }
    ~LeaderboardScreenTest() override
    {
        // The backend's answers read this fixture's members: the reads a test left running
        // (a toggle's refreshes) end before they go.
        app.backend().answerDelayedNow();
        testutil::waitUntil([this] { return app.api()->requestsInFlight() == 0; });
    }
    // Opens the screen and returns once the league is shown. Pass false when no quest rows will
    // come, as with a failed, delayed or empty read; otherwise the second wait would run out and
    // fail the test.
    LeaderboardScreen* open(bool questsShown = true)
    {
        screen = new LeaderboardScreen(app.container(), &window);
        window.layout()->addWidget(screen);
        EXPECT_TRUE(waitUntil([&] { return find<QLabel>("leaderboardLeagueTitle") != nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return !screen->questList()->rows().isEmpty() || !questsShown; }));
        return screen;
    }
    int delta() { return app.container().get(optimisticGemsDeltaProvider); }
    std::optional<int> baseline() { return app.container().get(baselineGemsProvider); }
    // Forces a new read of the client data and returns when it has been applied. The request count
    // alone is not enough, since a request is recorded before its answer is in, so the provider
    // must also have stopped refreshing.
    void clientDataNow()
    {
        app.container().invalidate(clientDataProvider);
        const int before = requests("GET", "/api/client/data");
        ASSERT_TRUE(waitUntil([&] {
            return requests("GET", "/api/client/data") > before && !app.container().state(clientDataProvider)->value().isRefreshing;
        }));
    }

    // One clock serves both the container and the timer source, so advancing the timers also moves
    // the time the countdown is worked out from.
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<testutil::ManualTimerSource> timers;
    // The total the backend reports, not what the screen shows: the header adds the pending delta
    // to it.
    int gems = 120;
    // The xp values differ (30, 10 and 20), so a delta tells which quests went into it.
    QJsonArray quests{QJsonObject{{"text", "Bevi 2 litri"}, {"xp", 30}, {"completed", true}},
                      QJsonObject{{"text", "10.000 passi"}, {"xp", 10}},
                      QJsonObject{{"text", "Allenati"}, {"xp", 20}, {"completed", false}}};
    Reply toggleReply = Reply::json(QJsonObject{{"ok", true}});
    LeaderboardScreen* screen = nullptr;
};

// The countdown runs to the next Monday at 00:00 in the zone of the time it is given, and seconds
// are dropped. Thirty seconds into a Monday leaves 6 days, 23 hours, 59 minutes and 30 seconds,
// shown as "6g 23h 59m".
TEST(LeaderboardRules, CountdownLeaguesAndColours)
{
    const QTimeZone rome("Europe/Rome");
    struct Case {
        QDate date;
        QTime time;
        const char* text;
    };
    // The last case counts elapsed time, not wall-clock time: from 01:00 on Sunday to midnight is
    // 23 hours on the dial, but the skipped hour leaves 22.
    const Case cases[] = {
        {QDate(2026, 1, 5), QTime(0, 30), "6g 23h 30m"}, // a Monday: the next one
        {QDate(2026, 1, 11), QTime(23, 59), "0g 0h 1m"},
        {QDate(2026, 1, 7), QTime(12, 0), "4g 12h 0m"},
        {QDate(2026, 1, 11), QTime(12, 0), "0g 12h 0m"}, // Sunday noon
        {QDate(2026, 1, 7), QTime(0, 0), "5g 0h 0m"},    // Wednesday midnight
        {QDate(2026, 1, 11), QTime(23, 30), "0g 0h 30m"},
        {QDate(2026, 1, 12), QTime(0, 0, 30), "6g 23h 59m"},
        {QDate(2026, 3, 29), QTime(1, 0), "0g 22h 0m"}, // the night the clocks go forward
    };
    for (const Case& c : cases)
        EXPECT_EQ(leaderboardCountdown(QDateTime(c.date, c.time, rome)), QString::fromLatin1(c.text));

    // Level 5 is the highest in the list, so the text says the top is reached instead of how many
    // advance. The title comes from the current tier's name, which is why it still reads Argento
    // at level 5.
    const QJsonObject league = leaderboardData(5).value("league").toObject();
    const LeagueView top = LeagueView::of(league, 3);
    EXPECT_EQ(top.advanceText, QStringLiteral("Hai raggiunto la lega più alta!"));
    EXPECT_EQ(top.title, QStringLiteral("Lega Argento"));
    // The text names the 6 passed in, not the advance_count of 10 in the data.
    const LeagueView second = LeagueView::of(leaderboardData(2).value("league").toObject(), 6);
    EXPECT_EQ(second.advanceText, QStringLiteral("I primi 6 avanzano alla lega successiva"));
    ASSERT_EQ(second.tiers.size(), 5);
    // Gold carries no level, so it takes its place in the list counted from one: index 2 gives 3.
    EXPECT_EQ(second.tiers[2].level, 3);
    EXPECT_TRUE(second.tiers[1].current);
    // With level 2 current, a tier already passed is drawn at 0.7 and one still ahead at 0.25.
    EXPECT_DOUBLE_EQ(second.tiers[0].opacity, 0.7);
    EXPECT_DOUBLE_EQ(second.tiers[2].opacity, 0.25);
    EXPECT_EQ(second.tiers[0].colour, QColor(0xCD, 0x7F, 0x32));
    // Qt reads "#80C0C0C0" with the alpha first, while the QColor constructor takes it last.
    EXPECT_EQ(second.tiers[1].colour, QColor(0xC0, 0xC0, 0xC0, 0x80));
    EXPECT_EQ(second.tiers[2].colour, SocialPalette::tierFallback); // malformed
    EXPECT_EQ(second.tiers[3].colour, SocialPalette::tierFallback); // missing
    // An empty league object still gives a usable view, with Bronze as the default title.
    EXPECT_EQ(LeagueView::of({}, 0).title, QStringLiteral("Lega Bronzo"));
    EXPECT_EQ(LeagueView::of({}, 0).advanceText, QStringLiteral("I primi 0 avanzano alla lega successiva"));

    // A zero target must give an empty bar and no division by zero.
    const WeeklyChallengeView none = WeeklyChallengeView::of(QJsonObject{{"progress", 3}, {"target", 0}});
    EXPECT_DOUBLE_EQ(none.fraction, 0);
    // 9 of 5 would be 1.8; the fraction stops at 1 so that the bar can't overrun.
    EXPECT_DOUBLE_EQ(WeeklyChallengeView::of(QJsonObject{{"progress", 9}, {"target", 5}}).fraction, 1);
}

TEST_F(LeaderboardScreenTest, TheCountdownTicksEveryMinuteAndTheRankingOpensOtherMembers)
{
    // The zone is set before open(), since the countdown depends on local time: 09:15 UTC is
    // already 10:15 in Rome.
    testutil::ScopedTimeZone zone("Europe/Rome");
    ASSERT_TRUE(open());
    EXPECT_EQ(screen->countdownText(), QStringLiteral("4g 13h 45m")); // Wednesday 10:15 in Rome
    timers->advance(60'000);
    EXPECT_EQ(screen->countdownText(), QStringLiteral("4g 13h 44m"));
    // The data says 10 advance, but there are only three users in the ranking, so the text says 3.
    EXPECT_EQ(find<QLabel>("leaderboardAdvance")->text(), QStringLiteral("I primi 3 avanzano alla lega successiva"));
    EXPECT_EQ(find<QLabel>("leaderboardChallengeCount")->text(), QStringLiteral("3/0"));
    // Badges are named by position from zero, so level 2 is leaderboardTier1.
    auto* current = find<LeaderboardTierBadge>("leaderboardTier1");
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->isCurrent());
    EXPECT_TRUE(current->isPulsing());
    EXPECT_FALSE(find<LeaderboardTierBadge>("leaderboardTier0")->isPulsing());

    LeaderboardRankingModel* model = screen->ranking()->rankingModel();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->row(1).name, QStringLiteral("Giulia (Tu)"));
    // Two different reasons for not being tappable: row 1 is the user herself, and row 2 has no
    // user id to open.
    EXPECT_FALSE(model->row(1).tappable);
    EXPECT_FALSE(model->row(2).tappable);
    app.backend().on("GET", "/api/client/member/a1", Reply::json(QJsonObject{{"id", "a1"}, {"name", "Anna"}}));
    // The two rows that must do nothing are clicked first, so a read they wrongly started would
    // have gone out before the one for Anna.
    for (int row : {1, 2, 0}) {
        const QRect r = screen->ranking()->visualRect(model->index(row));
        QTest::mouseClick(screen->ranking()->viewport(), Qt::LeftButton, {}, r.center());
    }
    ASSERT_TRUE(waitUntil([&] { return find<MemberProfileContent>("memberProfileContent") != nullptr; }));
    int memberReads = 0;
    // Counting by prefix catches a read for any member, including one with an empty id; the next
    // check then shows that the single read was for a1.
    for (const standin::RecordedRequest& r : app.backend().requests())
        memberReads += r.path.startsWith(QLatin1String("/api/client/member/")) ? 1 : 0;
    EXPECT_EQ(memberReads, 1);
    EXPECT_EQ(requests("GET", "/api/client/member/a1"), 1);
}

// Follows one untick of a 30 xp quest through its stages: shown at once, sent, confirmed while the
// data is still old, and finally settled by data that has fallen to the expected total.
TEST_F(LeaderboardScreenTest, UntickingADoneQuestDropsItsGemsAtOnceAndWaitsForTheBackendToFallAsFar)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(waitUntil([&] { return screen->headerGemsText() == QStringLiteral("🔶 120"); }));
    EXPECT_EQ(find<QLabel>("leaderboardQuestBadge")->text(), QStringLiteral("1/3"));
    LeaderboardQuestRow* done = screen->questList()->rows().at(0);
    ASSERT_TRUE(done->isCompleted());
    // The long delay holds the answer until answerDelayedNow(), so the busy state can be checked
    // without a race.
    toggleReply = Reply::json(QJsonObject{{"ok", true}}).withDelay(30000);
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_FALSE(done->isCompleted());
    EXPECT_TRUE(done->isBusy());
    // 120 from the backend plus a delta of -30 gives 90, and her row in the ranking must agree
    // with the header.
    EXPECT_EQ(screen->headerGemsText(), QStringLiteral("🔶 90"));
    EXPECT_EQ(screen->ranking()->rankingModel()->row(1).gems, 90);
    // The baseline is the backend's total before the toggle. Together with the delta it gives the
    // total to wait for: 120 - 30 = 90.
    EXPECT_EQ(baseline(), 120);
    // The request has to have reached the backend before its held answer is released.
    ASSERT_TRUE(waitUntil([&] { return requests("POST", "/api/client/quest/toggle") == 1; }));
    app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return !done->isBusy(); }));
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/client/quest/toggle").first().json().toObject(),
              (QJsonObject{{"quest_index", 0}, {"completed", false}}));
    // The refreshed data still shows 120: not yet the change, the delta stays.
    clientDataNow();
    EXPECT_EQ(delta(), -30);
    EXPECT_EQ(screen->headerGemsText(), QStringLiteral("🔶 90"));
    // The backend now reports 90, which is the baseline plus the delta, so both are cleared. If
    // the delta stayed, the header would count the quest twice and show 60.
    gems = 90;
    quests[0] = QJsonObject{{"text", "Bevi 2 litri"}, {"xp", 30}, {"completed", false}};
    clientDataNow();
    EXPECT_EQ(delta(), 0);
    EXPECT_EQ(baseline(), std::nullopt);
    EXPECT_EQ(screen->headerGemsText(), QStringLiteral("🔶 90"));
}

// Overlapping toggles share one baseline, taken at the first, while the delta adds up their xp.
// Each failure must take back just its own share, so the order in which the answers come doesn't
// matter to the end result.
TEST_F(LeaderboardScreenTest, TwoQuickTicksTakeOneBaselineAndAFailureTakesBackOnlyItsOwn)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(waitUntil([&] { return screen->headerGemsText() == QStringLiteral("🔶 120"); }));
    // Both toggles will be refused, but only after the checks on the pending state.
    toggleReply = Reply::json(QJsonObject{{"detail", "no"}}, 500).withDelay(30000);
    QTest::mouseClick(screen->questList()->rows().at(1), Qt::LeftButton);
    // The total moves to 125 for another reason while the first tick is pending. That is short of
    // 120 + 10 = 130, so the delta of 10 must outlive this read.
    gems = 125;
    clientDataNow();
    QTest::mouseClick(screen->questList()->rows().at(2), Qt::LeftButton);
    // The second tick must not take 125 as a new baseline. The delta grows from 10 to 30, and the
    // header shows the latest total plus the delta: 125 + 30 = 155.
    EXPECT_EQ(baseline(), 120);
    EXPECT_EQ(delta(), 30);
    EXPECT_EQ(screen->headerGemsText(), QStringLiteral("🔶 155"));
    // A tap on a busy row is ignored.
    QTest::mouseClick(screen->questList()->rows().at(2), Qt::LeftButton);
    EXPECT_EQ(delta(), 30);
    ASSERT_TRUE(waitUntil([&] { return requests("POST", "/api/client/quest/toggle") == 2; }));
    app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = screen->questList()->rows();
        return !rows.at(1)->isBusy() && !rows.at(2)->isBusy();
    }));
    // Still two requests: the tap on the busy row sent nothing, and a refused toggle isn't sent
    // again.
    EXPECT_EQ(requests("POST", "/api/client/quest/toggle"), 2);
    // 30 - 10 - 20 = 0, and with nothing pending the baseline goes too. The header falls back to
    // the backend's 125, not to the old 120.
    EXPECT_EQ(delta(), 0);
    EXPECT_EQ(baseline(), std::nullopt);
    EXPECT_FALSE(screen->questList()->rows().at(1)->isCompleted());
    EXPECT_FALSE(screen->questList()->rows().at(2)->isCompleted());
    EXPECT_EQ(screen->headerGemsText(), QStringLiteral("🔶 125"));
}

// The container outlives a screen, so a delta can still be pending when the next screen opens.
TEST_F(LeaderboardScreenTest, AReopenedScreenDoesNotCountAQuestTheDataAlreadyHolds)
{
    // The leftover state expects 120 + 30 = 150 and the backend already says 150. Without settling
    // on opening, the header would show 180.
    gems = 150;
    app.container().set(optimisticGemsDeltaProvider, 30);
    app.container().set(baselineGemsProvider, std::optional<int>(120));
    // The data is loaded before the screen exists, so the screen has to compare it on opening and
    // can't rely on being told of a change. The container is passed as an argument because a
    // coroutine keeps its parameters but not its lambda's captures.
    testutil::run([](ProviderContainer& c) -> QCoro::Task<> { co_await c.future(clientDataProvider); }(app.container()));
    ASSERT_TRUE(open());
    EXPECT_EQ(delta(), 0);
    EXPECT_EQ(baseline(), std::nullopt);
    EXPECT_EQ(screen->headerGemsText(), QStringLiteral("🔶 150"));
}

TEST_F(LeaderboardScreenTest, FailuresShowTheirTexts)
{
    app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"detail", "x"}}, 422));
    ASSERT_TRUE(open(false));
    ASSERT_TRUE(waitUntil([&] { return screen->questList()->stateText() == QStringLiteral("Errore caricamento sfide"); }));
    // With no client data, the badge and the header still show zeros beside the error text.
    EXPECT_EQ(find<QLabel>("leaderboardQuestBadge")->text(), QStringLiteral("0/0"));
    EXPECT_EQ(screen->headerGemsText(), QStringLiteral("🔶 0"));

    app.backend().on("GET", "/api/leaderboard/data", Reply::json(QJsonObject{{"detail", "Classifica non disponibile."}}, 404));
    // The league has loaded once by now; invalidating it makes the screen read again and meet the
    // 404.
    app.container().invalidate(leaderboardProvider);
    // The label already exists while hidden, so it is its visibility that has to be awaited.
    auto* error = find<QLabel>("leaderboardError");
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }, 8000));
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Errore: ")));
}

TEST_F(LeaderboardScreenTest, TheWeekCountdownIsSetAtOnceInTheLocalZone)
{
    testutil::ScopedTimeZone zone("Europe/Rome");
    struct Case {
        QDateTime utc;
        const char* text;
        const char* minuteLater;
    };
    // Both times are chosen so that the zone matters. 23:00 UTC on Tuesday is midnight on
    // Wednesday in Rome and leaves exactly five days; worked out in UTC it would be "5g 1h 0m".
    for (const Case& c :
         {Case{QDateTime(QDate(2026, 1, 11), QTime(11, 0), Qt::UTC), "0g 12h 0m", "0g 11h 59m"},
          Case{QDateTime(QDate(2026, 1, 6), QTime(23, 0), Qt::UTC), "5g 0h 0m", "4g 23h 59m"}}) {
        SCOPED_TRACE(c.text);
        clock->set(c.utc);
        // Built directly and not through open(), because the text must be right before the event
        // loop has run.
        auto* s = new LeaderboardScreen(app.container(), &window);
        EXPECT_EQ(s->countdownText(), QString::fromLatin1(c.text));
        // One millisecond short of a minute must change nothing; the next one fires the tick.
        timers->advance(59'999);
        EXPECT_EQ(s->countdownText(), QString::fromLatin1(c.text));
        timers->advance(1);
        EXPECT_EQ(s->countdownText(), QString::fromLatin1(c.minuteLater));
        // Its reads done first: they outlive the screen.
        ASSERT_TRUE(waitUntil([&] {
            return s->findChild<QLabel*>("leaderboardLeagueTitle") && !s->questList()->rows().isEmpty();
        }));
        // Deleting the screen must also disarm its minute timer, or a later tick would reach a
        // destroyed screen.
        delete s;
        EXPECT_EQ(timers->armedCount(), 0);
    }
}

// With one tier there is nothing to be larger than, yet the badge must keep the size and glow of a
// current one. The tier has no colour, so it also shows the fallback.
TEST_F(LeaderboardScreenTest, ASingleTierIsOneLargeGlowingBadge)
{
    QJsonObject data = leaderboardData();
    data.insert("league", QJsonObject{{"current_tier", QJsonObject{{"level", 1}, {"name", "Bronze"}}},
                                      {"all_tiers", QJsonArray{QJsonObject{{"level", 1}, {"name", "Bronze"}}}}});
    app.backend().on("GET", "/api/leaderboard/data", Reply::json(data));
    ASSERT_TRUE(open());
    const QList<LeaderboardTierBadge*> badges = screen->findChildren<LeaderboardTierBadge*>();
    ASSERT_EQ(badges.size(), 1);
    LeaderboardTierBadge* badge = badges.first();
    EXPECT_TRUE(badge->isCurrent());
    EXPECT_EQ(badge->side(), 56);
    EXPECT_EQ(badge->iconSide(), 24);
    EXPECT_EQ(badge->colour(), SocialPalette::tierFallback);
    ASSERT_TRUE(waitUntil([&] { return badge->isPulsing(); }));
    QPropertyAnimation* glow = badge->glowAnimation();
    EXPECT_EQ(glow->duration(), LeaderboardTierBadge::kGlowMs);
    // Up to its full blur in 2.5 s, then back down the same way.
    glow->setCurrentTime(1250);
    // The blur runs from 14 to 24, so half way it is 14 + 10 / 2 = 19.
    EXPECT_DOUBLE_EQ(badge->blurRadius(), 19);
    glow->setCurrentTime(LeaderboardTierBadge::kGlowMs);
    EXPECT_DOUBLE_EQ(badge->blurRadius(), 24);
    // Reaching either end turns the animation round and doesn't stop it, so the glow goes on
    // without a jump.
    EXPECT_EQ(glow->direction(), QAbstractAnimation::Backward);
    EXPECT_TRUE(badge->isPulsing());
    glow->setCurrentTime(0);
    EXPECT_DOUBLE_EQ(badge->blurRadius(), 14);
    EXPECT_EQ(glow->direction(), QAbstractAnimation::Forward);
    EXPECT_TRUE(badge->isPulsing());
}

TEST_F(LeaderboardScreenTest, OnlyTheCurrentTierAnimates)
{
    ASSERT_TRUE(open());
    QStringList shapes;
    for (int i = 0; i < 5; ++i) {
        auto* badge = find<LeaderboardTierBadge>(QStringLiteral("leaderboardTier%1").arg(i).toLatin1().constData());
        ASSERT_TRUE(badge);
        // Each badge is written as side/icon, with a star if it owns an animation. The others must
        // have none at all, not merely a stopped one.
        shapes << QStringLiteral("%1/%2%3").arg(badge->side()).arg(badge->iconSide()).arg(badge->glowAnimation() ? "*" : "");
    }
    EXPECT_EQ(shapes, (QStringList{"40/16", "56/24*", "40/16", "40/16", "40/16"}));
}

TEST_F(LeaderboardScreenTest, OnlyATrueCompletedCountsAndARowKeepsItsOwnToggle)
{
    // Only a JSON true counts as completed. The string "true", the number 1 and a missing key all
    // read as not done, so the badge says 1/4.
    quests = QJsonArray{QJsonObject{{"text", "testo"}, {"xp", 10}, {"completed", "true"}},
                        QJsonObject{{"text", "numero"}, {"xp", 10}, {"completed", 1}},
                        QJsonObject{{"text", "senza"}, {"xp", 10}},
                        QJsonObject{{"text", "fatta"}, {"xp", 10}, {"completed", true}}};
    ASSERT_TRUE(open());
    EXPECT_EQ(find<QLabel>("leaderboardQuestBadge")->text(), QStringLiteral("1/4"));
    QList<bool> shown;
    for (LeaderboardQuestRow* row : screen->questList()->rows())
        shown << row->isCompleted();
    EXPECT_EQ(shown, (QList<bool>{false, false, false, true}));

    // While a toggle runs, a new read of the list leaves the row as the toggle set it.
    LeaderboardQuestRow* row = screen->questList()->rows().at(2);
    toggleReply = Reply::json(QJsonObject{{"ok", true}}).withDelay(30000);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(row->isBusy());
    // The backend's list says false as well, so the reads that follow the toggle bring the same
    // stale value as the direct call below.
    quests[2] = QJsonObject{{"text", "senza"}, {"xp", 10}, {"completed", false}};
    row->setQuest(quests[2].toObject());
    EXPECT_TRUE(row->isCompleted());
    ASSERT_TRUE(waitUntil([&] { return requests("POST", "/api/client/quest/toggle") == 1; }));
    app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return !row->isBusy(); }));
    // Not busy: the same value again keeps the row's own; a value that moved wins.
    row->setQuest(QJsonObject{{"text", "senza"}, {"xp", 10}, {"completed", false}});
    EXPECT_TRUE(row->isCompleted());
    // The row now takes true as the last value it was given, which changes nothing on screen but
    // matters for the next call.
    row->setQuest(QJsonObject{{"text", "senza"}, {"xp", 10}, {"completed", true}});
    EXPECT_TRUE(row->isCompleted());
    // The same false was ignored above because it repeated the previous value. Now it differs from
    // the true just received, so it counts as news and overrides the row.
    row->setQuest(QJsonObject{{"text", "senza"}, {"xp", 10}, {"completed", false}});
    EXPECT_FALSE(row->isCompleted());
}

TEST_F(LeaderboardScreenTest, TheQuestListSpinsWhileItsDataLoads)
{
    // An empty quest list, held back so that loading and empty can be told apart.
    app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"daily_quests", QJsonArray{}}}).withDelay(30000));
    ASSERT_TRUE(open(false));
    EXPECT_TRUE(screen->questList()->isSpinnerShown());
    // While the spinner shows there must be no text; "Nessuna sfida oggi" is only right once the
    // answer is known to be empty.
    EXPECT_EQ(screen->questList()->stateText(), QString());
    EXPECT_EQ(find<QLabel>("leaderboardQuestBadge")->text(), QStringLiteral("0/0"));
    ASSERT_TRUE(waitUntil([&] { return requests("GET", "/api/client/data") >= 1; }));
    app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return screen->questList()->stateText() == QStringLiteral("Nessuna sfida oggi"); }));
    EXPECT_FALSE(screen->questList()->isSpinnerShown());
}

} // namespace
