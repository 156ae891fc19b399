#include "app/custom_title_bar.h"
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/app_navigator.h"
#include "core/platform/router.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/workspace_registry.h"
#include "core/store/persistent_cache.h"
#include "features/push/pending_intents.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/providers/shared_state_providers.h"
#include "features/session/screens/date_of_birth_picker.h"
#include "features/session/screens/loading_splash_screen.h"
#include "features/session/screens/register_screen.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_desktop_shell.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/home_screen.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Builds the smallest session state that the routing rules look at. A user exists only when
// authenticated, so mustChange has no effect with another status, while pendingSocial can go with
// any of them.
AuthState stateOf(AuthStatus status, bool mustChange = false, bool pendingSocial = false)
{
    AuthState s;
    s.status = status;
    if (status == AuthStatus::authenticated) {
        User u;
        u.id = QStringLiteral("1");
        u.role = QStringLiteral("client");
        u.mustChangePassword = mustChange;
        s.user = u;
    }
    // An empty value is enough, because the redirect cases depend on the sign-up being present and
    // not on its content.
    if (pendingSocial)
        s.pendingSocialSignup = SocialSignupRequired{};
    return s;
}

// The application in its window, against the stand-in backend.
struct Shell {
    // Declared before the window and therefore destroyed after it: the application in the window
    // refers to this container.
    TestApp app;
    MainWindow window;
    // Null until start(), so location() must not be called before it.
    GymApp* gym = nullptr;

    // Registered on construction, which leaves a test free to add its own answers before start().
    Shell() { app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{})); }
    void start()
    {
        gym = new GymApp(app.container());
        window.mount(gym);
        window.show();
        // The router appears some time after mounting. Without this wait the first location would
        // be an empty string.
        EXPECT_TRUE(waitUntil([this] { return gym->router() != nullptr; }));
    }
    QString location() const { return gym->router() ? gym->router()->location() : QString(); }
    // Searches the whole window at any depth and gives null when no widget has both this name and
    // this type.
    template <typename W> W* find(const char* name)
    {
        return window.findChild<W*>(QString::fromLatin1(name));
    }
    // The assertion leaves this helper and not the calling test, which then fails at its next wait
    // for a location. The password can be anything, since the tests using the form answer the
    // login with a fixed reply.
    void signInThroughTheForm(const QString& user)
    {
        auto* username = find<QLineEdit>("usernameField");
        ASSERT_NE(username, nullptr);
        QTest::keyClicks(username, user);
        QTest::keyClicks(find<QLineEdit>("passwordField"), "demo1234");
        QTest::mouseClick(find<QAbstractButton>("loginButton"), Qt::LeftButton);
    }
};

} // namespace

// Checks the routing rules as plain functions, with no window. An empty result means stay where
// you are. For a forced password change, "/home" gives "/change-password" and that page gives
// nothing, so the redirect settles after one step instead of looping.
TEST(GymAppTest, TheRedirectKeepsTheRouteInStepWithTheSession)
{
    using S = AuthStatus;
    struct Case {
        const char* label;
        AuthState state;
        const char* path;
        std::optional<QString> to;
    };
    const std::vector<Case> cases{
        {"locked goes to unlock", stateOf(S::locked), "/home", QStringLiteral("/unlock")},
        {"locked stays on unlock", stateOf(S::locked), "/unlock", std::nullopt},
        {"pending social sign-up", stateOf(S::unauthenticated, false, true), "/login",
         QStringLiteral("/social-signup")},
        {"social sign-up page stays", stateOf(S::unauthenticated, false, true), "/social-signup",
         std::nullopt},
        {"signed out to login", stateOf(S::unauthenticated), "/home", QStringLiteral("/login")},
        {"signed out may register", stateOf(S::unauthenticated), "/register", std::nullopt},
        {"signed out reads a post", stateOf(S::unauthenticated), "/post/42", std::nullopt},
        {"loading is not signed in", stateOf(S::loading), "/owner", QStringLiteral("/login")},
        {"must change password", stateOf(S::authenticated, true), "/home",
         QStringLiteral("/change-password")},
        {"held on change password", stateOf(S::authenticated, true), "/change-password", std::nullopt},
        {"signed in on login", stateOf(S::authenticated), "/login", QStringLiteral("/loading")},
        {"signed in on register", stateOf(S::authenticated), "/register", QStringLiteral("/loading")},
        {"signed in on unlock", stateOf(S::authenticated), "/unlock", QStringLiteral("/loading")},
        {"signed in elsewhere", stateOf(S::authenticated), "/diet", std::nullopt},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        EXPECT_EQ(GymApp::redirect(tc.state, QString::fromLatin1(tc.path)), tc.to);
    }
    // A signed-in start goes to the splash, not to a home: the splash loads the role's data and
    // then picks the page.
    EXPECT_EQ(GymApp::initialLocation(stateOf(S::authenticated)), QStringLiteral("/loading"));
    EXPECT_EQ(GymApp::initialLocation(stateOf(S::authenticated, true)), QStringLiteral("/change-password"));
    EXPECT_EQ(GymApp::initialLocation(stateOf(S::locked)), QStringLiteral("/unlock"));
    EXPECT_EQ(GymApp::initialLocation(stateOf(S::unauthenticated)), QStringLiteral("/login"));
}

