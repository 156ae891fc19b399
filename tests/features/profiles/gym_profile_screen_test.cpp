/*
 * Loads the gym page from a scripted backend and checks its header, trainers, posts, showcase and
 * refresh behaviour. GymRig replaces navigation and the promo sheet with recorders, so a tap ends
 * up as a string in `pushed` or `promos`. Tests register the profile answer first and then call
 * open(), which returns once loading has ended; those that need an unfinished load build the
 * screen themselves. With an owner id in the profile, a second request fetches the showcase, which
 * has to be waited for separately.
 */
#include "features/profiles/gym_profile_screen.h"

#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "features/community/pinned_pager.h"
#include "features/community/pinned_showcase.h"
#include "features/live/intent_sheets.h"
#include "features/profiles/user_post_card.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The "o1" in the path must match the id that the tests give to the screen, or the registered
// answers are not used.
const QString kGymPath = QStringLiteral("/api/gyms/o1/profile");

struct GymRig {
    TestApp app;
    QWidget window;
    QStringList pushed;
    QStringList promos;

    GymRig()
    {
        AppNavigator::Handlers handlers;
        handlers.push = [this](const QString& location, const QVariant&, PageTransition) { pushed << location; };
        app.container().read(appNavigatorProvider)->install(handlers);
        // Replaces the function that would open the promo sheet, so a tap on a card records its id
        // instead.
        app.container().read(intentSheetsProvider)->promoDetail = [this](QWidget*, const QVariantMap& item) {
            promos << item.value("id").toString();
        };
        window.resize(1280, 800);
        new OverlayHost(&window);
        window.show();
    }
    standin::StandInBackend& b() { return app.backend(); }
    // The window owns the screen. The wait's outcome is not returned, so a test that depends on
    // the profile has to check for it.
    GymProfileScreen* open()
    {
        auto* s = new GymProfileScreen(app.container(), QStringLiteral("o1"), {}, &window);
        s->setGeometry(window.rect());
        s->show();
        waitUntil([s] { return !s->isLoading(); });
        return s;
    }
};

QString labelText(QWidget* root, const char* name)
{
    auto* l = root->findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<none>");
}

QJsonArray someTrainers(int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"id", QStringLiteral("t%1").arg(i)}, {"username", QStringLiteral("coach%1").arg(i)}});
    return out;
}

} // namespace

