/*
 * Builds post cards straight from a post's JSON and checks which parts appear and where a click on
 * them leads. The rig replaces the clock and the timers, then records two separate outcomes: the
 * card's callbacks go to calls, the navigator's routes to pushed. Tests compare these lists whole,
 * so an extra call or a wrong order fails as well as a missing one. Parts that a post does not
 * call for are expected to be null, not just hidden.
 */
#include "features/community/post_card.h"

#include "core/platform/app_navigator.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "features/community/event_quest_card.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/community/post_media.h"
#include "features/community/promo_cards.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QAction>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// A fixed instant, so that nothing depends on the day the tests run. The event used below, on 2
// April at 18:00, is still to come in whatever time zone the device has.
const QDateTime kCardNow(QDate(2026, 4, 1), QTime(10, 0), Qt::UTC);

struct CardRig {
    TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kCardNow);
    // The timers run on the very clock given to the container. Members are initialised in the
    // order of declaration, so the clock has to stay above this line.
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>(clock);
    QWidget window;
    QStringList calls;
    QStringList pushed;

    CardRig()
    {
        // Both overrides are in place before a card exists, so no card can start with the real
        // clock or timers.
        app.container().overrideWith<Clock>(clockProvider, clock);
        app.container().overrideWith<TimerSource>(communityTimersProvider, timers);
        AppNavigator::Handlers handlers;
        handlers.push = [this](const QString& location, const QVariant&, PageTransition) { pushed << location; };
        app.container().read(appNavigatorProvider)->install(handlers);
        window.resize(520, 900);
        new OverlayHost(&window);
        window.show();
    }
    PostCardActions actions()
    {
        PostCardActions a;
        a.onLike = [this] { calls << "like"; };
        a.onComment = [this] { calls << "comment"; };
        a.onDelete = [this] { calls << "delete"; };
        a.onSave = [this] { calls << "save"; };
        a.onParticipate = [this] { calls << "participate"; };
        // The kind and the id are joined into one entry, for instance "user:o1", which lets one
        // list hold every callback.
        a.openProfile = [this](const QString& kind, const QString& id) { calls << kind + ":" + id; };
        return a;
    }
    PostCard* card(const QJsonObject& post, bool own = false)
    {
        auto* c = new PostCard(app.container(), post, actions(), own, "local", &window);
        // The card is in no layout, so it is given its size by hand; the clicks below need parts
        // that have been laid out.
        c->resize(500, c->sizeHint().height());
        c->show();
        return c;
    }
};

// Clicks the middle of the widget unless a point in its own coordinates is given. QPoint(0, 0)
// counts as null, so the exact top left corner cannot be asked for.
void clickWidget(QWidget* w, QPoint at = {})
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}

} // namespace

TEST(PostCardTest, RolePillAndAuthorLink)
{
    struct Case {
        const char* name;
        QJsonObject post;
        const char* pill;
        const char* call;   // openProfile, or ""
        const char* pushed; // route, or ""
    };
    // Posting in the gym's name outranks the role: with owner o1 the pill is "Palestra", not
    // "Gym", and the name leads to the route /gym/o1 instead of the profile callback. The pill and
    // the link are independent: a nutritionist has a link but no pill, and a gym without an author
    // id has a pill but no link.
    const Case cases[] = {
        {"in the gym's name", {{"posted_as_gym", true}, {"author_role", "owner"}, {"author_id", "o1"}}, "Palestra", "",
         "/gym/o1"},
        {"gym without author", {{"posted_as_gym", true}}, "Palestra", "", ""},
        {"owner", {{"author_role", "owner"}, {"author_id", "o1"}}, "Gym", "user:o1", ""},
        {"trainer", {{"author_role", "trainer"}, {"author_id", "t1"}}, "Trainer", "user:t1", ""},
        {"nutritionist", {{"author_role", "nutritionist"}, {"author_id", "n1"}}, "", "user:n1", ""},
        {"client without id", {{"author_role", "client"}}, "", "", ""},
    };
    CardRig rig;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rig.calls.clear();
        rig.pushed.clear();
        QJsonObject post = k.post;
        post.insert("id", "p1");
        post.insert("author_username", "laura");
        PostCard* card = rig.card(post);
        EXPECT_EQ(card->roleLabel(), k.pill);
        QLabel* pill = card->findChild<QLabel*>("rolePill");
        EXPECT_EQ(pill != nullptr, !QString(k.pill).isEmpty());
        clickWidget(card->findChild<QLabel*>("postAuthor"));
        // Both lists are checked in each case, so a name that should lead nowhere must leave them
        // both empty, and a gym's name must not open a profile too.
        EXPECT_EQ(rig.calls, QString(k.call).isEmpty() ? QStringList() : QStringList{k.call});
        EXPECT_EQ(rig.pushed, QString(k.pushed).isEmpty() ? QStringList() : QStringList{k.pushed});
        // The cards all sit at the same place in the window, so each one goes before the next is
        // built.
        delete card;
    }
    const auto trainer = postRolePill(QJsonObject{{"author_role", "trainer"}});
    ASSERT_TRUE(trainer);
    // The number is read as alpha, red, green, blue, so the leading FF makes the colour opaque.
    EXPECT_EQ(trainer->colour, QColor::fromRgba(0xFF2196F3));
}