// Runs the same path for five roles: form, splash, the role's first read, home. Holding the read
// makes the splash observable, as it could otherwise pass between two checks.
TEST(GymAppTest, SignInGoesThroughTheSplashToTheRolesHomeAfterItsData)
{
    struct Case {
        const char* role;
        const char* user;
        // The read that the splash waits for in this role; the test holds it and counts it.
        const char* data;
        const char* home;
    };
    const std::vector<Case> cases{
        {"client", "giulia", "/api/client/data", "/home"},
        {"trainer", "marco", "/api/trainer/data", "/trainer"},
        {"owner", "laura", "/api/owner/dashboard-bundle", "/owner"},
        {"staff", "paolo", "/api/staff/checkins/today", "/staff/members"},
        {"nutritionist", "sara", "/api/nutritionist/data", "/nutritionist"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.role);
        Shell s;
        s.app.backend().on("POST", "/api/auth/login",
                           Reply::json(TestApp::loginAnswer("7", tc.user, "tok-7", tc.role)));
        // The data is held until the splash has been seen waiting for it.
        s.app.backend().on("GET", tc.data, Reply::json(QJsonObject{{"name", "x"}}).withDelay(60000));
        s.start();
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
        EXPECT_TRUE(s.find<CustomTitleBar>("customTitleBar")->isVisible());
        s.signInThroughTheForm(QString::fromLatin1(tc.user));
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/loading"); }));
        ASSERT_TRUE(waitUntil([&] { return !s.app.backend().requestsTo("GET", tc.data).isEmpty(); }));
        // The request has been sent but not answered, so still being here shows that the splash
        // waits for the data and not just for the sign-in.
        EXPECT_EQ(s.location(), QStringLiteral("/loading"));
        // Releases the held answer at once instead of after its sixty seconds.
        s.app.backend().answerDelayedNow();
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String(tc.home); }, 4000));
        // One read in total: the home page uses what the splash loaded and does not fetch again.
        EXPECT_EQ(s.app.backend().requestsTo("GET", tc.data).size(), 1);
    }
}

