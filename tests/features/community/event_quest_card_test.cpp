/*
 * Takes event and quest cards through countdown, lock, button and participant states on a clock
 * that moves only when a test moves it. EventRig puts one manual clock behind both the clock
 * provider and the community timers, so advancing the timers carries a card from one state to the
 * next. eventAt supplies a post that the tests then vary field by field. The later tests join the
 * cards to the community feed, where an ended event loses its pin, and to the confirmation dialog,
 * which closes on the same timers.
 */
#include "features/community/event_quest_card.h"

#include "core/state/cache_providers.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/session/providers/auth_notifier.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/scoped_time_zone.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// 09:00 UTC on 5 January 2026.
const QDateTime kEventNow(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);

// Members are built in this order and destroyed in reverse: the time zone is set before the app
// exists and outlives it, and the timer source needs the clock made just before it.
struct EventRig {
    testutil::ScopedTimeZone zone;
    TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kEventNow);
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>(clock);

    // The zone is a POSIX TZ string, where the sign counts westward: JST-9 is nine hours ahead of
    // UTC.
    explicit EventRig(const char* tz = "UTC0")
        : zone(tz)
    {
        // Both overrides come before a card can be built, so its idea of now and its ticks follow
        // the same manual clock.
        app.container().overrideWith<Clock>(clockProvider, clock);
        app.container().overrideWith<TimerSource>(communityTimersProvider, timers);
    }
    // The caller owns the card. One used as a temporary dies at the end of its statement.
    std::unique_ptr<EventQuestCard> card(const QJsonObject& post, const QString& type = "event",
                                         std::function<void()> onParticipate = {})
    {
        return std::make_unique<EventQuestCard>(app.container(), post, type, "local", std::move(onParticipate));
    }
};

// There is no max_participants here, so the event has no limit until a test adds one.
QJsonObject eventAt(const QString& time, const QString& date = "2026-01-05")
{
    return {{"id", "ev1"}, {"post_type", "event"}, {"event_title", "Open day"}, {"event_date", date},
            {"event_time", time}, {"participant_count", 7}};
}

} // namespace

TEST(EventQuestCardTest, CountdownAndTickPeriodFollowTheSecondsLeft)
{
    struct Case {
        const char* time;
        qint64 remaining;
        const char* countdown;
        int period;
        bool red;
    };
    // Both limits include their own second: 600 s left shows the countdown and ticks each second,
    // 601 does neither; 120 s is red and blinks, 121 is not. An empty time means 23:59:59, which
    // is 14 h 59 min 59 s after nine, or 53999 s.
    const Case cases[] = {
        {"09:10", 600, "10:00", 1000, false},
        {"09:10:01", 601, "", 15000, false},
        {"09:02:01", 121, "02:01", 1000, false},
        {"09:02", 120, "02:00", 1000, true},
        {"", 53999, "", 15000, false}, // the end of the day
        {"08:59", -60, "", 15000, false},
    };
    EventRig rig;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.time);
        auto card = rig.card(eventAt(k.time));
        EXPECT_EQ(card->remaining(), k.remaining);
        EXPECT_EQ(card->countdownText(), k.countdown);
        EXPECT_EQ(card->tickPeriodMs(), k.period);
        // The card of the previous case is already destroyed, so a count of one also shows that it
        // left no timer behind.
        EXPECT_EQ(rig.timers->armedCount(true), 1);
        // Colour and blinking are compared only where a countdown is shown.
        if (!QString(k.countdown).isEmpty()) {
            EXPECT_EQ(card->countdownColour() == QColor::fromRgba(0xFFEF4444), k.red);
            EXPECT_EQ(card->isBlinking(), k.red);
        }
    }
    // 18:30 reads as 18:30:00, 18:30:15 as it stands.
    EXPECT_EQ(rig.card(eventAt("18:30"))->remaining(), rig.card(eventAt("18:30:00"))->remaining());
    EXPECT_EQ(rig.card(eventAt("18:30:15"))->remaining(), rig.card(eventAt("18:30"))->remaining() + 15);
}

