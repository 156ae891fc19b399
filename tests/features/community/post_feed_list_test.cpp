/*
 * Exercises the scrolling list of posts, which paints its rows through a delegate and keeps real
 * cards for only some of them. The rig's builder counts each card it makes, and the delegate
 * counts its renders and its sketches, the card-less drawings used while rows move. A test notes
 * these counters, changes the posts, the scroll position or the time, and compares. Clicks go to
 * the list's viewport and have to find their way to the right part of the right card. Painting
 * partly waits for the event loop, so tests either poll for a counter to rise or force a repaint.
 */
#include "features/community/post_feed_list.h"
#include "features/community/mention_autocomplete_field.h"

#include "core/platform/app_navigator.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "features/community/event_quest_card.h"
#include "features/community/post_card.h"
#include "features/community/post_media.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The times in the posts are set against this instant: created_at is two hours earlier, and the
// promotion's expiry and the countdown's start are computed from it.
const QDateTime kFeedListNow(QDate(2026, 4, 1), QTime(10, 0), Qt::UTC);

// The number is written into the id, the author, the text and the likes, so a card tells which row
// it belongs to: 3 gives p3, u3, utente_3 and 3 likes.
QJsonObject feedListPost(int i, const QString& type = QStringLiteral("text"))
{
    QJsonObject post{{"id", QStringLiteral("p%1").arg(i)},
                     {"author_id", QStringLiteral("u%1").arg(i)},
                     {"author_username", QStringLiteral("utente_%1").arg(i)},
                     {"author_role", "client"},
                     {"post_type", type},
                     {"content", QStringLiteral("Allenamento numero %1 completato, ottima sessione!").arg(i)},
                     {"created_at", "2026-04-01T08:00:00Z"},
                     {"like_count", i}};
    return post;
}

struct FeedListRig {
    TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kFeedListNow);
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>(clock);
    QWidget window;
    QStringList calls;
    QStringList pushed;
    QStringList tapped;
    // Calls of the builder, not cards alive: a card that is dropped and made again counts twice.
    int built = 0;
    QStringList builtIds;
    PostFeedList* list = nullptr;

    FeedListRig()
    {
        app.container().overrideWith<Clock>(clockProvider, clock);
        app.container().overrideWith<TimerSource>(communityTimersProvider, timers);
        AppNavigator::Handlers handlers;
        handlers.push = [this](const QString& location, const QVariant&, PageTransition) { pushed << location; };
        app.container().read(appNavigatorProvider)->install(handlers);
        window.resize(560, 800);
        new OverlayHost(&window);
        list = new PostFeedList(
            [this](const QJsonObject& post, QWidget* parent) {
                ++built;
                // Taken out as a copy, because the callbacks outlive this call and must not refer
                // to the post passed in.
                const QString id = post.value("id").toString();
                builtIds << id;
                PostCardActions a;
                a.onLike = [this, id] { calls << "like:" + id; };
                a.onComment = [this, id] { calls << "comment:" + id; };
                a.onSave = [this, id] { calls << "save:" + id; };
                a.onParticipate = [this, id] { calls << "participate:" + id; };
                a.openProfile = [this](const QString& kind, const QString& pid) { calls << kind + ":" + pid; };
                return new PostCard(app.container(), post, a, false, "local", parent);
            },
            &window);
        list->setGeometry(0, 0, 560, 800);
        QObject::connect(list, &PostFeedList::postTapped, &window,
                         [this](const QJsonObject& post) { tapped << post.value("id").toString(); });
        window.show();
    }
    // Sets the posts and waits for the first drawing. The counter is read before setPosts(), as a
    // drawing done inside that call would otherwise be missed. Posts that cause no new drawing
    // would make the wait fail, so later updates that may draw nothing should call setPosts()
    // directly. The ASSERT only leaves this helper, not the test that called it.
    void show(QList<QJsonObject> posts)
    {
        const int before = list->cardDelegate()->renderCount();
        list->setPosts(std::move(posts));
        ASSERT_TRUE(waitUntil([&] { return list->cardDelegate()->renderCount() > before; }));
        QCoreApplication::processEvents();
    }
    // Posts 0 to count - 1.
    void showPosts(int count)
    {
        QList<QJsonObject> posts;
        for (int i = 0; i < count; ++i)
            posts << feedListPost(i);
        show(std::move(posts));
    }
    // Where a part of a row's card sits in the viewport.
    QPoint at(int row, QWidget* part, QPoint inPart = {}) const
    {
        PostCard* card = list->cardAt(row);
        // No point, or QPoint(0, 0), means the middle of the part.
        const QPoint local = inPart.isNull() ? part->rect().center() : inPart;
        // The row's corner in the viewport plus the part's offset inside the card. With a row
        // starting at y 200 and a part whose middle is 300 down the card, the result is y 500. The
        // part must be a descendant of that card, as mapTo() requires.
        return list->visualRect(list->feedModel()->index(row)).topLeft() + part->mapTo(card, local);
    }
    // Sent to the viewport and not to the card, so that the list's own passing on of clicks is
    // what gets tested.
    void click(const QPoint& p) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p); }
};

} // namespace