// The registration as the whole program runs it (every workspace linked in): from the sign-in
// page, a trainer with every field, the birth date typed in the picker, a gym code and both
// consents.
TEST(GymAppTest, ATrainerRegistersFromTheSignInPage)
{
    Shell s;
    // Not approved yet, which is what makes the flow end on the sign-in page with a notice instead
    // of in a session.
    s.app.backend().on("POST", "/api/auth/register", Reply::json(QJsonObject{{"is_approved", false}}));
    s.start();
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
    QTest::mouseClick(s.find<QPushButton>("registerLink"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/register"); }));
    RegisterScreen* page = nullptr;
    // The lambda stores the page while testing it, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (page = s.find<RegisterScreen>("RegisterScreen")); }));
    // Looks inside the registration page only, because names such as usernameField and
    // passwordField are also used by the sign-in form.
    const auto in = [page](const char* name) {
        return page->findChild<QWidget*>(QString::fromLatin1(name));
    };
    // The assertion leaves just this lambda; the name in its message tells which field was
    // missing.
    const auto type = [&](const char* name, const QString& text) {
        auto* field = qobject_cast<QLineEdit*>(in(name));
        ASSERT_NE(field, nullptr) << name;
        QTest::keyClicks(field, text);
    };
    QTest::mouseClick(in("role_trainer"), Qt::LeftButton);
    ASSERT_EQ(page->role(), QStringLiteral("trainer"));
    // Typed with capitals on purpose: the request below must carry it in lower case.
    type("usernameField", QStringLiteral("Marco.Bianchi"));
    type("emailField", QStringLiteral("marco@example.org"));
    type("passwordField", QStringLiteral("Segreta123"));
    type("confirmPasswordField", QStringLiteral("Segreta123"));

    QTest::mouseClick(in("dateOfBirthTile"), Qt::LeftButton);
    QLineEdit* typed = nullptr;
    // Visible is not enough for a click. childAt gives the topmost widget at the field's centre,
    // so the wait ends when nothing covers the field and the picker is where the mouse will press.
    ASSERT_TRUE(waitUntil([&] {
        typed = s.find<QLineEdit>("dateOfBirthInput");
        return typed && typed->isVisible() &&
               s.window.childAt(typed->mapTo(&s.window, typed->rect().center())) == typed;
    }));
    QTest::mouseClick(typed, Qt::LeftButton);
    QTest::keyClicks(typed, QStringLiteral("01/05/2000"));
    auto* ok = s.find<QPushButton>("pickerOk");
    // The same check for the button, which could still be covered or moving when the field was
    // ready.
    ASSERT_TRUE(waitUntil([&] {
        return ok->isVisible() && s.window.childAt(ok->mapTo(&s.window, ok->rect().center())) == ok;
    }));
    QTest::mouseClick(ok, Qt::LeftButton);
    auto* tile = static_cast<DateOfBirthTile*>(in("dateOfBirthTile"));
    // The date reaches the page after the picker has closed, and the tile takes input again then.
    ASSERT_TRUE(waitUntil([&] { return tile->isEnabled() && page->dateOfBirth().has_value(); }));
    EXPECT_EQ(tile->shownText(), QStringLiteral("01/05/2000"));

    type("gymCodeField", QStringLiteral("G1"));
    // The gym code must not spill over into the invitation code, which stays empty here.
    EXPECT_TRUE(qobject_cast<QLineEdit*>(in("inviteCodeField"))->text().isEmpty());
    QTest::mouseClick(in("termsCheck"), Qt::LeftButton);
    QTest::mouseClick(in("healthCheck"), Qt::LeftButton);
    auto* registerButton = static_cast<PrimaryButton*>(in("registerButton"));
    // A click on a disabled button would do nothing and the test would stall at the next wait, so
    // a form still judged incomplete shows up here.
    ASSERT_TRUE(registerButton->isEnabled());
    QTest::mouseClick(registerButton, Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return s.app.backend().requestsTo("POST", "/api/auth/register").size() == 1; }));
    const QJsonObject body =
        s.app.backend().requestsTo("POST", "/api/auth/register")[0].json().toObject();
    EXPECT_EQ(body.value("username").toString(), QStringLiteral("marco.bianchi"));
    EXPECT_EQ(body.value("email").toString(), QStringLiteral("marco@example.org"));
    EXPECT_EQ(body.value("role").toString(), QStringLiteral("trainer"));
    // Typed day first as 01/05/2000 and sent year first, so the first of May becomes 2000-05-01
    // and not the fifth of January.
    EXPECT_EQ(body.value("date_of_birth").toString(), QStringLiteral("2000-05-01"));
    EXPECT_EQ(body.value("gym_code").toString(), QStringLiteral("G1"));
    EXPECT_TRUE(body.value("health_data_consent").toBool());
    // Awaiting the owner's approval: the notice, and back to the sign-in page.
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
    // The message belongs to the application's overlay, not to the registration page, and so is
    // still there after the return to the sign-in page.
    EXPECT_EQ(s.gym->overlay()->currentSnackText(),
              QStringLiteral("Registrazione inviata. Il proprietario della palestra deve approvare "
                             "il tuo account prima che tu possa accedere."));
}

// Uses the navigator as a link would. The location is compared right after the call, because the
// redirect is applied within go() itself.
TEST(GymAppTest, APostIsReadableSignedOutAndOtherPagesLeadToLogin)
{
    Shell s;
    s.start();
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
    auto nav = s.app.container().read(appNavigatorProvider);
    nav->go(QStringLiteral("/post/42"));
    EXPECT_EQ(s.location(), QStringLiteral("/post/42"));
    // The location alone could be right with the wrong page built for it, so the page's name is
    // checked too.
    EXPECT_EQ(s.gym->router()->currentPage()->objectName(), QStringLiteral("PostByIdPage"));
    nav->go(QStringLiteral("/home"));
    EXPECT_EQ(s.location(), QStringLiteral("/login"));
}

