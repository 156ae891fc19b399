/*
 * Checks the pinned showcase from its pure functions up to the whole widget: countdown texts and
 * colours, titles, filter chips, paging, banners, ticking and what a tap opens. ShowcaseRig fixes
 * the time, owns the window the showcases live in and writes each tap into a list of strings, so a
 * test can compare both what was called and in which order. Posts go through PinnedShowcase into a
 * pager that holds one card for each post of the chosen filter. Timed cards tick on the manual
 * timers, while painting and animation need the real event loop, hence the waits.
 */
#include "features/community/pinned_showcase.h"

#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "features/community/banners/banner_card_view.h"
#include "features/community/pinned_pager.h"
#include "features/live/intent_sheets.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/theme/profile_palette.h"
#include "core/theme/theme.h"
#include "features/community/mention_autocomplete_field.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace pinnedshowcase;

namespace {

const QDateTime kShowcaseNow(QDate(2026, 4, 1), QTime(10, 0), Qt::UTC);

// The window comes after the app and so is destroyed first, taking its showcases with it while the
// container they were built on still exists.
struct ShowcaseRig {
    testutil::TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kShowcaseNow);
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>(clock);
    QWidget window;
    QStringList calls;

    ShowcaseRig()
    {
        // The overrides precede the first showcase, whose cards then read the time and arm their
        // timers on the manual clock.
        app.container().overrideWith<Clock>(clockProvider, clock);
        app.container().overrideWith<TimerSource>(communityTimersProvider, timers);
        window.resize(720, 800);
        window.show();
    }
    // The window owns the showcase, so the pointer is good until the rig goes or a test deletes
    // it. Unless allActions is set, only the tap on a post has a handler, which is how the tests
    // get a showcase without booking.
    PinnedShowcase* make(QList<QJsonObject> posts, std::optional<QJsonObject> gym = {}, bool allActions = false)
    {
        PinnedShowcaseActions a;
        a.onPostTap = [this](const QJsonObject& p) { calls << "post:" + p.value("id").toString(); };
        if (allActions) {
            a.onGymTap = [this] { calls << "gym"; };
            a.onBook = [this] { calls << "book"; };
            a.onTrainerTap = [this](const QString& id) { calls << "trainer:" + id; };
        }
        auto* s = new PinnedShowcase(app.container(), std::move(posts), std::move(gym), a, &window);
        // The window has no layout, so the size has to be given by hand.
        s->setGeometry(0, 0, 720, 600);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        s->show();
        return s;
    }
};

QJsonArray trainers(int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"id", QStringLiteral("t%1").arg(i)}, {"username", QStringLiteral("coach%1").arg(i)}});
    return out;
}

// A negative number gives a promotion that has already expired. The text carries the UTC mark, so
// the machine's zone plays no part.
QJsonObject promoIn(qint64 secondsLeft)
{
    return {{"id", "p"}, {"post_type", "promo"},
            {"expires_at", kShowcaseNow.addSecs(secondsLeft).toString(Qt::ISODate)}};
}

// A missing label gives a marker text, so the comparison fails with a readable message instead of
// a crash.
QString textOf(QWidget* root, const char* name)
{
    auto* l = root->findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<none>");
}

} // namespace