TEST(GymProfileScreenTest, AddressChipsTrainersAndPosts)
{
    struct Case {
        const char* name;
        QJsonObject profile;
        const char* address;
        const char* members;
        const char* trainersChip;
        int cards;
        bool noPosts;
    };
    // A street without a city gives no address label, a city alone is enough, and both are joined
    // by a comma. The members chip shows 0 without a count, while the trainers chip is left out
    // when there are none.
    const Case cases[] = {
        {"address without city", {{"name", "Forza"}, {"address", "Via Roma 1"}}, "<none>", "0 membri", "<none>", 0, true},
        {"city alone", {{"city", "Milano"}, {"member_count", 1}}, "Milano", "1 membri", "<none>", 0, true},
        {"both, ten trainers, a post",
         {{"address", "Via Roma 1"}, {"city", "Milano"}, {"member_count", 240}, {"trainers", someTrainers(10)},
          {"posts", QJsonArray{QJsonObject{{"id", "g1"}, {"content", "Nuovi orari"}}}}},
         "Via Roma 1, Milano", "240 membri", "10 trainer", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GymRig rig;
        rig.b().on("GET", kGymPath, Reply::json(c.profile));
        GymProfileScreen* s = rig.open();
        ASSERT_TRUE(s->profile());
        EXPECT_EQ(labelText(s, "gymAddress"), QString::fromUtf8(c.address));
        EXPECT_EQ(labelText(s, "gymMembersChipText"), QString::fromLatin1(c.members));
        EXPECT_EQ(labelText(s, "gymTrainersChipText"), QString::fromLatin1(c.trainersChip));
        EXPECT_EQ(int(s->findChildren<QPushButton*>("gymTrainerCard").size()), c.cards);
        EXPECT_EQ(s->findChild<QLabel*>("gymNoPosts") != nullptr, c.noPosts);
        EXPECT_EQ(int(s->findChildren<UserPostCard*>().size()), c.noPosts ? 0 : 1);
        // A profile without a name, as in the last two cases, gets the title "Palestra".
        EXPECT_EQ(labelText(s, "gymTitle"), c.profile.value("name").toString("Palestra"));
        // No owner: no showcase and no showcase request.
        EXPECT_EQ(rig.b().requestsTo("GET", "/api/community/pinned").size(), 0);
        EXPECT_FALSE(s->showcase());
    }
}

TEST(GymProfileScreenTest, AFailureShowsTheTextAndTheLatestRequestWins)
{
    GymRig rig;
    rig.b().on("GET", kGymPath, Reply::json(QJsonObject{{"detail", "x"}}, 500));
    GymProfileScreen* failed = rig.open();
    // The text is a fixed one; the backend's `detail` does not appear in it.
    EXPECT_EQ(failed->errorText(), QStringLiteral("Impossibile caricare la palestra"));
    EXPECT_TRUE(failed->findChild<QLabel*>("gymError")->isVisible());
    // Removes the failed screen from the window, which would otherwise keep it beside the next one
    // until the rig ends.
    delete failed;

    int served = 0;
    rig.b().on("GET", kGymPath, [&served](const RecordedRequest&) {
        ++served;
        // The first answer is late: it comes after the second.
        return served == 1 ? Reply::json(QJsonObject{{"name", "Vecchio"}}).withDelay(500)
                           : Reply::json(QJsonObject{{"name", "Nuovo"}});
    });
    // Built by hand because open() would wait for the load to end, and here a second load must
    // start while the first is pending.
    auto* s = new GymProfileScreen(rig.app.container(), QStringLiteral("o1"), {}, &rig.window);
    QSignalSpy dropped(s, &GymProfileScreen::staleAnswerDropped);
    s->show();
    // The count includes the failed screen's request, so two means that this screen's first load
    // has reached the backend and took the slow answer. A load() called sooner could be served
    // first and swap the answers.
    ASSERT_TRUE(rig.b().waitForRequests(2));
    fireAndForget(s->load(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return s->profile().has_value(); }));
    EXPECT_EQ(s->profile()->value("name").toString(), QStringLiteral("Nuovo"));
    // The late answer to the screen's first request arrives, and changes nothing.
    ASSERT_TRUE(waitUntil([&] { return dropped.size() == 1; }, 3000));
    EXPECT_EQ(s->profile()->value("name").toString(), QStringLiteral("Nuovo"));
    EXPECT_EQ(labelText(s, "gymTitle"), QStringLiteral("Nuovo"));
}

TEST(GymProfileScreenTest, TheShowcaseRoutesABannerLinkAndOpensTheSheetOtherwise)
{
    GymRig rig;
    rig.b().on("GET", kGymPath,
               Reply::json(QJsonObject{{"name", "Forza"}, {"owner_id", "own-7"}, {"trainers", QJsonArray{QJsonObject{{"username", "x"}}}}}));
    rig.b().on("GET", "/api/community/pinned",
               Reply::json(QJsonObject{{"posts", QJsonArray{QJsonObject{{"id", "b1"}, {"post_type", "promo"},
                                                                        {"banner_cta_target", "corvanta://gym/me"}},
                                                            QJsonObject{{"id", "p2"}, {"post_type", "promo"}}}}}));
    GymProfileScreen* s = rig.open();
    // The profile being loaded is not enough, as the showcase has its own request that follows
    // from `owner_id`.
    ASSERT_TRUE(waitUntil([&] { return s->showcase() != nullptr; }));
    const auto asked = rig.b().requestsTo("GET", "/api/community/pinned");
    ASSERT_EQ(asked.size(), 1);
    // The showcase is asked for by the owner's id, "own-7", and not by the gym's id, "o1".
    EXPECT_EQ(asked.first().queryItem("gym_id"), QStringLiteral("own-7"));
    EXPECT_EQ(asked.first().queryItem("limit"), QStringLiteral("10"));
    PromoPager* pager = s->showcase()->pager();
    ASSERT_TRUE(pager);
    QTest::mouseClick(pager->currentCard(), Qt::LeftButton);
    EXPECT_EQ(rig.promos, QStringList());
    // The link's "me" becomes this page's gym, "o1". A card with a link navigates and opens no
    // sheet.
    EXPECT_EQ(rig.pushed, QStringList{"/gym/o1"});
    pager->jumpToPage(1);
    // The second card is tapped once it is the one on screen, laid out.
    ASSERT_TRUE(waitUntil([&] {
        PinnedCard* card = pager->currentCard();
        return pager->currentPage() == 1 && card && card->isVisible() && card->width() > 0 &&
               pager->pageArea()->horizontalScrollBar()->value() == card->x();
    }));
    QTest::mouseClick(pager->currentCard(), Qt::LeftButton);
    // The second card has no link target, so the tap goes to the promo sheet with the card's own
    // item.
    EXPECT_EQ(rig.promos, QStringList{"p2"});
    // A trainer card without id does not react.
    QPushButton* card = s->findChild<QPushButton*>("gymTrainerCard");
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isEnabled());
}

