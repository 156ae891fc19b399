// The biometric lock on the desktop: the unlock page, the enrolment offer and the start-up.
#include "features/session/screens/biometric_prompt.h"
#include "features/session/screens/biometric_unlock_screen.h"

#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/net/storage_service.h"
#include "core/platform/app_navigator.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "core/store/disk_caches.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QCoroSignal>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// One token for the secret store and for the user record, so that both halves of a stored session
// agree.
const QString kToken = QStringLiteral("tok-5");
const QString kFailed = QStringLiteral("Sblocco fallito. Riprova o accedi manualmente.");

// A device with a biometric reader.
struct Reader : BiometricService {
    // Replaces the default service where a case needs the enrolment offer to get as far as its
    // dialog.
    bool canUseBiometrics() const override { return true; }
};

// A check that records its reasons and answers as told, at once or when released.
class FakeCheck : public BiometricCheck {
public:
    // Its size doubles as the number of checks started.
    QStringList reasons;
    // Read when the check ends, not when it starts, so it can still be set while a check is held.
    bool answer = false;
    // Looked at once, at the start of a check; setting it later does not hold one already under
    // way.
    bool hold = false;

    // Single shot, so that one release lets go once and the timer does not keep firing.
    FakeCheck() { m_gate.setSingleShot(true); }
    QCoro::Task<bool> authenticate(QString reason) override
    {
        // Recorded before the wait, so a test can see that a check has begun while it is still
        // held.
        reasons << reason;
        if (hold)
            co_await qCoro(&m_gate, &QTimer::timeout);
        co_return answer;
    }
    // Meant for a check that is already waiting: a timeout that nobody awaits is lost. The timer
    // fires from the event loop, so the answer comes only once the loop runs. Clearing hold also
    // lets later checks answer at once, and a test that wants to hold the next one must set it
    // again.
    void release()
    {
        hold = false;
        m_gate.start(0);
    }

private:
    QTimer m_gate;
};

// Runs the event loop past the timers already due, such as a page's first-frame step.
void settle()
{
    bool passed = false;
    QTimer::singleShot(0, [&passed] { passed = true; });
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this function,
    // not the calling test.
    ASSERT_TRUE(waitUntil([&] { return passed; }));
}

// A stored session behind the lock, on the unlock page in a window with its overlay host.
struct LockedPage {
    // Declared before the window, so it is destroyed after it: the screen inside the window was
    // given this app's container.
    TestApp app;
    QWidget window;
    // Owned by the window, through its layout.
    BiometricUnlockScreen* screen = nullptr;
    std::shared_ptr<AuthNotifier> auth;
    std::shared_ptr<FakeCheck> check;

    // The check, the session and the lock flag are put in place here because open() reads
    // authProvider, whose restore depends on them. Without the fake, the container's default check
    // stays in use and the check member is null.
    explicit LockedPage(bool fakeCheck)
    {
        if (fakeCheck) {
            check = std::make_shared<FakeCheck>();
            app.container().overrideWith<BiometricCheck>(biometricCheckProvider, check);
        }
        app.storeSession(kToken, TestApp::storedUser("5", "giulia", kToken));
        storage()->setBiometricEnabled(true);
        window.resize(900, 720);
    }
    // The order counts: the restore must have reached the locked state before the page is built,
    // and showing the window sets off the page's automatic check. Whatever that first check should
    // find has to be set before this call.
    void open()
    {
        auth = app.container().read(authProvider);
        ASSERT_TRUE(waitUntil([this] { return auth->restoreFinished(); }));
        ASSERT_EQ(auth->state().status, AuthStatus::locked);
        auto* layout = new QVBoxLayout(&window);
        screen = new BiometricUnlockScreen(app.container());
        layout->addWidget(screen);
        new OverlayHost(&window);
        window.show();
    }
    std::shared_ptr<StorageService> storage()
    {
        return app.container().read(storageServiceProvider);
    }
    // Looks up a child by object name and yields null if there is none; the helpers below use the
    // result directly, so they need open() to have run.
    template <typename W> W* find(const char* name) { return window.findChild<W*>(name); }
    QString text(const char* label) { return find<QLabel>(label)->text(); }
    bool errorShown() { return find<QLabel>("unlockError")->isVisible(); }
    PrimaryButton* unlockButton() { return find<PrimaryButton>("unlockButton"); }
    QPushButton* manualButton() { return find<QPushButton>("manualSignInButton"); }
    // Sends a press and a release to the middle of the button, so the widget itself decides
    // whether the tap counts.
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }
    // There is no router in this fixture, so a navigation is observed through the navigator's last
    // location.
    QString lastLocation() { return app.container().read(appNavigatorProvider)->lastLocation(); }
};