TEST(PinnedShowcaseTest, TrainerStackShowsFourAndCountsTheRest)
{
    struct Case {
        int listed;
        // No value leaves trainer_count out of the gym, and the length of the list then serves as
        // the total.
        std::optional<int> count;
        int avatars;
        const char* line;
    };
    // At most four avatars are drawn and the rest is the total less those drawn: 6 - 4 = 2, and 10
    // - 3 = 7. A total of 2 with three listed would give -1, so no rest is shown.
    for (const Case& c : {Case{6, std::nullopt, 4, "4 trainer · +2"}, Case{3, 10, 3, "3 trainer · +7"},
                          Case{3, 2, 3, "3 trainer"}}) {
        SCOPED_TRACE(c.line);
        ShowcaseRig rig;
        QJsonObject gym{{"name", "Corvanta Fit"}, {"trainers", trainers(c.listed)}};
        if (c.count)
            gym.insert("trainer_count", *c.count);
        PinnedShowcase* s = rig.make({}, gym, true);
        EXPECT_EQ(int(s->findChildren<QWidget*>("showcaseTrainerAvatar").size()), c.avatars);
        EXPECT_EQ(textOf(s, "showcaseTrainerLine"), QString::fromUtf8(c.line));
        // The second avatar belongs to t1, so the callback must carry the id of the trainer
        // clicked and not just of the first.
        QTest::mouseClick(s->findChildren<QWidget*>("showcaseTrainerAvatar").at(1), Qt::LeftButton);
        s->findChild<QPushButton*>("showcaseBook")->click();
        EXPECT_EQ(rig.calls, (QStringList{"trainer:t1", "book"}));
    }
}

TEST(PinnedShowcaseTest, FiguresAndAnEmptyShowcase)
{
    EXPECT_EQ(figuresLine({{"member_count", 1}}), QStringLiteral("1 membro"));
    EXPECT_EQ(figuresLine({{"member_count", 2}, {"checkins_today", 5}, {"city", "Milano"}}),
              QStringLiteral("2 membri · 🔥 5 check-in oggi · Milano"));
    // A count of zero is left out rather than written as 0 members.
    EXPECT_EQ(figuresLine({{"member_count", 0}}), QString());
    ShowcaseRig rig;
    PinnedShowcase* empty = rig.make({});
    // make asks for a height of 600, so zero shows that an empty showcase holds itself to no
    // height.
    EXPECT_EQ(empty->height(), 0);
    // Without actions: no booking button, and the gym has no second row without trainers.
    PinnedShowcase* bare = rig.make({}, QJsonObject{{"name", "Solo"}});
    EXPECT_FALSE(bare->findChild<QPushButton*>("showcaseBook"));
    EXPECT_FALSE(bare->findChild<QWidget*>("showcaseTrainerStack"));
}