// Covers a push whose target nothing opens: the splash must give up after its grace time and not
// hold the user there.
TEST(GymAppTest, ASplashWithAnIntentNobodyTakesStillGoesHome)
{
    Shell s;
    const QString token = QStringLiteral("tok-c");
    s.app.storeSession(token, TestApp::storedUser("C1", "giulia", token, "client"));
    s.app.backend().on("GET", "/api/messages/conversations", Reply::json(QJsonArray{}));
    // Set before start() so that the splash finds the intent on its first look. The conversation
    // list is empty, so there is no c9 to open.
    s.app.container().set(pendingOpenChatId, std::optional<QString>(QStringLiteral("c9")));
    // A grace of a tenth of a second instead of one and a half.
    s.app.container().set(splashIntentGraceMs, 100);
    s.start();
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/loading"); }));
    // The intent's data is read, then, with nobody routing it, the home shows after the grace.
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/home"); }, 5000));
    // One read shows that the splash did follow the intent before giving up on it.
    EXPECT_EQ(s.app.backend().requestsTo("GET", "/api/messages/conversations").size(), 1);

    // Sign-out forgets what the previous user's push asked to open.
    s.app.backend().on("POST", "/api/auth/logout", Reply::json(QJsonObject{}));
    testutil::run(s.app.container().read(authProvider)->logout());
    // Left in place, the intent would open this user's chat for whoever signs in next.
    EXPECT_FALSE(hasPendingIntent(s.app.container()));
    EXPECT_EQ(s.location(), QStringLiteral("/login"));
}

// Checks the same key in two places: inside a text field it must type, and outside it must reload.
TEST(GymAppTest, ShiftRShowsTheToastAndReloadsTheRole)
{
    Shell s;
    const QString token = QStringLiteral("tok-c");
    s.app.storeSession(token, TestApp::storedUser("C1", "giulia", token, "client"));
    s.app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"name", "Giulia"}}));
    s.start();
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/home"); }));
    // Taken as a starting value, so the test does not depend on how many reads the start-up
    // needed.
    const int reads = int(s.app.backend().requestsTo("GET", "/api/client/data").size());
    const int tick = s.app.container().get(manualRefreshTickProvider);

    // Typed into a field, a capital R is only a letter.
    auto* field = new QLineEdit(s.gym->router()->currentPage());
    field->show();
    field->setFocus();
    // A widget gets the keyboard focus only in an active window.
    s.window.activateWindow();
    QTest::keyClick(field, 'R', Qt::ShiftModifier);
    EXPECT_EQ(field->text(), QStringLiteral("R"));
    EXPECT_EQ(s.app.container().get(manualRefreshTickProvider), tick);

    // The focus has to leave the field first, or the next key press would again count as typing.
    field->clearFocus();
    s.gym->setFocus();
    QTest::keyClick(s.gym, 'R', Qt::ShiftModifier);
    EXPECT_EQ(s.app.container().get(manualRefreshTickProvider), tick + 1);
    EXPECT_EQ(s.gym->overlay()->currentSnackText(), QStringLiteral("Aggiornamento dati..."));
    // The role's reads fetch again at their next read.
    testutil::run(s.app.container().future(clientDataProvider));
    // The shortcut marks the data as out of date and fetches nothing by itself. Asking for the
    // future above triggers the read, and exactly one more must be seen.
    EXPECT_EQ(int(s.app.backend().requestsTo("GET", "/api/client/data").size()), reads + 1);
}

