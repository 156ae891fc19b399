/*
 * Runs the whole client against the demo folder's data, signed in as one of its accounts, and
 * checks what the profile, plans, followers and gym pages show. DemoClient loads the data into the
 * test backend, restores the session and mounts the app; each test then moves through the router
 * and waits for the page to fill. The expected names and counts are those of the demo data, so a
 * change there has to be matched here. Pictures are saved along the way only on request.
 */
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/router.h"
#include "features/profiles/followers_screen.h"
#include "features/profiles/gym_profile_screen.h"
#include "features/profiles/trainer_plans.h"
#include "features/profiles/user_post_card.h"
#include "features/profiles/user_profile_screen.h"
#include "kit/app_overlay.h"
#include "support/demo_backend.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// Has to be the id of the demo account whose username is marco.trainer, as the title check
// expects.
const QString kDemoMarco = QStringLiteral("1fd46016-01f9-4a27-a5c0-3b59d08d6aea");

// Pictures for a look when PROFILE_SHOTS names a folder.
void saveShot(QWidget* window, const char* name)
{
    // Unset and empty are treated alike, and returning here spares ordinary runs the half-second
    // wait below.
    const QString dir = qEnvironmentVariable("PROFILE_SHOTS");
    if (dir.isEmpty())
        return;
    // Only for the picture: the images and the sheet's entrance settle.
    testutil::waitUntil([] { return false; }, 500);
    // The folder has to exist already: saving does not create it, and a failed save goes unnoticed
    // because the result is dropped.
    window->grab().save(dir + QLatin1Char('/') + QLatin1String(name));
}

// Skips pages that are hidden or still loading, so a non-null result is ready to inspect. Null
// makes it usable as a wait condition.
UserProfileScreen* shownProfile(QWidget* root)
{
    for (UserProfileScreen* s : root->findChildren<UserProfileScreen*>())
        if (s->isVisible() && !s->isLoading())
            return s;
    return nullptr;
}

// Giulia signed in to the client against the demo folder, at home, the welcome card closed.
struct DemoClient {
    // Declared before the window, so the container outlives the widgets mounted there.
    testutil::TestApp app;
    standin::DemoBackend demo{testpaths::sourceDir() + QStringLiteral("/demo")};
    MainWindow window;
    GymApp* gym = nullptr;

    // The order matters: the backend needs its data and the session must be restored before the
    // app is built, so that it starts signed in. False means that the session could not be
    // restored or that the home page was not reached within eight seconds.
    bool start()
    {
        demo.load();
        demo.install(app.backend());
        if (!app.restoreSessionOf(*demo.accountNamed("giulia.cliente")))
            return false;
        gym = new GymApp(app.container());
        window.mount(gym);
        window.resize(1280, 800);
        window.show();
        if (!waitUntil([&] { return gym->router() && gym->router()->location() == QLatin1String("/home"); }, 8000))
            return false;
        // The welcome card is optional; without a visible button there is nothing to close.
        if (QAbstractButton* welcome = testutil::visibleButton(&window, QStringLiteral("Iniziamo!")))
            welcome->click();
        return true;
    }
};

} // namespace