TEST(PinnedShowcaseTest, CountdownTextsAndColours)
{
    struct Case {
        const char* name;
        QJsonObject post;
        // No value means the card has no such line at all, which differs from an empty text.
        std::optional<const char*> meta;
        QColor colour;
    };
    // From a day up the text has days and hours and drops the minutes: 30 h 30 min is 1g 6h, and
    // zero hours are left out. Below a day it has hours and minutes, with zero minutes kept, as in
    // 8h 0min. The colour turns at the same point: exactly 24 h is still amber, anything less is
    // red. An expiry that can't be read counts as none. 12:00 at +02:00 is 10:00 UTC, so that case
    // is exactly two days away.
    const QList<Case> cases{
        {"30 h 30 min", promoIn(30 * 3600 + 30 * 60), "Scade fra 1g 6h",
         ShowcaseColors::promoAmber},
        {"a whole day", promoIn(24 * 3600), "Scade fra 1g", ShowcaseColors::promoAmber},
        {"23 h 30 min 30 s", promoIn(23 * 3600 + 30 * 60 + 30), "Scade fra 23h 30min",
         AppColors::error},
        {"40 min 30 s", promoIn(40 * 60 + 30), "Scade fra 40min", AppColors::error},
        {"under a minute", promoIn(59), "Scade fra <1min", AppColors::error},
        {"past", promoIn(-1), "Scade fra scaduta", AppColors::error},
        {"no expiry", {{"post_type", "promo"}}, std::nullopt, ShowcaseColors::promoAmber},
        {"unreadable",
         {{"post_type", "promo"}, {"expires_at", "domani"}},
         std::nullopt,
         ShowcaseColors::promoAmber},
        // No zone: UTC, whatever the machine's zone.
        {"zoneless",
         {{"post_type", "promo"}, {"expires_at", "2026-04-01T18:00:00"}},
         "Scade fra 8h 0min",
         AppColors::error},
        {"an offset",
         {{"post_type", "promo"}, {"expires_at", "2026-04-03T12:00:00+02:00"}},
         "Scade fra 2g",
         ShowcaseColors::promoAmber},
        {"event, date and time",
         {{"post_type", "event"}, {"event_date", "2026-04-05"}, {"event_time", "18:00"}},
         "5 apr 2026 · 18:00",
         ShowcaseColors::eventBlue},
        {"event, date alone",
         {{"post_type", "event"}, {"event_date", "2026-04-05"}},
         "5 apr 2026",
         ShowcaseColors::eventBlue},
        {"event without date",
         {{"post_type", "event"}, {"event_time", "18:00"}},
         std::nullopt,
         ShowcaseColors::eventBlue},
        {"quest",
         {{"post_type", "quest"}, {"quest_xp_reward", 50}},
         "+50 XP",
         ShowcaseColors::questViolet},
        {"quest without reward",
         {{"post_type", "quest"}},
         std::nullopt,
         ShowcaseColors::questViolet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The time is passed in, so the style can be checked without an app, a clock or a widget.
        const PostStyle style = styleFor(c.post, kShowcaseNow);
        EXPECT_EQ(style.meta, c.meta ? std::optional<QString>(QString::fromUtf8(*c.meta)) : std::nullopt);
        EXPECT_EQ(style.colour, c.colour);
    }
    EXPECT_EQ(styleFor({{"post_type", "image"}}, kShowcaseNow).label, QStringLiteral("FOTO"));
    EXPECT_EQ(styleFor({{"post_type", "quest"}}, kShowcaseNow).label, QStringLiteral("QUEST"));
    // A post without a type gets the label of a notice.
    EXPECT_EQ(styleFor({}, kShowcaseNow).label, QStringLiteral("AVVISO"));
    // 1800 s is half an hour, which is dropped once there are days.
    EXPECT_EQ(formatRemaining(2 * 86400 + 5 * 3600 + 1800), QStringLiteral("2g 5h"));
}

TEST(PinnedShowcaseTest, TitleAndBodyOfTheContent)
{
    struct Case {
        const char* content;
        const char* title;
        const char* body;
    };
    // The title is the first line that isn't blank and the body joins the later ones with single
    // spaces, skipping blank lines and trimming the ends. Text with no such line falls back to the
    // title Post.
    const QList<Case> cases{
        {"\n\nSconto estate\n", "Sconto estate", ""},
        {"  \n\t\n", "Post", ""},
        {"Titolo\nseconda riga\n\nterza riga  \n", "Titolo", "seconda riga terza riga"},
        {"", "Post", ""},
    };
    ShowcaseRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        PinnedCard card(rig.app.container(), {{"content", c.content}}, {});
        EXPECT_EQ(card.titleText(), QString::fromUtf8(c.title));
        EXPECT_EQ(card.bodyText(), QString::fromUtf8(c.body));
    }
    // Content that is absent is handled like content that is empty.
    PinnedCard none(rig.app.container(), {}, {});
    EXPECT_EQ(none.titleText(), QStringLiteral("Post"));
}