TEST(PostCardTest, PinnedStripMenuCountsAndActions)
{
    CardRig rig;
    const QJsonObject post{{"id", "p2"}, {"author_username", "giulia"}, {"content", "Allenamento fatto"},
                           {"is_pinned", true}, {"comment_count", 0}};
    PostCard* own = rig.card(post, true);
    EXPECT_TRUE(own->hasPinnedStrip());
    EXPECT_TRUE(own->findChild<QLabel*>() != nullptr);
    EXPECT_EQ(own->likeButton()->countText(), "0"); // like_count missing writes 0
    EXPECT_EQ(own->commentButton()->countText(), "0");
    // Saving and sharing never show a number here, unlike likes and comments, which write 0 even
    // when there is nothing to count.
    EXPECT_EQ(own->saveButton()->countText(), "");
    EXPECT_EQ(own->shareButton()->countText(), "");
    ASSERT_TRUE(own->menuButton());
    QMenu* menu = own->openMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Elimina");
    menu->actions().first()->trigger();
    clickWidget(own->likeButton());
    clickWidget(own->commentButton());
    clickWidget(own->saveButton());
    // The deletion comes first because the menu entry was triggered before the three buttons were
    // clicked.
    EXPECT_EQ(rig.calls, (QStringList{"delete", "like", "comment", "save"}));

    // A copy of the same post, now unpinned and built with own left false: the strip goes with the
    // flag in the post, the menu with the argument. Without a menu button openMenu() gives null.
    QJsonObject other = post;
    other.insert("is_pinned", false);
    PostCard* theirs = rig.card(other);
    EXPECT_FALSE(theirs->hasPinnedStrip());
    EXPECT_FALSE(theirs->menuButton());
    EXPECT_FALSE(theirs->openMenu());
}