// Giulia opens Marco's profile in the client: counters, badge, posts, and his plans with the one
// she holds marked.
TEST(UserProfileDemo, TheClientSeesTheTrainersProfileAndPlans)
{
    DemoClient client;
    ASSERT_TRUE(client.start());
    MainWindow& window = client.window;
    GymApp* gym = client.gym;

    gym->router()->go(QStringLiteral("/user/") + kDemoMarco);
    UserProfileScreen* profile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (profile = shownProfile(&window)) != nullptr; }));
    // Plans and the held subscription come from requests of their own, so a loaded profile does
    // not mean they have arrived.
    ASSERT_TRUE(waitUntil([&] { return profile->plans()->offerings().size() == 3 && profile->plans()->activeSubscription(); }));
    ASSERT_TRUE(profile->profile());
    EXPECT_EQ(profile->findChild<QLabel*>("profileTitle")->text(), QStringLiteral("@marco.trainer"));
    EXPECT_EQ(int(profile->findChildren<UserPostCard*>().size()), 3);
    QPushButton* plans = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (plans = profile->findChild<QPushButton*>("profilePlansButton")) != nullptr; }));
    // For a trainer with plans, the plans button takes the place of the friendship control.
    EXPECT_FALSE(profile->findChild<QPushButton*>("profileFriendshipButton"));
    saveShot(&window, "profile_trainer.png");

    plans->click();
    AppSheet* sheet = nullptr;
    // The sheet opens asynchronously, so the overlay is searched again on each try until the
    // content's name matches.
    ASSERT_TRUE(waitUntil([&] {
        for (AppSheet* s : OverlayHost::of(profile)->sheets())
            if (s->content()->objectName() == QLatin1String("offeringsSheet"))
                sheet = s;
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->findChild<QLabel*>("offeringsCount")->text(), QStringLiteral("3 piani"));
    ASSERT_TRUE(sheet->findChild<QLabel*>("offeringSubscribedTag"));
    QStringList actions;
    for (QPushButton* b : sheet->findChildren<QPushButton*>("offeringAction"))
        actions << b->text();
    // The first card is the plan she holds and offers cancelling it; the other two are blocked
    // because only one trainer plan can be active.
    EXPECT_EQ(actions, (QStringList{"Annulla iscrizione", "Hai già un trainer attivo", "Hai già un trainer attivo"}));
    saveShot(&window, "profile_trainer_plans.png");
    sheet->close();

    // The followers, one page.
    profile->findChild<QPushButton*>("profileStat_Follower")->click();
    FollowersScreen* lists = nullptr;
    // List 0 is the followers tab. The row count is part of the condition because the screen
    // exists before its rows arrive.
    ASSERT_TRUE(waitUntil([&] {
        lists = window.findChild<FollowersScreen*>();
        return lists && lists->list(0) && lists->list(0)->model()->rowCount() == 5;
    }));
    EXPECT_FALSE(lists->list(0)->hasMore());
    saveShot(&window, "followers.png");
}

// Luca, blocked and muted by Giulia: the notice, no follow or message, the menu's undoing items.
TEST(UserProfileDemo, ABlockedProfileShowsTheNotice)
{
    DemoClient client;
    ASSERT_TRUE(client.start());
    MainWindow& window = client.window;
    GymApp* gym = client.gym;
    gym->router()->go(QStringLiteral("/user/9c41d7e2-0b5a-4e83-b6f9-71a2c4d8e590"));
    UserProfileScreen* profile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (profile = shownProfile(&window)) != nullptr; }));
    EXPECT_TRUE(profile->findChild<QWidget*>("profileBlockedNotice"));
    EXPECT_FALSE(profile->findChild<QPushButton*>("profileFollowButton"));
    // The dash stands for the menu's separator. Mute and block both appear as their undoing items,
    // and "Limita" is absent while the block lasts.
    EXPECT_EQ(profile->safetyMenuTexts(), (QStringList{"Riattiva audio", "Sblocca", "—", "Segnala"}));
    saveShot(&window, "profile_blocked.png");
}

// The client's gym page from the demo: both keys answer, the showcase comes from the pinned posts.
TEST(UserProfileDemo, TheGymPageShowsItsTrainersShowcaseAndPosts)
{
    DemoClient client;
    ASSERT_TRUE(client.start());
    client.gym->router()->go(QStringLiteral("/gym/d21252e6-595d-4a30-a91c-bfb48d66800d"));
    GymProfileScreen* gymPage = nullptr;
    // Waits for the showcase as well as the profile, since the page can have its profile before
    // the pinned posts are there.
    ASSERT_TRUE(waitUntil([&] {
        for (GymProfileScreen* s : client.window.findChildren<GymProfileScreen*>())
            if (s->isVisible() && s->profile())
                gymPage = s;
        return gymPage && gymPage->showcase();
    }));
    EXPECT_EQ(int(gymPage->findChildren<QPushButton*>("gymTrainerCard").size()), 3);
    EXPECT_EQ(gymPage->findChild<QLabel*>("gymAddress")->text(), QStringLiteral("Via Tortona 27, Milano"));
    EXPECT_FALSE(gymPage->findChildren<UserPostCard*>().isEmpty());
    saveShot(&client.window, "gym_profile.png");
}