TEST(PostFeedListTest, OnlyRowsNearTheScreenHoldACard)
{
    FeedListRig rig;
    QList<QJsonObject> posts;
    for (int i = 0; i < 300; ++i)
        posts << feedListPost(i);
    rig.show(posts);
    EXPECT_EQ(rig.list->feedModel()->rowCount(), 300);
    EXPECT_GT(rig.built, 0);
    // The bound leaves room for some rows beyond the screen, but is far below the 300 posts.
    EXPECT_LT(rig.built, 20) << "cards are built for the rows drawn, not for the whole list";

    // Forty steps of 700 pixels, with events handled after each, bring many rows past the screen,
    // so that the limit on kept cards is put to the test.
    for (int step = 0; step < 40; ++step) {
        rig.list->verticalScrollBar()->setValue(rig.list->verticalScrollBar()->value() + 700);
        QCoreApplication::processEvents();
    }
    rig.list->verticalScrollBar()->setValue(rig.list->verticalScrollBar()->maximum());
    // The list is 800 high, so y 790 is just above its lower edge, where the last of the 300 rows
    // must be.
    ASSERT_TRUE(waitUntil([&] { return rig.list->indexAt(QPoint(10, 790)).row() == 299; }));
    EXPECT_LE(rig.list->cardDelegate()->keptCards(), PostCardDelegate::kKeptCards);

    // The next page keeps the cards already built.
    PostCard* first = rig.list->cardAt(299);
    posts << feedListPost(300) << feedListPost(301);
    rig.list->setPosts(posts);
    EXPECT_EQ(rig.list->feedModel()->rowCount(), 302);
    // The same object is expected, not just an equal card: adding rows at the end must not rebuild
    // those before them.
    EXPECT_EQ(rig.list->cardAt(299), first);
}

TEST(PostFeedListTest, RowsComingIntoViewWhileScrollingAreSketchedUntilTheListStops)
{
    FeedListRig rig;
    rig.showPosts(200);
    const int built = rig.built;
    const int renders = rig.list->cardDelegate()->renderCount();
    QScrollBar* bar = rig.list->verticalScrollBar();

    // Two screens a frame, twice: the rows on the screen are drawn without a card.
    bar->setValue(bar->value() + 1600);
    // repaint() paints at once, without going back to the event loop, so the list cannot come to
    // rest between the move and the drawing. A wait here instead would let cards be built.
    rig.list->viewport()->repaint();
    const QString passed = rig.list->indexAt(QPoint(10, 10)).data(PostFeedModel::idRole).toString();
    bar->setValue(bar->value() + 1600);
    rig.list->viewport()->repaint();
    const QString top = rig.list->indexAt(QPoint(10, 10)).data(PostFeedModel::idRole).toString();
    EXPECT_EQ(rig.built, built) << "no card is built while the rows move";
    EXPECT_EQ(rig.list->cardDelegate()->renderCount(), renders);
    EXPECT_GT(rig.list->cardDelegate()->sketchCount(), 0);

    // Once they stop, the rows shown get their real cards; a row that only passed by none.
    ASSERT_TRUE(waitUntil([&] { return rig.builtIds.contains(top); }));
    ASSERT_TRUE(waitUntil([&] { return rig.list->cardDelegate()->renderCount() > renders; }));
    // Checked only after the top row has its card and a render has been counted; before that it
    // would hold trivially.
    EXPECT_FALSE(rig.builtIds.contains(passed));
    const int sketches = rig.list->cardDelegate()->sketchCount();
    rig.list->viewport()->repaint();
    EXPECT_EQ(rig.list->cardDelegate()->sketchCount(), sketches) << "a still list draws its cards";
    const int topRow = rig.list->indexAt(QPoint(10, 10)).row();
    // Row n holds post n, so the author's name proves that the row got its own card and not that
    // of another row.
    EXPECT_EQ(rig.list->cardAt(topRow)->authorName(), QStringLiteral("utente_%1").arg(topRow));
}