TEST(PinnedShowcaseTest, ChipsCountOverAllPostsAndFilterThePages)
{
    ShowcaseRig rig;
    // Images, texts and posts without a type all count as news, which makes three here beside two
    // promotions and one quest.
    const QList<QJsonObject> posts{{{"id", "p1"}, {"post_type", "promo"}, {"content", "Sconto"}},
                                   {{"id", "q1"}, {"post_type", "quest"}, {"quest_xp_reward", 50}},
                                   {{"id", "n1"}, {"post_type", "image"}},
                                   {{"id", "n2"}},
                                   {{"id", "p2"}, {"post_type", "promo"}},
                                   {{"id", "n3"}, {"post_type", "text"}}};
    PromoPager* pager = rig.make(posts)->pager();
    ASSERT_TRUE(pager);
    QStringList chips;
    // The ~ marks a dimmed chip, one whose category has no posts.
    for (Category c : categories())
        chips << QStringLiteral("%1=%2%3").arg(categoryLabel(c)).arg(pager->chip(c)->count())
                     .arg(pager->chip(c)->isDimmed() ? "~" : "");
    EXPECT_EQ(chips, (QStringList{"Tutti=6", "Promo=2", "Eventi=0~", "News=3", "Sfide=1"}));
    EXPECT_TRUE(pager->chip(Category::all)->isSelected());
    EXPECT_EQ(pager->pillText(), QStringLiteral("1 / 6"));
    EXPECT_TRUE(pager->isPillShown());

    // On the fourth card, another chip: the first card of the new filter.
    pager->jumpToPage(3);
    // Pages count from zero and the pill from one, so page 3 reads 4 / 6.
    EXPECT_EQ(pager->currentPage(), 3);
    EXPECT_EQ(pager->pillText(), QStringLiteral("4 / 6"));
    EXPECT_EQ(pager->dots()->current(), 3);
    QTest::mouseClick(pager->chip(Category::news), Qt::LeftButton);
    EXPECT_EQ(pager->selectedFilter(), Category::news);
    EXPECT_EQ(pager->currentPage(), 0);
    // The scroll position must go back along with the page number, or the view would stay on a
    // later card.
    EXPECT_EQ(pager->pageArea()->horizontalScrollBar()->value(), 0);
    QStringList ids;
    for (PinnedCard* card : pager->cards())
        ids << card->post().value("id").toString();
    EXPECT_EQ(ids, (QStringList{"n1", "n2", "n3"}));
    EXPECT_EQ(pager->pillText(), QStringLiteral("1 / 3"));
    EXPECT_EQ(pager->dots()->count(), 3);
    EXPECT_EQ(pager->chip(Category::all)->count(), 6); // counts stay over all posts
    // The chip already chosen changes nothing.
    pager->jumpToPage(2);
    pager->chip(Category::news)->click();
    // A real change of filter would have gone back to page 0.
    EXPECT_EQ(pager->currentPage(), 2);

    // A chip without posts: its line, no pages.
    pager->chip(Category::event)->click();
    // The dimmed chip still takes the click and becomes the filter.
    EXPECT_TRUE(pager->isEmptyShown());
    EXPECT_EQ(pager->emptyText(), QStringLiteral("Nessun contenuto in “Eventi”"));
    EXPECT_FALSE(pager->isPillShown());
    EXPECT_FALSE(pager->dots()->isVisibleTo(pager));

    // One post: no pill and no dots.
    pager->chip(Category::challenge)->click();
    // Asserted, since first() on an empty list is undefined.
    ASSERT_EQ(pager->cards().size(), 1);
    EXPECT_EQ(pager->cards().first()->style().label, QStringLiteral("QUEST"));
    EXPECT_FALSE(pager->isPillShown());
    EXPECT_FALSE(pager->dots()->isVisibleTo(pager));
}

TEST(PinnedShowcaseTest, NewsWithoutPostsAndNothingPinned)
{
    ShowcaseRig rig;
    PromoPager* pager = rig.make({{{"id", "p1"}, {"post_type", "promo"}}, {{"id", "e1"}, {"post_type", "event"}}})->pager();
    pager->chip(Category::news)->click();
    EXPECT_EQ(pager->emptyText(), QStringLiteral("Nessun contenuto in “News”"));
    EXPECT_TRUE(pager->isEmptyShown());
    // Without posts there is no pager at all; the gym header still shows.
    PinnedShowcase* gymOnly = rig.make({}, QJsonObject{{"name", "Solo"}});
    EXPECT_EQ(gymOnly->pager(), nullptr);
    // The size hint is what the header asks for by itself; the height would also reflect what make
    // has set.
    EXPECT_GT(gymOnly->sizeHint().height(), 0);
}