// The application in its window against the stand-in backend.
struct Shell {
    // Outlives the window for the same reason as in LockedPage.
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;

    Shell()
    {
        app.backend().on("GET", "/api/notifications/unread-count",
                         Reply::json(QJsonObject{{"count", 0}}));
    }
    void start()
    {
        gym = new GymApp(app.container());
        window.mount(gym);
        window.show();
        // The router appears some time after construction, so start() returns only when there is
        // one to ask.
        ASSERT_TRUE(waitUntil([this] { return gym->router() != nullptr; }));
    }
    QString location() const
    {
        // An empty string before the router exists keeps this usable as a polling condition at any
        // time.
        return gym && gym->router() ? gym->router()->location() : QString();
    }
    std::shared_ptr<StorageService> storage()
    {
        return app.container().read(storageServiceProvider);
    }
};

} // namespace

// Uses the container's own check instead of the fake, to show that a failed check leaves the page
// usable and the session locked.
TEST(BiometricUnlockTest, OnTheDesktopTheCheckFailsAndTheManualSignInRemains)
{
    LockedPage page(false);
    page.open();
    EXPECT_EQ(page.text("unlockGreeting"), QStringLiteral("Bentornato, giulia"));
    EXPECT_EQ(page.text("unlockSubtitle"), QStringLiteral("Sblocca l'app per continuare"));
    EXPECT_EQ(page.unlockButton()->label(), QStringLiteral("Sblocca"));
    EXPECT_EQ(page.manualButton()->text(), QStringLiteral("Accedi manualmente"));

    // The check runs by itself after the first frame; without a reader it fails.
    ASSERT_TRUE(waitUntil([&] { return page.errorShown(); }));
    EXPECT_EQ(page.text("unlockError"), kFailed);
    // The failure must also end the busy state, or the user could not try again.
    EXPECT_FALSE(page.screen->isBusy());
    EXPECT_TRUE(page.unlockButton()->isEnabled());
    EXPECT_EQ(page.auth->state().status, AuthStatus::locked);
    // Nothing reached the backend: the lock holds the stored session without probing it.
    EXPECT_EQ(page.app.backend().count(), 0);

    // The picture is only for looking at; the result of save() is not tested.
    page.window.grab().save(QStringLiteral("/tmp/h10_unlock.png"));
}

// Holds each check open so that the state during it can be examined, then releases it with the
// answer false.
TEST(BiometricUnlockTest, PromptsByItselfOnceAndIgnoresTapsWhileTheCheckRuns)
{
    LockedPage page(true);
    // Set before open(), because the first check starts without a tap.
    page.check->hold = true;
    page.open();
    ASSERT_TRUE(waitUntil([&] { return page.check->reasons.size() == 1; }));
    EXPECT_EQ(page.check->reasons.first(),
              QStringLiteral("Sblocca l'app con la tua impronta o Face ID"));
    EXPECT_TRUE(page.screen->isBusy());
    EXPECT_TRUE(page.unlockButton()->isLoading());
    EXPECT_FALSE(page.errorShown());
    // Both taps fall into the held check, so the count must stay at one.
    page.click(page.unlockButton());
    page.click(page.unlockButton());
    EXPECT_EQ(page.check->reasons.size(), 1);

    page.check->release();
    ASSERT_TRUE(waitUntil([&] { return page.errorShown(); }));
    EXPECT_EQ(page.text("unlockError"), kFailed);
    EXPECT_FALSE(page.unlockButton()->isLoading());

    // Shown again, the page does not prompt a second time by itself.
    page.window.hide();
    page.window.show();
    // Gives a second automatic check the chance to start; without this step the count below would
    // be read too early to prove anything.
    settle();
    EXPECT_EQ(page.check->reasons.size(), 1);

    // "Sblocca" clears the error while its check runs, then shows it again.
    page.check->hold = true;
    page.click(page.unlockButton());
    // Read without waiting: the tap starts the check at once, and the reason is recorded before
    // the check pauses.
    EXPECT_EQ(page.check->reasons.size(), 2);
    EXPECT_FALSE(page.errorShown());
    page.check->release();
    ASSERT_TRUE(waitUntil([&] { return page.errorShown(); }));
    EXPECT_EQ(page.auth->state().status, AuthStatus::locked);
}