TEST(PostCardTest, BlocksByPostType)
{
    CardRig rig;
    const QJsonArray pictures{QJsonObject{{"url", "http://127.0.0.1:9/b.png"}, {"blurhash", "LEHV6nWB2yk8pyo0adR*.7kCMdnj"}}};
    QJsonObject event{{"id", "e1"}, {"post_type", "event"}, {"content", "Vieni!"}, {"event_title", "Open day"},
                      {"event_date", "2026-04-02"}, {"event_time", "18:00"}, {"image_url", "http://127.0.0.1:9/a.png"},
                      {"additional_image_urls", pictures}};
    PostCard* e = rig.card(event);
    ASSERT_TRUE(e->gallery());
    ASSERT_TRUE(e->eventCard());
    EXPECT_TRUE(e->body());
    // Checked right after the card is built, with no wait for a picture, so the height cannot
    // depend on one having loaded.
    EXPECT_EQ(e->gallery()->height(), 360);
    EXPECT_FALSE(e->promoCard());
    e->eventCard()->button()->click();
    EXPECT_EQ(rig.calls, QStringList{"participate"});

    const QJsonObject promo{{"id", "pr"}, {"post_type", "promo"}, {"content", "Sconto\nsolo oggi"},
                            {"image_url", "http://127.0.0.1:9/a.png"}};
    PostCard* p = rig.card(promo);
    EXPECT_FALSE(p->body()); // the promo card shows the text
    EXPECT_TRUE(p->promoCard());
    EXPECT_TRUE(p->gallery());

    // The post names a source type and also carries a preview of another type; the label is taken
    // from the preview's title.
    const QJsonObject both{{"id", "s"}, {"source_type", "diet"},
                           {"source_preview", QJsonObject{{"type", "split"}, {"title", "Push Pull Legs"}}}};
    PostCard* s = rig.card(both);
    ASSERT_TRUE(s->sourceCard());
    EXPECT_EQ(s->sourceCard()->label(), "Push Pull Legs");
    EXPECT_FALSE(rig.card(QJsonObject{{"id", "t"}, {"content", "ciao"}})->sourceCard());
}

TEST(PostCardTest, FirstCommentLinksItsAuthorUnlessItIsMe)
{
    CardRig rig;
    QJsonObject post{{"id", "p3"}, {"content", "Ciao"},
                     {"first_comment", QJsonObject{{"author_id", "me"}, {"author_username", "giulia"},
                                                   {"content", "Bravissima, continua così"}}}};
    PostCard* mine = rig.card(post);
    ASSERT_TRUE(mine->firstComment());
    EXPECT_FALSE(mine->firstComment()->nameIsLink());
    EXPECT_EQ(mine->firstComment()->text(), "giulia  Bravissima, continua così");
    // Two clicks, one on the name and one on the avatar, yet just one "comment" is recorded and no
    // profile: one's own name and picture are not links.
    clickWidget(mine->firstComment(), mine->firstComment()->nameRect().center());
    clickWidget(mine->firstCommentAvatar());
    EXPECT_EQ(rig.calls, QStringList{"comment"});

    rig.calls.clear();
    // The author id is a JSON number here, not a string, and still has to reach the callback as
    // the text "42".
    post.insert("first_comment", QJsonObject{{"author_id", 42}, {"author_username", "marco"}, {"content", "Top"}});
    PostCard* theirs = rig.card(post);
    ASSERT_TRUE(theirs->firstComment()->nameIsLink());
    clickWidget(theirs->firstComment(), theirs->firstComment()->nameRect().center());
    // Four pixels from the right edge lies outside the name's rectangle, so this click falls to
    // the comment and not to the profile.
    clickWidget(theirs->firstComment(), QPoint(theirs->firstComment()->width() - 4, 6));
    clickWidget(theirs->firstCommentAvatar());
    EXPECT_EQ(rig.calls, (QStringList{"user:42", "comment", "user:42"}));

    post.insert("first_comment", QJsonObject{{"author_username", "x"}});
    EXPECT_FALSE(rig.card(post)->firstComment()); // no content, no preview
    post.insert("first_comment", QJsonObject{{"content", "senza nome"}});
    PostCard* nameless = rig.card(post);
    ASSERT_TRUE(nameless->firstComment());
    // The two spaces that part name and text remain when the name is missing.
    EXPECT_EQ(nameless->firstComment()->text(), "  senza nome");
}

TEST(PostCardTest, ANewerCopyRebuildsTheCard)
{
    CardRig rig;
    QJsonObject post{{"id", "p4"}, {"content", "Ciao"}, {"like_count", 2}};
    PostCard* card = rig.card(post);
    EXPECT_EQ(card->likeButton()->countText(), "2");
    post.insert("like_count", 3);
    post.insert("is_liked_by_me", true);
    post.insert("is_pinned", true);
    card->setPost(post);
    // The button is asked for again after setPost(); a pointer taken before it should not be
    // relied on, as the card is rebuilt.
    EXPECT_EQ(card->likeButton()->countText(), "3");
    EXPECT_TRUE(card->hasPinnedStrip());
}