// The button's accessible name gives its state: "Ingrandisci" when a click would maximise,
// "Ripristina" when it would restore.
TEST(GymAppTest, TheMaximiseButtonFollowsTheWindowState)
{
    Shell s;
    s.start();
    auto* bar = s.find<CustomTitleBar>("customTitleBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximiseButton()->accessibleName(), QStringLiteral("Ingrandisci"));
    QTest::mouseClick(bar->maximiseButton(), Qt::LeftButton);
    EXPECT_TRUE(s.window.isMaximized());
    EXPECT_EQ(bar->maximiseButton()->accessibleName(), QStringLiteral("Ripristina"));
    // Restored and maximised again from outside the bar.
    s.window.showNormal();
    // Waited for, since the change starts at the window and reaches the bar as an event instead of
    // through the bar's own click.
    EXPECT_TRUE(waitUntil([&] { return bar->maximiseButton()->accessibleName() == QLatin1String("Ingrandisci"); }));
    s.window.showMaximized();
    EXPECT_TRUE(waitUntil([&] { return bar->maximiseButton()->accessibleName() == QLatin1String("Ripristina"); }));
    // The value is read as alpha, red, green, blue: FF is fully opaque, and EF4444 is the red.
    EXPECT_EQ(s.find<WindowButton>("closeButton")->hoverColour(), QColor::fromRgba(0xFFEF4444));
    const QColor faint = s.find<WindowButton>("minimiseButton")->hoverColour();
    // rgb() leaves the transparency out, so this compares the colour alone and the next line
    // checks the alpha.
    EXPECT_EQ(faint.rgb(), QColor(Qt::white).rgb());
    // 0.08 × 255 = 20.4, which is kept as 20.
    EXPECT_EQ(faint.alpha(), 20);   // white at 8%
    EXPECT_EQ(s.find<WindowButton>("minimiseButton")->accessibleName(), QStringLiteral("Riduci"));
}

// Starts with the layout on both sides of the limit, then follows the sidebar's navigation and the
// look of its entries.
TEST(GymAppTest, TheClientLayoutSwitchesAt1024)
{
    Shell s;
    const QString token = QStringLiteral("tok-c");
    s.app.storeSession(token, TestApp::storedUser("C1", "giulia", token, "client"));
    s.app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"name", "Giulia"}}));
    s.start();
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/home"); }));
    struct Case {
        int width;
        bool sidebar;
    };
    // 1025 has the sidebar and 1024 has not, so the limit itself belongs to the narrow layout.
    // Ending on 1280 also tests the way back from narrow to wide.
    for (const Case& tc : {Case{1025, true}, Case{1024, false}, Case{800, false}, Case{1280, true}}) {
        SCOPED_TRACE(tc.width);
        s.window.resize(tc.width, 720);
        // Lets the resize and the layout that follows from it take effect before the widgets are
        // looked at.
        QCoreApplication::processEvents();
        auto* shell = s.find<ClientDesktopShell>("ClientDesktopShell");
        auto* home = s.find<HomeScreen>("HomeScreen");
        ASSERT_TRUE(shell && home);
        // Exactly one of sidebar and bottom bar may show at a given width; the next check asks for
        // the opposite value.
        EXPECT_EQ(shell->sidebar()->isVisible(), tc.sidebar);
        // The bar is made the first time the window is narrow enough to show it.
        EXPECT_EQ(home->bottomNav() && home->bottomNav()->isVisible(), !tc.sidebar);
    }
    // The sidebar's Community goes to its route; a gym page over the tabs selects Home.
    s.window.resize(1280, 720);
    QCoreApplication::processEvents();
    auto nav = s.app.container().read(appNavigatorProvider);
    nav->push(QStringLiteral("/gym/5"));
    EXPECT_EQ(s.location(), QStringLiteral("/gym/5"));
    // -1 means that the route is not that of a tab.
    EXPECT_EQ(ClientDesktopShell::tabIndexForRoute(QStringLiteral("/gym/5")), -1);
    QTest::mouseClick(s.find<QPushButton>("sidebarTab2"), Qt::LeftButton);
    EXPECT_EQ(s.location(), QStringLiteral("/community"));

    // Every entry draws its icon above its label: the active one in the primary colour, the
    // others in grey, the sign-out in its red.
    struct Entry {
        const char* name;
        QColor colour;
    };
    // The click changed the active entry; its new colours have to be applied before the entries
    // are drawn.
    QCoreApplication::processEvents();
    for (const Entry& e : {Entry{"sidebarTab2", QColor::fromRgba(0xFFFF5900)},
                           Entry{"sidebarTab0", QColor::fromRgba(0xFF757575)},
                           Entry{"sidebarBook", QColor::fromRgba(0xFF9E9E9E)},
                           Entry{"logoutButton", QColor::fromRgba(0xFFF87171)}}) {
        SCOPED_TRACE(e.name);
        auto* entry = s.find<QPushButton>(e.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->width(), 76);
        // Renders the entry into an image, so the check sees what is painted and not what a style
        // sheet promises.
        const QImage img = entry->grab().toImage();
        // Counts the pixels close to the wanted colour in the rows from top up to, but not
        // including, bottom.
        const auto inked = [&](int top, int bottom) {
            int n = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    // The three channel differences are added before the comparison with 40. For
                    // the orange FF5900, which is (255, 89, 0), a pixel (250, 95, 5) differs by 5
                    // + 6 + 5 = 16 and counts. White against the grey 757575 differs by 3 × 138 =
                    // 414 and does not.
                    n += qAbs(c.red() - e.colour.red()) + qAbs(c.green() - e.colour.green()) +
                             qAbs(c.blue() - e.colour.blue()) < 40 ? 1 : 0;
                }
            return n;
        };
        // Rows 10 to 33 hold the icon and rows from 40 down the label. Both limits ask for a
        // handful of pixels only, because smoothed edges blend with the background and fall
        // outside the tolerance.
        EXPECT_GT(inked(10, 34), 20) << "icon";
        EXPECT_GT(inked(40, img.height()), 8) << "label";
    }
}