// Covers the two ways off the page: the manual button, and a login completed elsewhere while the
// page is open.
TEST(BiometricUnlockTest, LeavesTheLockByTheManualSignInOrASignInMeanwhile)
{
    enum class Way { manualButton, signIn };
    struct Case {
        const char* label;
        Way way;
        AuthStatus status;
        const char* location;
    };
    const std::vector<Case> cases{
        {"Accedi manualmente", Way::manualButton, AuthStatus::unauthenticated, "/login"},
        {"signed in meanwhile", Way::signIn, AuthStatus::authenticated, "/loading"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        LockedPage page(false);
        // The delay of 150 ms keeps the loading state around long enough to be seen. The answer is
        // set up for the manual case too, where the test then checks that no login was sent.
        page.app.backend().on(
            "POST", "/api/auth/login",
            Reply::json(TestApp::loginAnswer("5", "giulia", "tok-new")).withDelay(150));
        page.open();
        // The automatic check must be over first, so that the page is not busy when the way out is
        // tried.
        ASSERT_TRUE(waitUntil([&] { return page.errorShown(); }));
        if (tc.way == Way::manualButton) {
            page.click(page.manualButton());
        } else {
            // The task starts running at the call and is kept in a variable, so the test can look
            // at the page halfway through and finish the login afterwards.
            auto login = page.auth->login(QStringLiteral("giulia"), QStringLiteral("pw"));
            // While the session loads, neither way out reacts.
            ASSERT_TRUE(
                waitUntil([&] { return page.auth->state().status == AuthStatus::loading; }));
            EXPECT_TRUE(page.unlockButton()->isLoading());
            EXPECT_FALSE(page.manualButton()->isEnabled());
            // A task can only be moved, and run() waits here for the delayed answer.
            run(std::move(login));
        }
        ASSERT_TRUE(waitUntil([&] { return page.lastLocation() == QLatin1String(tc.location); }));
        EXPECT_EQ(page.auth->state().status, tc.status);
        // The manual way keeps the stored session and the lock for the next start.
        if (tc.way == Way::manualButton) {
            EXPECT_EQ(run(page.storage()->getToken()), std::optional<QString>(kToken));
            EXPECT_TRUE(page.storage()->isBiometricEnabled());
            EXPECT_TRUE(page.app.backend().requestsTo("POST", "/api/auth/login").isEmpty());
        }
    }
}

// Starts the whole application to show that the lock needs both a stored session and the flag: the
// flag alone leads to the login page, the session alone straight home.
TEST(BiometricUnlockTest, AStartIsLockedOnlyWithAStoredSessionAndTheLockOn)
{
    struct Case {
        const char* label;
        bool session;
        bool lockOn;
        const char* location;
    };
    const std::vector<Case> cases{
        {"session and lock", true, true, "/unlock"},
        {"lock on without a stored token", false, true, "/login"},
        {"session without the lock", true, false, "/home"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        Shell s;
        if (tc.session)
            s.app.storeSession(kToken, TestApp::storedUser("5", "giulia", kToken));
        // Written before start(), since the flag takes part in choosing the first page.
        s.storage()->setBiometricEnabled(tc.lockOn);
        s.start();
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String(tc.location); }));
        auto* unlock = s.window.findChild<BiometricUnlockScreen*>();
        // Accepts a missing page and a hidden one alike as not locked.
        EXPECT_EQ(unlock != nullptr && unlock->isVisible(),
                  tc.location == QLatin1String("/unlock"));
        if (unlock) {
            // Waiting for the error shows that the automatic check also runs in the full
            // application, and lets it finish before the shell is torn down.
            ASSERT_TRUE(waitUntil([&] { return !unlock->errorText().isEmpty(); }));
            EXPECT_EQ(unlock->errorText(), kFailed);
        }
    }
}

TEST(BiometricPromptTest, AClientPassingTheSplashIsOfferedTheLockOnceTheOtherRolesNever)
{
    struct Case {
        const char* role;
        const char* home;
        bool asked;
    };
    // An empty role is handled like a client: it goes to "/home" and gets the offer.
    const std::vector<Case> cases{
        {"client", "/home", true},
        {"", "/home", true},
        {"trainer", "/trainer", false},
        {"owner", "/owner", false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.role);
        Shell s;
        s.app.storeSession(kToken, TestApp::storedUser("5", "giulia", kToken, tc.role));
        s.start();
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String(tc.home); }));
        // The desktop has no reader: the offer is recorded, no dialog is shown.
        EXPECT_EQ(s.storage()->wasBiometricAsked(), tc.asked);
        EXPECT_FALSE(s.storage()->isBiometricEnabled());
        EXPECT_EQ(s.window.findChild<BiometricEnrollDialog*>(), nullptr);
    }
}