TEST(PinnedShowcaseTest, DraggingTurnsPagesAtTheHalfWayPointAndATapOpensThePost)
{
    ShowcaseRig rig;
    PromoPager* pager = rig.make({{{"id", "a"}}, {{"id", "b"}}, {{"id", "c"}}})->pager();
    QScrollBar* bar = pager->pageArea()->horizontalScrollBar();
    // A page is as wide as the viewport, so page n rests at n * w on the scroll bar.
    const int w = pager->pageArea()->viewport()->width();
    ASSERT_GT(w, 0);
    // The current page is the nearest one: 0.4 of a width is still page 0, 0.6 is already page 1.
    bar->setValue(w * 4 / 10);
    EXPECT_EQ(pager->currentPage(), 0);
    bar->setValue(w * 6 / 10);
    EXPECT_EQ(pager->currentPage(), 1);
    EXPECT_EQ(pager->pillText(), QStringLiteral("2 / 3"));
    EXPECT_TRUE(pager->dots()->isAnimating());
    // The dots must be at rest before the next steps start another page change.
    ASSERT_TRUE(testutil::waitUntil([&] { return !pager->dots()->isAnimating(); }));

    // A drag by the mouse on the second card: past a fifth of the page it settles on the third,
    // and the release opens nothing.
    pager->jumpToPage(1);
    // The jump has put page 1 squarely in view; the scrolling above had left the bar at 0.6 of a
    // width.
    PinnedCard* second = pager->cards().at(1);
    const QPoint mid = second->rect().center();
    QTest::mousePress(second, Qt::LeftButton, {}, mid);
    // Built by hand so that the move reports the left button as held, which makes it a drag. A
    // third of the width is more than a fifth but less than half, so the nearest-page rule alone
    // would bring the second card back.
    QMouseEvent move(QEvent::MouseMove, QPointF(mid - QPoint(w / 3, 0)), second->mapToGlobal(QPointF(mid - QPoint(w / 3, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(second, &move);
    QTest::mouseRelease(second, Qt::LeftButton, {}, mid - QPoint(w / 3, 0));
    // The release only starts the settling, so the test waits until the bar rests on the third
    // page at 2 * w.
    ASSERT_TRUE(testutil::waitUntil([&] { return bar->value() == 2 * w; }));
    EXPECT_EQ(pager->currentPage(), 2);
    EXPECT_EQ(rig.calls, QStringList());
    // Press and release on one spot is a tap, and this one does open the post.
    QTest::mouseClick(pager->cards().at(2), Qt::LeftButton);
    EXPECT_EQ(rig.calls, QStringList{"post:c"});
}

TEST(PinnedShowcaseTest, ABannerPostIsDrawnAsABannerWithTheStylesPill)
{
    ShowcaseRig rig;
    // The headline decides: one with text makes a banner and is trimmed, one of blanks leaves an
    // ordinary card.
    PromoPager* pager = rig.make({{{"id", "b1"}, {"post_type", "promo"}, {"banner_headline", "  Estate  "},
                                   {"banner_text_color", "#112233"}, {"expires_at", "2026-04-01T12:00:00Z"}},
                                  {{"id", "n1"}, {"banner_headline", "   "}}})->pager();
    PinnedCard* banner = pager->cards().at(0);
    ASSERT_TRUE(banner->isBanner());
    EXPECT_FALSE(pager->cards().at(1)->isBanner());
    const BannerCardInputs& in = banner->banner()->inputs();
    EXPECT_EQ(in.headline, QStringLiteral("Estate"));
    EXPECT_EQ(in.categoryLabel.value_or(""), QStringLiteral("PROMO"));
    EXPECT_EQ(in.categoryAccent, AppColors::error); // two hours left
    EXPECT_EQ(in.textColor, QColor(0x11, 0x22, 0x33));
    // The post gives no opacity, so this is the card's own default.
    EXPECT_DOUBLE_EQ(in.overlayOpacity, 0.55);
    // The click lands on the inner banner widget, yet must reach the same onPostTap as an ordinary
    // card.
    QTest::mouseClick(banner->banner(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(rig.calls, QStringList{"post:b1"});
}

TEST(PinnedShowcaseTest, OnlyTimedCardsTickAndOnlyTheShownOneRepaints)
{
    ShowcaseRig rig;
    QList<QJsonObject> posts;
    for (int i = 0; i < 5; ++i)
        posts << QJsonObject{{"id", QStringLiteral("p%1").arg(i)}, {"post_type", "promo"},
                             {"expires_at", kShowcaseNow.addSecs(2 * 3600).toString(Qt::ISODate)}};
    posts << QJsonObject{{"id", "t"}, {"post_type", "text"}} << QJsonObject{{"id", "i"}, {"post_type", "image"}}
          << QJsonObject{{"id", "e"}, {"post_type", "event"}} << QJsonObject{{"id", "q"}, {"post_type", "quest"}};
    PinnedShowcase* s = rig.make(posts);
    PromoPager* pager = s->pager();
    QStringList ticking;
    for (PinnedCard* card : pager->cards())
        if (card->isTicking())
            ticking << card->post().value("id").toString();
    EXPECT_EQ(ticking, (QStringList{"p0", "p1", "p2", "p3", "p4", "e", "q"}));
    // Five promotions, the event and the quest. The last two tick even without a date, while text
    // and image arm nothing.
    EXPECT_EQ(rig.timers->armedCount(true), 7);
    pager->jumpToPage(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return pager->cards().at(1)->paintCount() > 0; }));
    // Paints still waiting are let through first; otherwise they would come after the counts are
    // taken and look like repaints caused by the tick.
    QCoreApplication::processEvents();
    QList<int> before;
    for (PinnedCard* card : pager->cards())
        before << card->paintCount();
    // One minute takes the two hours left down to 1h 59min.
    rig.timers->advance(60000);
    ASSERT_TRUE(testutil::waitUntil([&] { return pager->cards().at(1)->paintCount() > before.at(1); }));
    QCoreApplication::processEvents();
    for (int i = 0; i < pager->cards().size(); ++i)
        if (i != 1) {
            // The hidden cards have ticked as well, but a tick must not paint what is out of view.
            EXPECT_EQ(pager->cards().at(i)->paintCount(), before.at(i)) << i;
        }
    EXPECT_EQ(pager->cards().at(1)->style().meta.value_or(""), QStringLiteral("Scade fra 1h 59min"));
    // A card scrolled into view paints the time of now, not of its creation.
    pager->jumpToPage(3);
    ASSERT_TRUE(testutil::waitUntil([&] { return pager->cards().at(3)->paintCount() > before.at(3); }));
    EXPECT_EQ(pager->cards().at(3)->style().meta.value_or(""), QStringLiteral("Scade fra 1h 59min"));
    // Gone before its first minute: no timer left behind.
    delete s;
    // Deleting the showcase deletes its cards, and each must give up its timer on the way.
    EXPECT_EQ(rig.timers->armedCount(), 0);
}

TEST(PinnedShowcaseTest, ATappedPostFollowsItsBannerLinkElseOpensThePromotionSheet)
{
    ShowcaseRig rig;
    QStringList pushed;
    QStringList sheets;
    AppNavigator::Handlers handlers;
    handlers.push = [&pushed](const QString& location, const QVariant&, PageTransition) { pushed << location; };
    // The handlers have to be installed before openPost, since they are what records where it
    // leads.
    rig.app.container().read(appNavigatorProvider)->install(handlers);
    rig.app.container().read(intentSheetsProvider)->promoDetail = [&sheets](QWidget*, const QVariantMap& item) {
        sheets << item.value("id").toString();
    };
    const QJsonObject gym{{"owner_id", "own-1"}};
    // The me in the link is replaced by the gym's owner_id, which gives /gym/own-1.
    openPost(&rig.window, rig.app.container(), gym, {{"id", "b1"}, {"banner_cta_target", "corvanta://gym/me"}});
    // A web link is not a place inside the app, so this post opens the sheet just like one without
    // a link.
    openPost(&rig.window, rig.app.container(), gym, {{"id", "b2"}, {"banner_cta_target", "https://example.org"}});
    openPost(&rig.window, rig.app.container(), gym, {{"id", "p3"}});
    EXPECT_EQ(pushed, QStringList{"/gym/own-1"});
    EXPECT_EQ(sheets, (QStringList{"b2", "p3"}));
}