TEST(PostFeedListTest, AFrameOfAMoveStalledPastTheSettleTimeIsSketchedThroughout)
{
    FeedListRig rig;
    rig.showPosts(200);
    const int built = rig.built;
    QScrollBar* bar = rig.list->verticalScrollBar();
    QWidget* viewport = rig.list->viewport();

    // The frame after a move is drawn in two halves, the process held up between them longer
    // than the settle time (a busy machine): the list has not stopped, the lower rows too are
    // sketched.
    bar->setValue(bar->value() + 1600);
    const QRect upper(0, 0, viewport->width(), viewport->height() / 2);
    // bottom() is the last line inside the upper half, hence the + 1. In a viewport 800 high the
    // upper half covers 0 to 399 and the lower starts at 400, with no line drawn twice or left
    // out.
    const QRect lower(0, upper.bottom() + 1, viewport->width(), viewport->height() - upper.height());
    viewport->repaint(upper);
    const int upperSketches = rig.list->cardDelegate()->sketchCount();
    ASSERT_GT(upperSketches, 0);
    // Sleeping blocks the thread, so no event is handled although more than the settle time goes
    // by. A list that went by elapsed time alone would take itself for stopped and build cards in
    // the lower half.
    QThread::msleep(PostCardDelegate::kSettleMs + 60);
    viewport->repaint(lower);
    EXPECT_GT(rig.list->cardDelegate()->sketchCount(), upperSketches);
    EXPECT_EQ(rig.built, built) << "no card is built in a frame of the move";

    // Once the event loop sees no move for the settle time, the rows shown get their cards.
    const QString bottom = rig.list->indexAt(QPoint(10, viewport->height() - 10)).data(PostFeedModel::idRole).toString();
    // The row comes from the lower half, the one drawn after the stall, and gets its card only now
    // that events are handled again.
    ASSERT_TRUE(waitUntil([&] { return rig.builtIds.contains(bottom); }));
}

TEST(PostFeedListTest, ClicksReachTheCardsPartsAndATapElsewhereOpensThePost)
{
    FeedListRig rig;
    QJsonObject gym = feedListPost(2);
    gym.insert("posted_as_gym", true);
    // This id has to turn up in the route: the name of a post in the gym's name leads to /gym/g7,
    // not to a user's profile.
    gym.insert("author_id", "g7");
    QJsonObject event = feedListPost(3, "event");
    event.insert("event_title", "Open day");
    event.insert("event_date", "2026-04-03");
    event.insert("event_time", "18:30");
    rig.show({feedListPost(0), feedListPost(1), gym, event});

    PostCard* card = rig.list->cardAt(1);
    rig.click(rig.at(1, card->likeButton()));
    rig.click(rig.at(1, card->saveButton()));
    rig.click(rig.at(1, card->commentButton()));
    EXPECT_EQ(rig.calls, QStringList({"like:p1", "save:p1", "comment:p1"}));
    // A click that a button has taken must not open the post as well.
    EXPECT_TRUE(rig.tapped.isEmpty());

    // The author's name opens his profile; the gym's name its page.
    rig.calls.clear();
    rig.click(rig.at(1, card->findChild<QWidget*>("postAuthor")));
    EXPECT_EQ(rig.calls, QStringList({"user:u1"}));
    PostCard* gymCard = rig.list->cardAt(2);
    rig.click(rig.at(2, gymCard->findChild<QWidget*>("postAuthor")));
    EXPECT_EQ(rig.pushed, QStringList({"/gym/g7"}));

    // The body's text is no button: the tap opens the post.
    rig.click(rig.at(0, rig.list->cardAt(0)->body(), QPoint(4, 4)));
    EXPECT_EQ(rig.tapped, QStringList({"p0"}));

    // The event's button, once the row is on the screen.
    rig.list->scrollTo(rig.list->feedModel()->index(3));
    // The button's place is worked out anew on each poll, since scrolling moves the row.
    ASSERT_TRUE(waitUntil([&] { return rig.list->viewport()->rect().contains(rig.at(3, rig.list->cardAt(3)->eventCard()->button())); }));
    rig.calls.clear();
    rig.click(rig.at(3, rig.list->cardAt(3)->eventCard()->button()));
    EXPECT_EQ(rig.calls, QStringList({"participate:p3"}));
    // Still the one earlier tap: the event's button did not open the post either.
    EXPECT_EQ(rig.tapped, QStringList({"p0"}));
}