TEST(EventQuestCardTest, TicksMoveIntoTheLastMinutesAndEndLocked)
{
    EventRig rig;
    // 601 s left, one second outside the countdown, so the card starts on slow ticks.
    auto card = rig.card(eventAt("09:10:01"));
    EXPECT_EQ(card->tickPeriodMs(), 15000);
    rig.timers->advance(15000); // 586 s left
    EXPECT_EQ(card->countdownText(), "09:46");
    EXPECT_EQ(card->tickPeriodMs(), 1000);
    // The faster timer replaces the slow one; the two never run side by side here.
    EXPECT_EQ(rig.timers->armedCount(true), 1);
    // 586 - 466 = 120, the first second that blinks.
    rig.timers->advance(466 * 1000); // 120 s left
    EXPECT_EQ(card->countdownText(), "02:00");
    EXPECT_TRUE(card->isBlinking());
    EXPECT_EQ(card->buttonText(), "Partecipa");
    // Exactly zero seconds left already counts as ended, and the card goes back to the slow
    // period.
    rig.timers->advance(120 * 1000);
    EXPECT_TRUE(card->isLocked());
    EXPECT_EQ(card->countdownText(), "");
    EXPECT_EQ(card->buttonText(), "Concluso");
    EXPECT_FALSE(card->isBlinking());
    EXPECT_EQ(card->tickPeriodMs(), 15000);
    // This card locks while it is alive, so its lock value has to run up to 1 and the test waits
    // for it.
    EXPECT_TRUE(waitUntil([&] { return card->lockValue() >= 1.0; }));
}

TEST(EventQuestCardTest, NoDateIsEndedWithTheLockAtRest)
{
    EventRig rig;
    QJsonObject post = eventAt("18:00");
    // Without a date the time alone counts for nothing: 18:00 is still ahead, yet the card is
    // ended.
    post.remove("event_date");
    bool tapped = false;
    auto card = rig.card(post, "event", [&] { tapped = true; });
    EXPECT_TRUE(card->isLocked());
    EXPECT_EQ(card->buttonText(), "Concluso");
    EXPECT_DOUBLE_EQ(card->lockValue(), 1.0);
    EXPECT_EQ(card->countdownText(), "");
    card->button()->click();
    EXPECT_FALSE(tapped);
    // A date that is no date: is_event_expired decides.
    post.insert("event_date", "domani");
    // An unreadable date is not treated like a missing one: unless the flag says otherwise, the
    // event is far away.
    EXPECT_EQ(rig.card(post)->remaining(), eventcard::kFarAway);
    post.insert("is_event_expired", true);
    EXPECT_TRUE(rig.card(post)->isLocked());
}

TEST(EventQuestCardTest, CountsToTheDeviceLocalTimeEastOfUtc)
{
    EventRig rig("JST-9");
    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(10, 52), Qt::UTC)); // 19:52 there
    auto card = rig.card(eventAt("20:00"));
    // 20:00 is read as local time, 8 minutes after 19:52. Read as UTC it would be 9 h 8 min away,
    // or 32880 s.
    EXPECT_EQ(card->remaining(), 480);
    EXPECT_EQ(card->countdownText(), "08:00");
}

TEST(EventQuestCardTest, ParticipantsButtonAndQuestBadge)
{
    EventRig rig;
    QJsonObject open = eventAt("18:00");
    open.insert("participant_count", 7);
    bool tapped = false;
    auto card = rig.card(open, "event", [&] { tapped = true; });
    EXPECT_EQ(card->participantsText(), "7 partecipanti");
    EXPECT_EQ(card->buttonText(), "Partecipa");
    card->button()->click();
    EXPECT_TRUE(tapped);
    open.insert("participant_count", 5000);
    EXPECT_EQ(rig.card(open)->buttonText(), "Partecipa"); // no limit, never full

    QJsonObject full = eventAt("18:00");
    // Ten of ten is already full, and the button then ignores the click.
    full.insert("participant_count", 10);
    full.insert("max_participants", 10);
    tapped = false;
    auto fullCard = rig.card(full, "event", [&] { tapped = true; });
    EXPECT_EQ(fullCard->participantsText(), "10/10 partecipanti");
    EXPECT_EQ(fullCard->buttonText(), "Completo");
    fullCard->button()->click();
    EXPECT_FALSE(tapped);
    // Taking part outranks being full: the same 10/10 event now has a button that can be tapped.
    full.insert("is_participating", true);
    EXPECT_EQ(rig.card(full)->buttonText(), "Partecipo");
    EXPECT_TRUE(rig.card(full)->buttonTappable());

    struct Quest {
        QJsonValue xp;
        const char* badge;
    };
    for (const Quest& q : {Quest{0, ""}, Quest{QJsonValue(), ""}, Quest{50, "+50 XP"}}) {
        QJsonObject quest{{"id", "q1"}, {"post_type", "quest"}, {"event_title", "100 squat"}};
        // A null reward means the key is left out, while 0 is sent as it is; neither gives a
        // badge.
        if (!q.xp.isNull())
            quest.insert("quest_xp_reward", q.xp);
        auto questCard = rig.card(quest, "quest");
        EXPECT_EQ(questCard->xpBadgeText(), q.badge);
        // The quest has no date either, but the rule that a missing date means ended holds for
        // events only.
        EXPECT_FALSE(questCard->isLocked());
        // The card is never shown, so isVisible would be false in any case; isVisibleTo asks
        // whether the button itself is hidden.
        EXPECT_FALSE(questCard->button()->isVisibleTo(questCard.get()));
        EXPECT_EQ(questCard->countdownText(), "");
        EXPECT_EQ(questCard->tickPeriodMs(), 15000);
    }
}