// Calls the offer directly with a plain page and an overlay host, and follows it through the
// flags, the dialog and the check to what is left stored.
TEST(BiometricPromptTest, TheOfferFollowsTheFlagsTheReaderAndTheAnswer)
{
    enum class Tap { none, activate, later };
    struct Case {
        const char* label;
        bool asked;
        bool enabled;
        bool reader;
        bool pageShown;
        Tap tap;
        bool checkPasses;
        bool dialog;
        bool askedAfter;
        bool enabledAfter;
        int checks;
    };
    // A lock that is already on ends the offer without marking it as asked, and so does a hidden
    // page, which leaves the offer open for another time. Once the dialog has been answered, it
    // counts as asked whatever the outcome: with "Attiva, check failed", one check runs, asked
    // becomes true and enabled stays false.
    const std::vector<Case> cases{
        {"desktop: recorded, nothing shown", false, false, false, true, Tap::none, false, false,
         true, false, 0},
        {"already offered", true, false, true, true, Tap::none, false, false, true, false, 0},
        {"already on", false, true, true, true, Tap::none, false, false, false, true, 0},
        {"the page has gone", false, false, true, false, Tap::none, false, false, false, false, 0},
        {"Non ora", false, false, true, true, Tap::later, false, true, true, false, 0},
        {"Attiva, check passed", false, false, true, true, Tap::activate, true, true, true, true,
         1},
        {"Attiva, check failed", false, false, true, true, Tap::activate, false, true, true, false,
         1},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        TestApp app;
        auto check = std::make_shared<FakeCheck>();
        check->answer = tc.checkPasses;
        ProviderContainer& c = app.container();
        // Replaced in every case, so an expected count of 0 proves that no check was started.
        c.overrideWith<BiometricCheck>(biometricCheckProvider, check);
        if (tc.reader)
            c.overrideWith<BiometricService>(biometricServiceProvider, std::make_shared<Reader>());
        auto storage = c.read(storageServiceProvider);
        if (tc.asked)
            storage->markBiometricAsked();
        storage->setBiometricEnabled(tc.enabled);

        QWidget window;
        window.resize(1000, 720);
        auto* page = new QWidget(&window);
        page->resize(window.size());
        auto* host = new OverlayHost(&window);
        window.show();
        if (!tc.pageShown)
            page->hide();

        bool done = false;
        // The coroutine reaches its captures through this lambda object, so the lambda needs a
        // name and must live until the task is done; a temporary would be gone at the first
        // resume.
        auto offer = [&]() -> QCoro::Task<> {
            co_await maybeShowBiometricEnrollPrompt(c, page);
            done = true;
        };
        // Runs until its first pause. In the dialog cases that is the wait for an answer, and the
        // task is kept so that it can go on after the tap.
        auto task = offer();
        if (tc.dialog) {
            ASSERT_TRUE(waitUntil([&] { return host->sheets().size() == 1; }));
            AppSheet* sheet = host->sheets().first();
            EXPECT_TRUE(sheet->isDialog());
            // The dialog grows in from nothing; its buttons take taps once it stands (its
            // entrance is run to its end).
            QWidget* panel = sheet->content()->parentWidget();
            // The expected 1 means that exactly one animation, the entrance, was found and run to
            // its end.
            EXPECT_EQ(testutil::finishAnimations(panel), 1);
            // The graphics effect belongs to the entrance, so its removal marks the point from
            // which taps count.
            ASSERT_TRUE(waitUntil([&] { return panel->graphicsEffect() == nullptr; }));
            EXPECT_EQ(sheet->findChild<QLabel*>("enrollTitle")->text(),
                      QStringLiteral("Sblocco biometrico"));
            // Neither a tap outside nor Escape closes it.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::keyClick(sheet->findChild<BiometricEnrollDialog*>(), Qt::Key_Escape);
            EXPECT_FALSE(done);
            EXPECT_EQ(host->sheets().size(), 1);
            // Wrapped in std::string to compare the text; comparing the two character pointers
            // would not.
            if (std::string(tc.label) == "Non ora")
                window.grab().save(QStringLiteral("/tmp/h10_enroll.png"));
            QAbstractButton* button = sheet->findChild<QAbstractButton*>(
                tc.tap == Tap::activate ? "enrollActivateButton" : "enrollLaterButton");
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        }
        // Rows without a dialog get here on their own; the others need the tap, and with "Attiva"
        // the check as well.
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_TRUE(host->sheets().isEmpty());
        EXPECT_EQ(storage->wasBiometricAsked(), tc.askedAfter);
        EXPECT_EQ(storage->isBiometricEnabled(), tc.enabledAfter);
        // An ASSERT, because first() below needs a list that is not empty.
        ASSERT_EQ(check->reasons.size(), tc.checks);
        if (tc.checks) {
            EXPECT_EQ(check->reasons.first(), QStringLiteral("Conferma la tua identità per "
                                                             "attivare lo sblocco biometrico"));
        }
    }
}