TEST(PostFeedListTest, ANewerPostRedrawsItsRowOnly)
{
    FeedListRig rig;
    // A promotion: its parts are restyled when the card is built again.
    const auto promo = [](int likes) {
        QJsonObject post = feedListPost(1, "promo");
        post.insert("content", "Porta un amico: un mese gratis\nPer te e per chi porti, entro domani.");
        // Thirty hours after the fixed instant, which is 2 April at 16:00 UTC, so the promotion is
        // still running.
        post.insert("expires_at", kFeedListNow.addSecs(30 * 3600).toString(Qt::ISODate));
        post.insert("like_count", likes);
        return post;
    };
    rig.show({feedListPost(0), promo(1), feedListPost(2)});
    PostCard* card = rig.list->cardAt(1);
    EXPECT_EQ(card->likeButton()->countText(), "1");
    // Noted before the update, to be compared once the card has been rebuilt.
    const int height = rig.list->visualRect(rig.list->feedModel()->index(1)).height();
    const int built = rig.built;
    const int renders = rig.list->cardDelegate()->renderCount();

    QJsonObject liked = promo(2);
    liked.insert("is_liked_by_me", true);
    // The whole list is handed over again, with rows 0 and 2 equal to what they were. The list has
    // to find by itself that only row 1 differs.
    rig.list->setPosts({feedListPost(0), liked, feedListPost(2)});
    ASSERT_TRUE(waitUntil([&] { return rig.list->cardDelegate()->renderCount() > renders; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.list->cardAt(1), card) << "the row's card is kept";
    EXPECT_EQ(card->likeButton()->countText(), "2");
    EXPECT_EQ(rig.built, built);
    // Exactly one more, so a redraw of either neighbour would fail here.
    EXPECT_EQ(rig.list->cardDelegate()->renderCount(), renders + 1) << "the other rows keep their pictures";
    // Built again for the newer copy, the card keeps its height.
    QCoreApplication::processEvents();
    EXPECT_EQ(card->height(), height);
    EXPECT_EQ(rig.list->visualRect(rig.list->feedModel()->index(1)).height(), height);
}

TEST(PostFeedListTest, AnEventsRowIsDrawnAgainOnlyWhenItsCountdownMoves)
{
    FeedListRig rig;
    QJsonObject soon = feedListPost(0, "event");
    soon.insert("event_title", "Spinning");
    // Two hours ahead, in the device's time.
    soon.insert("event_date", kFeedListNow.toLocalTime().addSecs(7200).date().toString(Qt::ISODate));
    // Date and time are both taken after the two hours are added, so a zone in which they cross
    // midnight gets the next day's date. Leaving out the seconds loses nothing, because the fixed
    // instant falls on a full minute.
    soon.insert("event_time", kFeedListNow.toLocalTime().addSecs(7200).time().toString("HH:mm"));
    rig.show({soon, feedListPost(1)});
    EventQuestCard* event = rig.list->cardAt(0)->eventCard();
    ASSERT_NE(event, nullptr);
    // Two hours before the start there is no countdown yet.
    EXPECT_EQ(event->countdownText(), "");
    const int renders = rig.list->cardDelegate()->renderCount();

    // Far from the start the 15 s ticks move nothing: no row is drawn again.
    rig.timers->advance(5 * 60 * 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.list->cardDelegate()->renderCount(), renders);

    // Into the last ten minutes: each second's value is drawn.
    rig.timers->advance((7200 - 300 - 600) * 1000);
    ASSERT_TRUE(waitUntil([&] { return rig.list->cardDelegate()->renderCount() > renders; }));
    EXPECT_EQ(event->countdownText(), "10:00");
    // A new starting count, so that the next wait is met only by a drawing made after the further
    // second, when 599 s are left.
    const int tenMinutes = rig.list->cardDelegate()->renderCount();
    rig.timers->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return rig.list->cardDelegate()->renderCount() > tenMinutes; }));
    EXPECT_EQ(event->countdownText(), "09:59");
}