TEST(EventQuestCardTest, AnEndedPinnedEventLeavesThePinnedPostsOnceAQuestStays)
{
    EventRig rig;
    // The session is stored before authProvider is first read, so that the restore can find it.
    rig.app.storeSession("tok", TestApp::storedUser("U1", "giulia", "tok"));
    const auto auth = rig.app.container().read(authProvider);
    ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
    QJsonObject soon = eventAt("09:00:05");
    soon.insert("id", "ev-soon");
    soon.insert("is_pinned", true);
    QJsonObject past = eventAt("08:00");
    past.insert("id", "ev-past");
    past.insert("is_pinned", true);
    const QJsonObject quest{{"id", "q-pin"}, {"post_type", "quest"}, {"is_pinned", true}, {"event_title", "Sfida"}};
    const QJsonObject plain{{"id", "p1"}, {"post_type", "text"}, {"content", "ciao"}, {"created_at", "2026-01-01T10:00:00Z"}};
    // The reply is registered before the watch below, which sets off the load.
    rig.app.backend().on("GET", "/api/community/feed",
                         Reply::json(QJsonObject{{"posts", QJsonArray{soon, past, quest, plain}}, {"has_more", false}}));
    QObject screen;
    const auto provider = communityFeedProvider(QStringLiteral("local"));
    rig.app.container().watch<CommunityFeedNotifier>(provider, &screen, [](CommunityFeedNotifier&) {});
    CommunityFeedNotifier& feed = *rig.app.container().notifier(provider);
    ASSERT_TRUE(waitUntil([&] { return !feed.state().loading; }));
    // False also comes back for a post that is not in the feed, so it means unpinned or gone.
    auto pinned = [&feed](const QString& id) {
        for (const FeedPost& p : feed.state().posts)
            if (communityfeed::idOf(*p) == id)
                return communityfeed::isPinned(*p);
        return false;
    };
    // Connected after the load has finished, so that only the changes made by the cards are
    // counted.
    int changes = 0;
    QObject::connect(&feed, &Notifier::changed, &screen, [&changes] { ++changes; });

    auto questCard = rig.card(quest, "quest");
    auto pastCard = rig.card(past);
    auto soonCard = rig.card(soon);
    // The one already over goes after the first frame; the quest stays.
    EXPECT_TRUE(pinned("ev-past"));
    ASSERT_TRUE(waitUntil([&] { return !pinned("ev-past"); }));
    EXPECT_TRUE(pinned("q-pin"));
    EXPECT_TRUE(pinned("ev-soon"));
    EXPECT_EQ(changes, 1);
    rig.timers->advance(5000);
    EXPECT_TRUE(soonCard->isLocked());
    // No wait here: the tick that locks the card also removes the pin.
    EXPECT_FALSE(pinned("ev-soon"));
    EXPECT_EQ(changes, 2);
    // A further minute of ticks on ended events must not change the feed again.
    rig.timers->advance(60000);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(pinned("q-pin"));
}

TEST(EventQuestCardTest, ConfirmationClosesItselfAfterTwoAndAHalfSeconds)
{
    EventRig rig;
    QWidget window;
    window.resize(800, 700);
    // The window owns the host, which has to exist before a dialog is opened on that window.
    auto* overlay = new OverlayHost(&window);
    window.show();
    QPointer<EventConfirmationDialog> dialog =
        EventConfirmationDialog::open(rig.app.container(), &window, "Open day", "2026-01-05");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->hasDateRow());
    EXPECT_EQ(overlay->sheets().size(), 1);
    EXPECT_TRUE(dialog->findChild<QLabel*>() != nullptr);
    // 2499 + 1 = 2500 ms, so the sheet is checked on both sides of its limit.
    rig.timers->advance(2499);
    EXPECT_EQ(overlay->sheets().size(), 1);
    rig.timers->advance(1);
    EXPECT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    QPointer<EventConfirmationDialog> undated =
        EventConfirmationDialog::open(rig.app.container(), &window, "Evento", "");
    ASSERT_TRUE(undated);
    EXPECT_FALSE(undated->hasDateRow());
}