TEST(GymProfileScreenTest, TheWindowsPostsComeWithTheFirstFrameAndTheRestAfterIt)
{
    GymRig rig;
    // The page's own request stays unanswered: the profile is handed in by hand.
    rig.b().on("GET", kGymPath, Reply::json(QJsonObject{}).withDelay(600000));
    QJsonArray posts;
    for (int i = 0; i < 60; ++i)
        posts.append(QJsonObject{{"id", QStringLiteral("g%1").arg(i)}, {"content", QStringLiteral("Aggiornamento %1").arg(i)}});
    auto* s = new GymProfileScreen(rig.app.container(), QStringLiteral("o1"), {}, &rig.window);
    s->setGeometry(rig.window.rect());
    s->show();
    QCoreApplication::sendPostedEvents();
    s->showProfile(QJsonObject{{"name", "Forza"}, {"trainers", someTrainers(3)}, {"posts", posts}});
    // Delivers the queued layout events without firing timers, so the measurements below see the
    // page as it stands right after showProfile().
    QCoreApplication::sendPostedEvents();
    QScrollBar* bar = s->scrollArea()->verticalScrollBar();
    // The first frame: the window is full of posts, none built far below it yet.
    QWidget* body = s->scrollArea()->widget();
    const int viewport = s->scrollArea()->viewport()->height();
    // The height is asked from the body itself for the viewport's width, so it does not depend on
    // the scroll range having been updated.
    const int bodyHeight = body->hasHeightForWidth() ? body->heightForWidth(s->scrollArea()->viewport()->width())
                                                     : body->sizeHint().height();
    EXPECT_GT(bodyHeight, viewport);
    // With a viewport 700 pixels high, for example, the body must be between 701 and 1499: enough
    // to fill the window, but with less than 800 pixels built below it.
    EXPECT_LT(bodyHeight - viewport, 800);
    const int first = int(s->findChildren<UserPostCard*>().size());
    EXPECT_GE(first, 1);
    // Then the cards below the window follow, a screenful ahead and not the whole list.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() - bar->value() >= 800; }));
    const int later = int(s->findChildren<UserPostCard*>().size());
    EXPECT_GT(later, first);
    // Fewer than 60 cards shows that building stops at that margin until the user scrolls.
    EXPECT_LT(later, 60);
    // Scrolling to the end builds the next ones.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return int(s->findChildren<UserPostCard*>().size()) > later; }));
    delete s;
}

TEST(GymProfileScreenTest, APullToRefreshAnsweredLaterEndsItsIndicator)
{
    GymRig rig;
    rig.b().on("GET", kGymPath, Reply::json(QJsonObject{{"name", "Forza"}}));
    GymProfileScreen* s = rig.open();
    ASSERT_FALSE(s->isLoading());
    rig.b().on("GET", kGymPath, Reply::json(QJsonObject{{"name", "Forza Due"}}).withDelay(300));
    // Sets the indicator and sends the signal by hand in place of a pull gesture; the screen
    // itself has to switch the indicator off again.
    s->scrollArea()->setRefreshing(true);
    Q_EMIT s->scrollArea()->refreshRequested();
    // The second request is awaited first, so the indicator is checked for a refresh that has
    // really gone out.
    ASSERT_TRUE(waitUntil([&] { return rig.b().requestsTo("GET", kGymPath).size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !s->scrollArea()->isRefreshing(); }));
    // By the time the indicator is gone the new profile is in place. value_or() turns a missing
    // profile into a failed comparison instead of an invalid access.
    EXPECT_EQ(s->profile().value_or(QJsonObject{}).value("name").toString(), QStringLiteral("Forza Due"));
}