// Checks replacement, colour and duration of the messages at the foot of the window, without
// waiting out the duration.
TEST(GymAppTest, SnackbarsReplaceEachOtherAndLeaveAfterTwoSeconds)
{
    Shell s;
    s.start();
    OverlayHost* host = s.gym->overlay();
    showSnack(s.gym->router()->currentPage(), QStringLiteral("Salvato"));
    QWidget* first = host->currentSnack();
    ASSERT_NE(first, nullptr);
    // Samples the middle of the third row below the top one, which lies on the background and
    // clear of the text.
    EXPECT_EQ(first->grab().toImage().pixelColor(first->width() / 2, 3), QColor::fromRgba(0xFF161616));
    auto* timer = host->findChild<QTimer*>(QStringLiteral("snackTimer"));
    ASSERT_NE(timer, nullptr);
    // The last argument makes it an error, which changes the background from dark to red.
    showSnack(s.gym->router()->currentPage(), QStringLiteral("Errore"), true);
    QWidget* second = host->currentSnack();
    // From here on the first message is only compared by address and no longer used, since
    // replacing it may have destroyed it.
    EXPECT_NE(second, first);
    EXPECT_EQ(host->currentSnackText(), QStringLiteral("Errore"));
    EXPECT_EQ(second->grab().toImage().pixelColor(second->width() / 2, 3), QColor::fromRgba(0xFFEF4444));
    // The second stays two seconds from its own start, then leaves: its time runs out here
    // instead of being waited out.
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 2000);
    // A limit of 1500 leaves half a second for drawing and comparing since the message appeared,
    // so a slow machine does not fail the test.
    EXPECT_GT(timer->remainingTime(), 1500);
    QCoreApplication::processEvents();
    // Runs whatever the replacement left to do, and the second message must survive the removal of
    // the first.
    EXPECT_EQ(host->currentSnack(), second);
    // Needed to tell a message that was destroyed from one that is merely no longer current.
    QPointer<QWidget> secondAlive = second;
    ASSERT_TRUE(testutil::fireNow(timer));
    ASSERT_TRUE(waitUntil([&] { return host->currentSnack() == nullptr && secondAlive.isNull(); }, 3000));
    // The timer must not start again with no message left to remove.
    EXPECT_FALSE(timer->isActive());
}

// Back has two steps: from another tab it returns to the first, and from the first it asks before
// closing.
TEST(GymAppTest, BackOnTheFirstTabAsksBeforeClosing)
{
    Shell s;
    const QString token = QStringLiteral("tok-c");
    s.app.storeSession(token, TestApp::storedUser("C1", "giulia", token, "client"));
    s.app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"name", "Giulia"}}));
    s.start();
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/home"); }));
    auto nav = s.app.container().read(appNavigatorProvider);
    nav->go(QStringLiteral("/diet"));
    s.gym->back();   // another tab: back to the first
    EXPECT_EQ(s.location(), QStringLiteral("/home"));
    // Confirms that the first step moved without asking, so the dialog below comes from the second
    // back.
    EXPECT_TRUE(s.gym->overlay()->sheets().isEmpty());
    s.gym->back();
    ASSERT_EQ(s.gym->overlay()->sheets().size(), 1);
    EXPECT_NE(s.find<QWidget>("closeAppDialog"), nullptr);
    // Declining must take the dialog away and leave the window open.
    QTest::mouseClick(s.find<QPushButton>("closeAppNo"), Qt::LeftButton);
    EXPECT_TRUE(s.gym->overlay()->sheets().isEmpty());
    EXPECT_TRUE(s.window.isVisible());
}

// A first read that never answers: the splash goes on after its limit, and the home shows
// the stored copy when there is one, else its failure with "Riprova", which loads once the
// backend answers.
TEST(GymAppTest, AStartUpReadThatNeverAnswersLeavesTheSplashWithinItsLimit)
{
    struct Case {
        const char* name;
        // With a copy the home shows its cards; without one it shows the failure and the retry
        // button.
        bool storedCopy;
    };
    for (const Case& c : {Case{"nothing stored", false}, Case{"a stored copy", true}}) {
        SCOPED_TRACE(c.name);
        Shell s;
        const QString token = QStringLiteral("tok-c");
        s.app.storeSession(token, TestApp::storedUser("C1", "giulia", token, "client"));
        // Written before start() and under C1, the id of the stored session, so that the read for
        // this user finds it.
        if (c.storedCopy)
            testutil::run(s.app.container().read(persistentCacheProvider)
                              ->writeScoped(QStringLiteral("C1"), std::nullopt,
                                            QStringLiteral("/api/client/data"),
                                            QJsonObject{{"name", "Giulia"}, {"level", 3}}));
        // Held far beyond any limit of the pipeline in this test.
        s.app.backend().on("GET", "/api/client/data",
                           Reply::json(QJsonObject{{"name", "Giulia"}}).withDelay(600000));
        // Shortens the splash's limit to 400 ms, far below the ten minutes for which the answer is
        // held. The limit, not the answer, must be what moves the page on.
        s.app.container().set(firstLoadLimitMs, 400);
        s.start();
        // Well inside the read's own time-out (two receive limits of 8 s).
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/home"); }, 4000))
            << s.location().toStdString();
        ASSERT_TRUE(waitUntil([&] { return s.find<QWidget>("DashboardScreen") != nullptr; }));
        auto* retry = s.find<QAbstractButton>("dashboardRetry");
        // The button exists in both cases and differs only in being shown, hence a lookup first
        // and a visibility check after.
        ASSERT_NE(retry, nullptr);
        if (c.storedCopy) {
            auto* cards = s.find<QWidget>("dashboardCards");
            ASSERT_NE(cards, nullptr);
            EXPECT_TRUE(waitUntil([&] { return cards->isVisible(); }));
            EXPECT_FALSE(retry->isVisible());
            // The rest is about the failure, which a stored copy does not show.
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return retry->isVisible(); }));
        auto* failure = s.find<QLabel>("dashboardFailureText");
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->text(), QStringLiteral("Il server non risponde."));
        // Saves a picture of the failure page when the variable names a folder. No check depends
        // on it.
        const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            s.window.grab().save(dir + QStringLiteral("/startup_read_held.png"));

        // The backend answers again: "Riprova" loads the data.
        s.app.backend().on("GET", "/api/client/data",
                           Reply::json(QJsonObject{{"name", "Giulia"}, {"level", 3}}));
        // Counted just before the click, so that the held first read is not mistaken for the
        // retry.
        const int before = int(s.app.backend().requestsTo("GET", "/api/client/data").size());
        QTest::mouseClick(retry, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !retry->isVisible(); }));
        // One click must cause exactly one further read.
        EXPECT_EQ(int(s.app.backend().requestsTo("GET", "/api/client/data").size()), before + 1);
        EXPECT_EQ(s.location(), QStringLiteral("/home"));
    }
}

// A gym's or a member's profile opens over every role's community, in that role's shell; the
// client keeps its own page over the tabs.
TEST(GymAppTest, ProfilesOpenOverEveryRolesCommunity)
{
    struct Case {
        const char* role;
        const char* data;
        const char* home;
        const char* community;
        const char* gymAt;
        const char* userAt;
    };
    const std::vector<Case> cases{
        {"client", "/api/client/data", "/home", "/community", "/gym/g1", "/user/u1"},
        {"trainer", "/api/trainer/data", "/trainer", "/trainer/community", "/trainer/community/gym/g1",
         "/trainer/community/user/u1"},
        {"owner", "/api/owner/dashboard-bundle", "/owner", "/owner/community", "/owner/community/gym/g1",
         "/owner/community/user/u1"},
        {"nutritionist", "/api/nutritionist/data", "/nutritionist", "/nutritionist/community",
         "/nutritionist/community/gym/g1", "/nutritionist/community/user/u1"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.role);
        Shell s;
        const QString token = QStringLiteral("tok-p");
        s.app.storeSession(token, TestApp::storedUser("P1", "pat", token, tc.role));
        // Answered without delay, so the start passes the splash and reaches the role's home.
        s.app.backend().on("GET", tc.data, Reply::json(QJsonObject{{"name", "x"}}));
        s.start();
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String(tc.home); }, 4000));
        auto nav = s.app.container().read(appNavigatorProvider);
        nav->go(QString::fromLatin1(tc.community));
        ASSERT_EQ(s.location(), QString::fromLatin1(tc.community));
        nav->push(QStringLiteral("/gym/g1"));
        EXPECT_EQ(s.location(), QString::fromLatin1(tc.gymAt));
        // The page may be built or shown a little after the location has changed. The null check
        // covers the time before it exists.
        EXPECT_TRUE(waitUntil([&] {
            auto* page = s.find<QWidget>("GymProfileScreen");
            return page && page->isVisible();
        }));
        // Returns to the community first, so both profiles are opened from the same place and not
        // one over the other.
        nav->pop();
        nav->push(QStringLiteral("/user/u1"));
        EXPECT_EQ(s.location(), QString::fromLatin1(tc.userAt));
    }
}

// The live socket's first construction loads the TLS backend: it waits for the page the user
// meets, past the splash (a restored session) or on the sign-in form (none), then follows the
// session.
TEST(GymAppTest, TheLiveSocketStartsOnThePageTheUserMeets)
{
    // Used with exists(), which tells whether the service has been made without making it.
    const QString live = QStringLiteral("websocketServiceProvider");
    {
        SCOPED_TRACE("a restored session");
        Shell s;
        const QString token = QStringLiteral("tok-c");
        s.app.storeSession(token, TestApp::storedUser("C1", "giulia", token, "client"));
        s.app.backend().on("GET", "/api/client/data",
                           Reply::json(QJsonObject{{"name", "Giulia"}}).withDelay(60000));
        // Raised as high as the held answer's delay. Otherwise the splash could reach its limit
        // and go home while the test is still watching it.
        s.app.container().set(firstLoadLimitMs, 60000);
        // Counts the splash's frames.
        int splashPaints = 0;
        // Installed on the application object, it sees the events of all widgets. A paint counts
        // when the widget or one of its parents is the splash, so animated children count as well.
        struct PaintCount : QObject {
            int* count;
            explicit PaintCount(int* c) : count(c) {}
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    for (QObject* p = o; p; p = p->parent())
                        if (p->objectName() == QLatin1String("LoadingSplashScreen")) {
                            // The break makes one paint event count once, however deep the painted
                            // widget lies.
                            ++*count;
                            break;
                        }
                // False lets the event go on to its widget, so watching changes nothing on screen.
                return false;
            }
        } watch(&splashPaints);
        qApp->installEventFilter(&watch);
        s.start();
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/loading"); }));
        // Three paints with the read under way prove that the splash has really been on screen, so
        // the absence of the socket below is not just a matter of being too early.
        ASSERT_TRUE(waitUntil([&] {
            return splashPaints >= 3 && !s.app.backend().requestsTo("GET", "/api/client/data").isEmpty();
        }));
        qApp->removeEventFilter(&watch);
        EXPECT_FALSE(s.app.container().exists(live)) << "the socket started on the splash";
        // The same fact seen from the backend: no connection has been opened either.
        EXPECT_EQ(s.app.backend().webSocketCount(), 0);

        s.app.backend().answerDelayedNow();
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/home"); }));
        // Given ten seconds, as the first construction of the socket loads the TLS backend.
        ASSERT_TRUE(waitUntil([&] { return s.app.backend().webSocketCount() == 1; }, 10000));
        // The connection must carry the token of the restored session.
        EXPECT_TRUE(s.app.backend().webSocketUrls().first().query().contains(QStringLiteral("token=tok-c")));
    }
    {
        SCOPED_TRACE("no stored session");
        Shell s;
        s.app.backend().on("POST", "/api/auth/login",
                           Reply::json(TestApp::loginAnswer("7", "giulia", "tok-7", "client")));
        s.start();
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
        // Once the form is on screen the socket follows the session: none while signed out.
        ASSERT_TRUE(waitUntil([&] { return s.app.container().exists(live); }, 10000));
        // The service exists now, yet it must stay unconnected while nobody is signed in.
        EXPECT_EQ(s.app.backend().webSocketCount(), 0);
        s.signInThroughTheForm(QStringLiteral("giulia"));
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/home"); }, 10000));
        ASSERT_TRUE(waitUntil([&] { return s.app.backend().webSocketCount() == 1; }, 10000));
        // The token comes from the login answer, so the socket took up the new session without a
        // restart.
        EXPECT_TRUE(s.app.backend().webSocketUrls().first().query().contains(QStringLiteral("token=tok-7")));
    }
}
