/*
 * Drives the registration page with simulated mouse and keyboard input against a stubbed backend
 * and a clock the tests set, then checks messages, request bodies, navigation and looks.
 * FormDriver finds widgets by object name and acts on them. RegisterPage applies it to the page
 * alone and records navigation, snackbars and opened URLs, while RegisterShell applies it to the
 * whole application, where the real router decides. A test stubs the replies first, then fills and
 * submits the form, waits until the effect shows, and reads the records. Tables whose rows submit
 * the form build a new fixture per row, so nothing carries over.
 */
#include "features/session/screens/register_screen.h"

#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/google_oauth.h"
#include "core/platform/router.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/google_sign_in_provider.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/account_form_kit.h"
#include "features/session/screens/date_of_birth_picker.h"
#include "features/session/screens/social_sign_in_buttons.h"
#include "kit/app_overlay.h"
#include "kit/loading_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// A plain registration posts here and, if the answer says the account is approved, goes on to the
// login endpoint; an invitation posts to its own endpoint and needs no login call.
const QString kRegister = QStringLiteral("/api/auth/register");
const QString kRegisterInvite = QStringLiteral("/api/auth/accept-trainer-invite");
const QString kRegisterLogin = QStringLiteral("/api/auth/login");
// Compared character by character with the snackbar, so the en dash in "3–30" and the accent in
// "né" matter.
const QString kUsernameRule = QStringLiteral("Username non valido. Usa 3–30 caratteri minuscoli, "
                                             "numeri, \"_\" o \".\" (no spazi né simboli).");
// 10 March 2026, midday UTC: the same calendar day in every zone of Europe.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// One call of the navigator's snack handler, kept whole so that a test can check the text, the
// error flag and the duration together.
struct RegisterSnack {
    QString text;
    bool isError = false;
    int ms = 0;
};

// Takes the place of the external browser, so that a tap on a legal link leaves a record and
// starts no program.
class RegisterBrowser : public ExternalBrowser {
public:
    QList<QUrl> opened;
    // The result open() reports. A test sets it to false to reach the page's message for a link
    // that could not be opened.
    bool opens = true;
    bool open(const QUrl& url) override
    {
        // Recorded before the result is given, so a failed attempt is in the list as well.
        opened.append(url);
        return opens;
    }
};

// The keys of a flat JSON object in the order they were written.
QStringList keysInOrder(const QByteArray& body)
{
    // The raw text is scanned because a parsed QJsonObject sorts its keys, and the order in which
    // they were written would be lost.
    QStringList keys;
    // The colon after the closing quote tells keys from values: {"role":"client"} yields only
    // "role". Keys are matched in lower case letters and underscores, which covers the names the
    // tests compare.
    static const QRegularExpression key(QStringLiteral("\"([a-z_]+)\"\\s*:"));
    for (auto it = key.globalMatch(QString::fromUtf8(body)); it.hasNext();)
        keys.append(it.next().captured(1));
    return keys;
}

// Fills the registration form found under root as a user would.
struct FormDriver {
    virtual ~FormDriver() = default;
    // Asked for at each lookup rather than stored, so a fixture can answer with the page that is
    // current at that moment.
    virtual QWidget* root() = 0;
    virtual QWidget* sheetRoot() { return root(); } // where sheets and dialogs open

    // The visible widget of that name, else any (closed sheets linger hidden until deleted).
    template <typename W> W* find(const char* name)
    {
        // Searches all levels below root() for the exact object name.
        const QList<W*> all = root()->findChildren<W*>(QString::fromLatin1(name));
        for (W* w : all)
            if (w->isVisible())
                return w;
        // A hidden widget still counts here, so a test can fetch the gym code hint first and check
        // its visibility later. The result is null only if no widget of that type and name exists.
        return all.isEmpty() ? nullptr : all.first();
    }
    // The name must belong to an existing field, because type() and the tests use the result
    // directly.
    QLineEdit* field(const char* name) { return find<QLineEdit>(name); }
    void type(const char* name, const QString& text)
    {
        // Replaces rather than appends: fillValid() may already have put a text in the field that
        // a test now changes.
        field(name)->clear();
        // Keys arrive one at a time, so the field's handling of each character runs. The
        // invitation code field needs this to change letters to upper case and stop at its limit.
        QTest::keyClicks(field(name), text);
    }
    // Without a point the click lands in the centre of w. QPoint::isNull() is also true for (0,
    // 0), so passing the top left corner means the centre too.
    void click(QWidget* w, QPoint at = {})
    {
        // The events go to w itself and not through a search for the widget under the pointer,
        // which is why reachable() tests separately that nothing lies over w.
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    }
    // Clicks w once its layout has placed it where the pointer reaches it (a sheet that has
    // just opened lays its content out on the next pass of the event loop).
    bool reachable(QWidget* w)
    {
        // childAt() returns the innermost visible widget at a point in sheetRoot()'s coordinates,
        // hence mapTo(). Equality with w means that no overlay covers its centre and that no child
        // of w lies there.
        return waitUntil([&] {
            return w->isVisible() &&
                   sheetRoot()->childAt(w->mapTo(sheetRoot(), w->rect().center())) == w;
        });
    }
    void clickWhenReachable(QWidget* w)
    {
        // A fatal assertion returns from this helper only; the calling test goes on with its next
        // line.
        ASSERT_TRUE(reachable(w));
        click(w);
    }
    // Unlike find(), gives null when only hidden matches exist. A closed picker waiting to be
    // deleted would otherwise pass for an open one in openCalendar() and pickerClosed().
    template <typename W> W* findInSheet(const char* name)
    {
        for (W* w : sheetRoot()->findChildren<W*>(QString::fromLatin1(name)))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Taps the tile and answers the picker's calendar once it shows (nullptr if it does not).
    QCalendarWidget* openCalendar()
    {
        // The tile takes taps again once the previous picker has ended.
        if (!waitUntil([&] { return tile()->isEnabled(); }))
            return nullptr;
        click(tile());
        QCalendarWidget* calendar = nullptr;
        // The assignment in the condition is intended: each poll searches again, and the pointer
        // that ends the wait is the one returned. After a timeout it is null, which callers assert
        // on.
        waitUntil([&] { return (calendar = findInSheet<QCalendarWidget>("dateOfBirthCalendar")); });
        return calendar;
    }
    // Asks for both the hidden calendar and the enabled tile, since a tile that is still disabled
    // would not take the tap of the next openCalendar().
    bool pickerClosed()
    {
        return !findInSheet<QCalendarWidget>("dateOfBirthCalendar") && tile()->isEnabled();
    }
    void chooseRole(const char* role)
    {
        // The temporary string lives until the end of the whole expression, so the pointer stays
        // valid during the lookup. "trainer" becomes "role_trainer".
        click(find<QWidget>((std::string("role_") + role).c_str()));
    }
    PrimaryButton* registerButton() { return find<PrimaryButton>("registerButton"); }
    ConsentCheckBox* terms() { return find<ConsentCheckBox>("termsCheck"); }
    ConsentCheckBox* health() { return find<ConsentCheckBox>("healthCheck"); }
    DateOfBirthTile* tile() { return find<DateOfBirthTile>("dateOfBirthTile"); }

    // Picks a date through the picker: the tile, the calendar, "OK".
    void pickDate(const QDate& date)
    {
        QCalendarWidget* calendar = openCalendar();
        ASSERT_NE(calendar, nullptr);
        // Set on the calendar directly, without going through months and cells; the picker takes
        // the date over only with "OK".
        calendar->setSelectedDate(date);
        clickWhenReachable(findInSheet<QPushButton>("pickerOk"));
        const QString shown = date.toString(QStringLiteral("dd/MM/yyyy"));
        // The tile's text shows that the date has reached the form: 17 May 2000 has to appear as
        // "17/05/2000" before the caller may rely on it.
        ASSERT_TRUE(waitUntil([&] { return tile()->shownText() == shown; }));
    }
    // Fills each field that a valid form needs and leaves the role, the gym code and the
    // invitation code as they are. The default name has outer blanks and capitals so that a test
    // can see them normalised.
    void fillValid(const QString& username = QStringLiteral(" Anna.Rossi "))
    {
        type("usernameField", username);
        type("emailField", QStringLiteral(" anna@example.org "));
        type("passwordField", QStringLiteral("Segreta123"));
        type("confirmPasswordField", QStringLiteral("Segreta123"));
        // On the fixtures' date of 10 March 2026 this makes the user 25, well clear of the age
        // limit.
        pickDate(QDate(2000, 5, 17));
        // A click toggles the box, so one that is already ticked must be left alone, or a second
        // call would withdraw the consent.
        if (!terms()->isChecked())
            click(terms());
        if (!health()->isChecked())
            click(health());
    }
    // Enter in the gym code field: sends the form whatever the check boxes say.
    void enterInGymCode() { QTest::keyClick(field("gymCodeField"), Qt::Key_Return); }
};

// The registration page in a window with its overlay host; navigation and snackbars recorded.
struct RegisterPage : FormDriver {
    // Declared before window and therefore destroyed after it: the screen inside the window was
    // built on this object's container.
    TestApp app;
    QWidget window;
    // Owned by window, which becomes its parent through the layout.
    RegisterScreen* screen = nullptr;
    std::shared_ptr<AuthNotifier> auth;
    std::shared_ptr<RegisterBrowser> browser = std::make_shared<RegisterBrowser>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow);
    // Targets passed to the go handler, oldest first. Nothing really navigates; the last entry
    // only serves as the current location.
    QStringList locations;
    QList<RegisterSnack> snacks;

    RegisterPage()
    {
        // Both overrides come before the first read from the container, so the notifier and the
        // screen are built with the recording browser and the set clock.
        app.container().overrideWith<ExternalBrowser>(externalBrowserProvider, browser);
        app.container().overrideWith<Clock>(clockProvider, clock);
        auth = app.container().read(authProvider);
        // Start-up restoring has to end first, or its state changes could mix with those of a
        // test's submission. EXPECT is used because gtest's fatal assertions cannot stand in a
        // constructor.
        EXPECT_TRUE(waitUntil([this] { return auth->restoreFinished(); }));
        AppNavigator::Handlers h;
        h.go = [this](const QString& l, const QVariant&) { locations.append(l); };
        // Reports the registration page until something has navigated, as the router would with
        // this page open.
        h.location = [this] {
            return locations.isEmpty() ? QStringLiteral("/register") : locations.last();
        };
        h.snack = [this](const QString& t, bool isError, int ms) {
            snacks.append({t, isError, ms});
        };
        // The handlers capture this fixture, so the destructor has to take them out again.
        app.container().read(appNavigatorProvider)->install(h);
        // The picture test counts on this size, both for the grabbed image and for the column's
        // middle at x = 640.
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new RegisterScreen(app.container());
        layout->addWidget(screen);
        new OverlayHost(&window);
        window.show();
    }
    // Runs before the members are destroyed, so no handler can be called that would write to lists
    // already gone.
    ~RegisterPage() override { app.container().read(appNavigatorProvider)->uninstall(); }
    QWidget* root() override { return &window; }

    QList<standin::RecordedRequest> sent(const QString& path)
    {
        return app.backend().requestsTo("POST", path);
    }
    // An empty text stands for no snackbar, so a comparison fails with a readable message instead
    // of reading the last entry of an empty list.
    QString lastSnack() const { return snacks.isEmpty() ? QString() : snacks.last().text; }
    // Also true before anything was sent. To recognise a finished submission, a test combines it
    // with the number of recorded requests.
    bool idle() { return auth->state().status != AuthStatus::loading; }
};

// The whole application in its window, against the stand-in backend.
struct RegisterShell : FormDriver {
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    QStringList seen;

    RegisterShell()
    {
        // Set before GymApp is built on the container, so the age check and the picker's range
        // follow the same date as in RegisterPage.
        app.container().overrideWith<Clock>(clockProvider, std::make_shared<ManualClock>(kNow));
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        gym = new GymApp(app.container());
        window.mount(gym);
        window.show();
        // location() and the connection below use the router directly, so the constructor does not
        // go on until there is one.
        EXPECT_TRUE(waitUntil([this] { return gym->router() != nullptr; }));
        // Records changes from here on in order. Earlier ones from the start of the application
        // are missing, and start-up may still add some, so a test clears the list before the step
        // it looks at.
        QObject::connect(gym->router(), &Router::locationChanged, gym,
                         [this](const QString& l) { seen.append(l); });
    }
    // The registration page, apart from pages the router is still dropping.
    QWidget* root() override { return window.findChild<RegisterScreen*>(); }
    // The picker opens over the whole window and not inside the page, so both its widgets and the
    // reachability test need the window as their base.
    QWidget* sheetRoot() override { return &window; }
    QString location() const { return gym->router()->location(); }
};

} // namespace

TEST(RegisterScreenTest, TheUsernameRuleAndTheAge)
{
    struct Name {
        const char* name;
        bool valid;
    };
    // The edges of the length rule: two characters fail and three pass, 26 letters with four
    // digits make 30 and pass, and one more digit fails. "Anna" fails because the rule takes the
    // name as it stands; the form lowers the case before it asks.
    for (const Name& tc : {Name{"anna.rossi", true}, Name{"a_1", true}, Name{"ab", false},
                           Name{"abcdefghijklmnopqrstuvwxyz0123", true},
                           Name{"abcdefghijklmnopqrstuvwxyz01234", false}, Name{".anna", false},
                           Name{"anna.", false}, Name{"an..na", false}, Name{"anna rossi", false},
                           Name{"anna-rossi", false}, Name{"Anna", false}}) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(RegisterScreen::isValidUsername(QString::fromLatin1(tc.name)), tc.valid);
    }
    struct Age {
        QDate birth;
        QDate today;
        int years;
    };
    // Someone born on 10 March 2012 is 14 on that day in 2026 and 13 the day before. A birthday on
    // 29 February counts from 1 March in a common year (17 on 28 February 2026, 18 the next day)
    // and on the day itself in a leap year.
    for (const Age& tc :
         {Age{{2012, 3, 10}, {2026, 3, 10}, 14}, Age{{2012, 3, 10}, {2026, 3, 9}, 13},
          Age{{2012, 3, 10}, {2026, 2, 28}, 13}, Age{{2008, 2, 29}, {2026, 2, 28}, 17},
          Age{{2008, 2, 29}, {2026, 3, 1}, 18}, Age{{2008, 2, 29}, {2028, 2, 29}, 20}}) {
        SCOPED_TRACE(tc.today.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(RegisterScreen::ageInYears(tc.birth, tc.today), tc.years);
    }
}

TEST(RegisterScreenTest, TheFirstFailingCheckGivesItsMessageAndNothingIsSent)
{
    struct Case {
        const char* label;
        std::function<void(RegisterPage&)> spoil; // applied to a valid form
        QString message;
        bool isError;
    };
    // Each row spoils a form that is otherwise valid. Some spoil more than one rule and so fix the
    // order: an empty password also differs from its confirmation and is too short, yet the
    // message about required fields must win.
    const std::vector<Case> cases{
        {"no username", [](RegisterPage& p) { p.field("usernameField")->clear(); },
         QStringLiteral("Username e password sono obbligatori"), false},
        {"no password", [](RegisterPage& p) { p.field("passwordField")->clear(); },
         QStringLiteral("Username e password sono obbligatori"), false},
        {"two characters", [](RegisterPage& p) { p.type("usernameField", QStringLiteral(" AB ")); },
         kUsernameRule, false},
        {"leading dot", [](RegisterPage& p) { p.type("usernameField", QStringLiteral(".anna")); },
         kUsernameRule, false},
        {"no e-mail", [](RegisterPage& p) { p.field("emailField")->clear(); },
         QStringLiteral("Inserisci un'email valida per la verifica account"), true},
        {"bad e-mail",
         [](RegisterPage& p) { p.type("emailField", QStringLiteral("anna@example")); },
         QStringLiteral("Email non valida"), true},
        {"terms not accepted", [](RegisterPage& p) { p.click(p.terms()); },
         QStringLiteral("Devi accettare i Termini e la Privacy Policy per continuare"), true},
        {"no health consent", [](RegisterPage& p) { p.click(p.health()); },
         QStringLiteral(
             "Devi acconsentire al trattamento dei dati sanitari per usare le funzioni fitness"),
         true},
        {"confirmation differs",
         [](RegisterPage& p) { p.type("confirmPasswordField", QStringLiteral("Segreta124")); },
         QStringLiteral("Le password non corrispondono"), true},
        {"short password",
         [](RegisterPage& p) {
             // Both fields get the same seven characters. If only the first changed, the differing
             // confirmation would be reported instead of the length.
             p.type("passwordField", QStringLiteral("Abc1234"));
             p.type("confirmPasswordField", QStringLiteral("Abc1234"));
         },
         QStringLiteral("La password deve avere almeno 8 caratteri"), true},
        // The picker offers no later day than 14 years back; a clock that moved back a day
        // after the pick makes the user 13.
        {"under fourteen",
         [](RegisterPage& p) {
             p.pickDate(QDate(2012, 3, 10));
             // The age has to be worked out again at submission; the limit the picker applied when
             // the date was chosen is not enough.
             p.clock->set(kNow.addDays(-1));
         },
         QStringLiteral("Devi avere almeno 14 anni per registrarti. Per gli utenti più giovani è "
                        "richiesto il consenso di un genitore — contattaci."),
         true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        RegisterPage p;
        p.fillValid();
        tc.spoil(p);
        // The button is disabled while a consent is missing, so only the Enter key can bring up
        // the two consent messages.
        p.enterInGymCode();
        // The checks answer during the key press, so there is nothing to wait for. The assertion
        // protects the calls to last() below.
        ASSERT_FALSE(p.snacks.isEmpty());
        EXPECT_EQ(p.snacks.last().text, tc.message);
        EXPECT_EQ(p.snacks.last().isError, tc.isError);
        EXPECT_EQ(p.snacks.last().ms, 4000);
        // Covers requests of every kind, not only registrations, so a refused form must leave the
        // backend untouched.
        EXPECT_TRUE(p.app.backend().requests().isEmpty());
    }
    // Filled by hand because fillValid() picks a date. With both consents ticked the button is
    // enabled, so this case can go through it.
    RegisterPage noDate;
    noDate.type("usernameField", QStringLiteral("anna"));
    noDate.type("emailField", QStringLiteral("anna@example.org"));
    noDate.type("passwordField", QStringLiteral("Segreta123"));
    noDate.type("confirmPasswordField", QStringLiteral("Segreta123"));
    noDate.click(noDate.terms());
    noDate.click(noDate.health());
    noDate.click(noDate.registerButton());
    EXPECT_EQ(noDate.lastSnack(), QStringLiteral("Inserisci la tua data di nascita"));
    EXPECT_TRUE(noDate.app.backend().requests().isEmpty());
}

TEST(RegisterScreenTest, ARegistrationSendsTheNormalisedFormAndSignsIn)
{
    RegisterPage p;
    // The registration's answer only says that the account is approved. The session comes from the
    // login call that follows, so both replies have to be in place before the click.
    p.app.backend().on("POST", kRegister, Reply::json(QJsonObject{{"is_approved", true}}));
    p.app.backend().on("POST", kRegisterLogin,
                       Reply::json(TestApp::loginAnswer("5", "anna.rossi", "tok-5")));
    p.fillValid();
    p.click(p.registerButton());
    ASSERT_TRUE(waitUntil([&] { return p.auth->state().isAuthenticated(); }));
    const auto sent = p.sent(kRegister);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(keysInOrder(sent[0].body),
              (QStringList{"username", "password", "role", "terms_agreed", "terms_version",
                           "date_of_birth", "health_data_consent", "email"}));
    const QJsonObject body = sent[0].json().toObject();
    // Typed as " Anna.Rossi ": the blanks are trimmed and the case is lowered. The password goes
    // out exactly as typed.
    EXPECT_EQ(body.value("username").toString(), QStringLiteral("anna.rossi"));
    EXPECT_EQ(body.value("password").toString(), QStringLiteral("Segreta123"));
    EXPECT_EQ(body.value("role").toString(), QStringLiteral("client"));
    // The request carries the ISO form, although the tile shows the same date as "17/05/2000".
    EXPECT_EQ(body.value("date_of_birth").toString(), QStringLiteral("2000-05-17"));
    EXPECT_EQ(body.value("health_data_consent").toBool(), true);
    EXPECT_EQ(body.value("email").toString(), QStringLiteral("anna@example.org"));
    // A gym code left empty is omitted from the body, not sent as an empty string.
    EXPECT_FALSE(body.contains("gym_code"));
    EXPECT_EQ(p.sent(kRegisterLogin).size(), 1);
    // The router's redirect moves on from here, not the page.
    EXPECT_TRUE(p.locations.isEmpty());
}

TEST(RegisterScreenTest, AnAccountAwaitingApprovalShowsTheNoticeOnlyForAProfessionalWithAGym)
{
    struct Case {
        const char* role;
        const char* gym;
        bool notice;
    };
    // The answer is the same for all four rows, "not approved". The notice needs a professional
    // role and a gym code together, so the last two rows each lack one of them.
    for (const Case& tc : {Case{"trainer", " GYM42 ", true}, Case{"nutritionist", "GYM42", true},
                           Case{"trainer", "", false}, Case{"client", "GYM42", false}}) {
        SCOPED_TRACE(std::string(tc.role) + "/" + tc.gym);
        RegisterPage p;
        p.app.backend().on("POST", kRegister, Reply::json(QJsonObject{{"is_approved", false}}));
        p.chooseRole(tc.role);
        // Confirms that the tap reached the segment; otherwise the row would go on to test the
        // default role.
        ASSERT_EQ(p.screen->role(), QString::fromLatin1(tc.role));
        p.fillValid();
        p.type("gymCodeField", QString::fromLatin1(tc.gym));
        p.click(p.registerButton());
        // Enabled again once the submission has ended.
        ASSERT_TRUE(waitUntil(
            [&] { return p.sent(kRegister).size() == 1 && p.registerButton()->isEnabled(); }));
        // An account that is not approved yet must not be followed by an attempt to log in.
        EXPECT_TRUE(p.sent(kRegisterLogin).isEmpty());
        const QJsonObject body = p.sent(kRegister)[0].json().toObject();
        EXPECT_EQ(body.value("role").toString(), QString::fromLatin1(tc.role));
        if (QString::fromLatin1(tc.gym).trimmed().isEmpty()) {
            // Tells the empty code from " GYM42 ", which has to arrive trimmed.
            EXPECT_FALSE(body.contains("gym_code"));
        } else {
            EXPECT_EQ(body.value("gym_code").toString(), QStringLiteral("GYM42"));
        }
        if (tc.notice) {
            ASSERT_FALSE(p.snacks.isEmpty());
            EXPECT_EQ(p.snacks.last().text,
                      QStringLiteral(
                          "Registrazione inviata. Il proprietario della palestra deve approvare "
                          "il tuo account prima che tu possa accedere."));
            EXPECT_FALSE(p.snacks.last().isError);
            // Longer than the 4000 of the form's validation messages.
            EXPECT_EQ(p.snacks.last().ms, 6000);
            // Comparing the whole list also shows that the page navigates just once.
            EXPECT_EQ(p.locations, QStringList{QStringLiteral("/login")});
        } else {
            // Without the notice the page stays where it is and says nothing.
            EXPECT_TRUE(p.snacks.isEmpty());
            EXPECT_TRUE(p.locations.isEmpty());
        }
    }
}

TEST(RegisterScreenTest, ARefusedRegistrationShowsTheErrorAndKeepsTheForm)
{
    RegisterPage p;
    // The reply's detail is in English, while the message expected below is the page's own Italian
    // text, so this refusal is translated rather than passed on.
    p.app.backend().on("POST", kRegister,
                       Reply::json(QJsonObject{{"detail", "Username already registered"}}, 400));
    p.click(p.find<QWidget>("role_trainer"));
    p.fillValid();
    p.type("gymCodeField", QStringLiteral("GYM42"));
    p.click(p.registerButton());
    ASSERT_TRUE(waitUntil([&] { return !p.snacks.isEmpty(); }));
    EXPECT_EQ(p.snacks.last().text, QStringLiteral("Username o email già registrati"));
    EXPECT_TRUE(p.snacks.last().isError);
    EXPECT_TRUE(p.locations.isEmpty());
    // Still with its blanks and capitals: normalising applies to the request and never writes back
    // into the field.
    EXPECT_EQ(p.field("usernameField")->text(), QStringLiteral(" Anna.Rossi "));
    EXPECT_EQ(p.field("gymCodeField")->text(), QStringLiteral("GYM42"));
    EXPECT_TRUE(p.registerButton()->isEnabled());
}

TEST(RegisterScreenTest, AnInvitationCodeTakesTheShorterPath)
{
    RegisterPage p;
    // The invitation's answer already has the shape of a login answer, so this one request is
    // enough to sign in.
    p.app.backend().on("POST", kRegisterInvite,
                       Reply::json(TestApp::loginAnswer("8", "marco", "tok-8", "trainer")));
    p.type("usernameField", QStringLiteral("Marco "));
    p.type("emailField", QStringLiteral("marco")); // only its presence is checked here
    p.type("passwordField", QStringLiteral("Segreta123"));
    p.type("confirmPasswordField", QStringLiteral("Segreta123"));
    // Ten characters typed into a field that takes eight: "ab12cd9x" is kept in upper case, and
    // "yz" is dropped.
    QTest::keyClicks(p.field("inviteCodeField"), QStringLiteral("ab12cd9xyz"));
    EXPECT_EQ(p.field("inviteCodeField")->text(), QStringLiteral("AB12CD9X"));
    EXPECT_EQ(p.find<QLabel>("inviteCodeCounter")->text(), QStringLiteral("8/8"));
    // Neither the health consent nor the date of birth is asked for; the terms are, last.
    QTest::keyClick(p.field("inviteCodeField"), Qt::Key_Return);
    EXPECT_EQ(p.lastSnack(),
              QStringLiteral("Devi accettare i Termini e la Privacy Policy per continuare"));
    // Missing terms stop the invitation before anything is sent, just as they stop a plain
    // registration.
    EXPECT_TRUE(p.app.backend().requests().isEmpty());
    p.click(p.terms());
    // The same form sent again after a refusal: only the terms have changed, and the typed values
    // must have survived.
    QTest::keyClick(p.field("inviteCodeField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return p.auth->state().isAuthenticated(); }));
    const auto sent = p.sent(kRegisterInvite);
    ASSERT_EQ(sent.size(), 1);
    // Role, date of birth and consents are not part of an invitation's body.
    EXPECT_EQ(keysInOrder(sent[0].body), (QStringList{"code", "username", "password", "email"}));
    const QJsonObject body = sent[0].json().toObject();
    EXPECT_EQ(body.value("code").toString(), QStringLiteral("AB12CD9X"));
    EXPECT_EQ(body.value("username").toString(), QStringLiteral("marco"));
    EXPECT_EQ(body.value("email").toString(), QStringLiteral("marco"));
    // A filled invitation code alone selects the path; the plain registration must not be sent in
    // addition.
    EXPECT_TRUE(p.sent(kRegister).isEmpty());
}

TEST(RegisterScreenTest, TheInvitationChecksAndItsRefusal)
{
    struct Case {
        const char* label;
        const char* email;
        const char* confirm;
        QString message;
    };
    // The terms are unticked in both rows, yet the messages concern the e-mail and the
    // confirmation, so these two checks must come before the one for the terms.
    for (const Case& tc : {Case{"no e-mail", "", "Segreta123",
                                QStringLiteral("Inserisci un'email per la verifica account")},
                           Case{"confirmation differs", "m@x.it", "Segreta12",
                                QStringLiteral("Le password non corrispondono")}}) {
        SCOPED_TRACE(tc.label);
        RegisterPage p;
        p.type("usernameField", QStringLiteral("marco"));
        p.type("emailField", QString::fromLatin1(tc.email));
        p.type("passwordField", QStringLiteral("Segreta123"));
        p.type("confirmPasswordField", QString::fromLatin1(tc.confirm));
        p.type("inviteCodeField", QStringLiteral("ZX81"));
        QTest::keyClick(p.field("inviteCodeField"), Qt::Key_Return);
        EXPECT_EQ(p.lastSnack(), tc.message);
        EXPECT_TRUE(p.snacks.last().isError);
        EXPECT_TRUE(p.app.backend().requests().isEmpty());
    }
    RegisterPage p;
    p.app.backend().on("POST", kRegisterInvite,
                       Reply::json(QJsonObject{{"detail", "Codice scaduto"}}, 404));
    p.type("usernameField", QStringLiteral("marco"));
    p.type("emailField", QStringLiteral("m@x.it"));
    p.type("passwordField", QStringLiteral("Segreta123"));
    p.type("confirmPasswordField", QStringLiteral("Segreta123"));
    // Typed in lower case and sent as "ZX81". Four of the eight possible characters are enough for
    // the page, which leaves the verdict on the code to the backend.
    p.type("inviteCodeField", QStringLiteral("zx81"));
    p.click(p.terms());
    QTest::keyClick(p.field("inviteCodeField"), Qt::Key_Return);
    // All three conditions are needed: the request is counted while its reply is still on the way,
    // idle() is already true before sending, and the snackbar shows that the refusal was handled.
    ASSERT_TRUE(
        waitUntil([&] { return p.sent(kRegisterInvite).size() == 1 && p.idle() && !p.snacks.isEmpty(); }));
    EXPECT_EQ(p.sent(kRegisterInvite)[0].json().toObject().value("code").toString(),
              QStringLiteral("ZX81"));
    // Here the reply's own text is shown unchanged, unlike the translated refusal of a plain
    // registration.
    EXPECT_EQ(p.lastSnack(), QStringLiteral("Codice scaduto"));
    EXPECT_TRUE(p.snacks.last().isError);
    EXPECT_FALSE(p.auth->state().isAuthenticated());
}

TEST(RegisterScreenTest, RegistratiWaitsForBothConsentsAndTheRowsToggleThem)
{
    RegisterPage p;
    // The two flags are the state expected after the act. The steps share one page and build on
    // each other, so changing their order changes the expected values.
    struct Step {
        const char* label;
        std::function<void(RegisterPage&)> act;
        bool terms;
        bool health;
    };
    // Fetched once and captured by value in the steps; the rows live as long as the page, which
    // outlasts the loop.
    auto* termsRow = p.find<QWidget>("termsRow");
    auto* healthRow = p.find<QWidget>("healthRow");
    // The step on the terms link expects the same state as the step before it: opening the link
    // must not also toggle the row in which it lies.
    const std::vector<Step> steps{
        {"at start", [](RegisterPage&) {}, false, false},
        {"health text tapped",
         [healthRow](RegisterPage& q) {
             q.click(healthRow, {healthRow->width() / 2, healthRow->height() / 2});
         },
         false, true},
        {"terms link tapped", [](RegisterPage& q) { q.click(q.find<QWidget>("termsLink")); }, false,
         true},
        {"terms row tapped beside the text",
         [termsRow](RegisterPage& q) {
             // Four pixels from the right edge, so the tap hits the row itself and not the link in
             // its text.
             q.click(termsRow, {termsRow->width() - 4, termsRow->height() / 2});
         },
         true, true},
        {"terms box tapped", [](RegisterPage& q) { q.click(q.terms()); }, false, true},
        {"terms box again", [](RegisterPage& q) { q.click(q.terms()); }, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        s.act(p);
        EXPECT_EQ(p.terms()->isChecked(), s.terms);
        EXPECT_EQ(p.health()->isChecked(), s.health);
        // Enabled exactly when both boxes are ticked, checked after every step, including the one
        // that withdraws the terms again.
        EXPECT_EQ(p.registerButton()->isEnabled(), s.terms && s.health);
    }
    // The links open the legal pages under the API base in the browser.
    p.click(p.find<QWidget>("privacyLink"));
    // One opening comes from the link step in the table, the other from the tap just made.
    ASSERT_EQ(p.browser->opened.size(), 2);
    EXPECT_EQ(p.browser->opened[0], QUrl(p.app.backend().baseUrl() + QStringLiteral("/terms")));
    EXPECT_EQ(p.browser->opened[1], QUrl(p.app.backend().baseUrl() + QStringLiteral("/privacy")));
    EXPECT_TRUE(p.snacks.isEmpty());
    p.browser->opens = false;
    p.click(p.find<QWidget>("termsLink"));
    // The list was empty until now, so this single entry belongs to the failed opening.
    ASSERT_EQ(p.snacks.size(), 1);
    EXPECT_EQ(p.snacks[0].text,
              QStringLiteral("Impossibile aprire ") + p.app.backend().baseUrl() + "/terms");
    EXPECT_FALSE(p.snacks[0].isError);
}

TEST(RegisterScreenTest, TheRoleChangesTheIconTheGymGuidanceAndTheGoogleBlock)
{
    RegisterPage p;
    // Fetched before the loop and kept, so that the same widget is checked both while shown and
    // while hidden.
    auto* hint = p.find<QLabel>("gymCodeHint");
    auto* social = p.find<SocialSignInButtons>("socialSignInButtons");
    ASSERT_TRUE(hint && social);
    struct Case {
        const char* role;
        bool guidance;
        bool google;
    };
    // The page starts as a client, so the first rows have to make the guidance appear and the
    // Google block vanish, and the last row has to reverse both.
    for (const Case& tc : {Case{"trainer", true, false}, Case{"nutritionist", true, false},
                           Case{"client", false, true}}) {
        SCOPED_TRACE(tc.role);
        p.click(p.find<QWidget>((std::string("role_") + tc.role).c_str()));
        EXPECT_EQ(p.screen->role(), QString::fromLatin1(tc.role));
        EXPECT_EQ(hint->isVisible(), tc.guidance);
        EXPECT_EQ(social->isVisible(), tc.google);
        EXPECT_EQ(p.find<RoleSegment>((std::string("role_") + tc.role).c_str())->isSelected(),
                  true);
    }
    EXPECT_EQ(hint->text(), QStringLiteral("Lascia vuoto se sei un professionista indipendente"));
}

TEST(RegisterScreenTest, ThePickerOffersTheDaysFromAHundredToFourteenYearsBack)
{
    RegisterPage p;
    auto* tile = p.find<DateOfBirthTile>("dateOfBirthTile");
    EXPECT_EQ(tile->shownText(), QStringLiteral("Data di nascita"));
    QCalendarWidget* calendar = p.openCalendar();
    ASSERT_NE(calendar, nullptr);
    // The lower end is 1 January of the year a hundred years back, while the upper end is the
    // exact day fourteen years back. With no date chosen yet, the calendar opens eighteen years
    // back.
    EXPECT_EQ(calendar->minimumDate(), QDate(1926, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2012, 3, 10));
    EXPECT_EQ(calendar->selectedDate(), QDate(2008, 3, 10));
    calendar->setSelectedDate(QDate(2013, 1, 1)); // past the last day: not offered
    // Holds whether the calendar keeps its old day or moves to the last one offered.
    EXPECT_LE(calendar->selectedDate(), QDate(2012, 3, 10));
    p.clickWhenReachable(p.findInSheet<QPushButton>("pickerCancel"));
    ASSERT_TRUE(waitUntil([&] { return p.pickerClosed(); }));
    // Cancelling must leave the form without a date, although the calendar had a day selected.
    EXPECT_FALSE(p.screen->dateOfBirth().has_value());
    EXPECT_EQ(tile->shownText(), QStringLiteral("Data di nascita"));

    // Exactly fourteen years back is accepted; the picker then opens on the chosen day.
    p.app.backend().on("POST", kRegister, Reply::json(QJsonObject{{"is_approved", false}}));
    // Picks 17 May 2000 first, so the pick that follows also shows that a chosen date can be
    // replaced.
    p.fillValid();
    p.pickDate(QDate(2012, 3, 10));
    EXPECT_EQ(tile->shownText(), QStringLiteral("10/03/2012"));
    calendar = p.openCalendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2012, 3, 10));
    p.clickWhenReachable(p.findInSheet<QPushButton>("pickerCancel"));
    ASSERT_TRUE(waitUntil([&] { return p.pickerClosed(); }));
    // The second picker was cancelled, and the earlier choice must still be the one sent.
    p.click(p.registerButton());
    ASSERT_TRUE(waitUntil([&] { return p.sent(kRegister).size() == 1; }));
    EXPECT_EQ(p.sent(kRegister)[0].json().toObject().value("date_of_birth").toString(),
              QStringLiteral("2012-03-10"));
}

TEST(RegisterScreenTest, TheBirthDateIsTypedOrChosenByYearAndMonth)
{
    // Typed: accepted forms close the picker on the day; others keep it open with the reason.
    struct Typed {
        // Exactly one of shown and reason is set in each row, and the loop branches on shown.
        const char* typed;
        bool enter;            // Enter in the field instead of "OK"
        const char* shown;     // the tile afterwards; nullptr: the picker stays open
        const char* reason;
    };
    // The refusals differ in kind: 31 February has the right shape but does not exist, "01/05/20"
    // lacks a full year, and 1 May 2015 is a real date outside the range, so it gets the message
    // that names the limits.
    const std::vector<Typed> cases{
        {"01/05/2000", false, "01/05/2000", nullptr},
        {"1/5/2000", true, "01/05/2000", nullptr},
        {"01052000", false, "01/05/2000", nullptr}, // the slashes come by themselves
        {"31/02/2000", false, nullptr, "Data non valida: usa gg/mm/aaaa"},
        {"01/05/20", true, nullptr, "Data non valida: usa gg/mm/aaaa"},
        {"01/05/2015", false, nullptr, "Scegli una data tra il 01/01/1926 e il 10/03/2012"},
    };
    for (const Typed& tc : cases) {
        SCOPED_TRACE(tc.typed);
        RegisterPage p;
        QCalendarWidget* calendar = p.openCalendar();
        ASSERT_NE(calendar, nullptr);
        auto* input = p.findInSheet<QLineEdit>("dateOfBirthInput");
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->placeholderText(), QStringLiteral("gg/mm/aaaa"));
        // The field starts empty although the calendar has a day preselected, so the typed text
        // does not mix with an earlier one.
        EXPECT_TRUE(input->text().isEmpty());
        // The sheet must be laid out first; after that the click gives the field the focus as it
        // would for a user.
        ASSERT_TRUE(p.reachable(input));
        p.click(input);
        QTest::keyClicks(input, QString::fromLatin1(tc.typed));
        if (tc.enter)
            QTest::keyClick(input, Qt::Key_Return);
        else
            p.clickWhenReachable(p.findInSheet<QPushButton>("pickerOk"));
        if (tc.shown) {
            ASSERT_TRUE(waitUntil([&] { return p.pickerClosed(); })) << input->text().toStdString();
            EXPECT_EQ(p.tile()->shownText(), QString::fromLatin1(tc.shown));
            // The accepted rows are all ways of writing 1 May 2000, so one expected date serves
            // them all.
            EXPECT_EQ(p.screen->dateOfBirth(), QDate(2000, 5, 1));
            continue;
        }
        // findInSheet() returns visible widgets only, so a result here means that the reason is
        // really on screen.
        auto* reason = p.findInSheet<QLabel>("dateOfBirthInputError");
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(reason->text(), QString::fromLatin1(tc.reason));
        EXPECT_FALSE(p.pickerClosed());
        EXPECT_FALSE(p.screen->dateOfBirth().has_value());
    }

    // Chosen: the year and the month straight from their lists, then the day, then "OK".
    RegisterPage p;
    QCalendarWidget* calendar = p.openCalendar();
    ASSERT_NE(calendar, nullptr);
    // Counts the taps a user needs inside the picker; the tap on the tile that opens it is not
    // included.
    int clicks = 0;
    const auto choose = [&](const char* comboName, const QString& item) {
        auto* combo = p.findInSheet<QComboBox>(comboName);
        ASSERT_NE(combo, nullptr);
        p.clickWhenReachable(combo);
        ++clicks;
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
        // findText() gives -1 for an unknown item, which makes the index invalid and stops here
        // with the item's name.
        const QModelIndex at = list->model()->index(combo->findText(item), 0);
        ASSERT_TRUE(at.isValid()) << item.toStdString();
        // The item may lie outside the visible part of the list, and its rectangle is useful for
        // clicking only once it has been scrolled into view.
        list->scrollTo(at);
        const QPoint spot = list->visualRect(at).center();
        QTest::mouseMove(list->viewport(), spot);
        // Sent to the viewport, because visualRect() is in the viewport's coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, spot);
        ++clicks;
        ASSERT_TRUE(waitUntil([&] { return !list->isVisible(); }));
        EXPECT_EQ(combo->currentText(), item);
    };
    choose("dateOfBirthYear", QStringLiteral("2000"));
    EXPECT_EQ(calendar->yearShown(), 2000);
    // Only the year moves: 10 March 2008, the day the picker opens on, becomes 10 March 2000.
    // Choosing the month below likewise keeps day 10.
    EXPECT_EQ(calendar->selectedDate(), QDate(2000, 3, 10));
    choose("dateOfBirthMonth", QStringLiteral("Maggio"));
    EXPECT_EQ(calendar->monthShown(), 5);
    EXPECT_EQ(calendar->selectedDate(), QDate(2000, 5, 10));
    // Day 1: the first cell showing 1 (the cells before it are April's last days).
    auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    // The object name belongs to Qt's own calendar view. If it ever differed, the test would stop
    // here and not at a null pointer.
    ASSERT_NE(days, nullptr);
    QModelIndex first;
    for (int r = 0; r < days->model()->rowCount() && !first.isValid(); ++r)
        for (int c = 0; c < days->model()->columnCount() && !first.isValid(); ++c)
            if (days->model()->index(r, c).data().toString() == QLatin1String("1"))
                first = days->model()->index(r, c);
    ASSERT_TRUE(first.isValid());
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(first).center());
    ++clicks;
    EXPECT_EQ(calendar->selectedDate(), QDate(2000, 5, 1));
    // The text field follows a day chosen in the grid, so both ways of entering a date show the
    // same value.
    EXPECT_EQ(p.findInSheet<QLineEdit>("dateOfBirthInput")->text(), QStringLiteral("01/05/2000"));
    p.clickWhenReachable(p.findInSheet<QPushButton>("pickerOk"));
    ++clicks;
    ASSERT_TRUE(waitUntil([&] { return p.pickerClosed(); }));
    EXPECT_EQ(p.tile()->shownText(), QStringLiteral("01/05/2000"));
    // Two taps for the year, two for the month, one for the day and one for "OK" make six.
    EXPECT_LE(clicks, 6);
    // The month arrows stop at the ends of the range.
    calendar = p.openCalendar();
    ASSERT_NE(calendar, nullptr);
    auto* year = p.findInSheet<QComboBox>("dateOfBirthYear");
    // The years run from the newest to the oldest and match the range of the calendar.
    EXPECT_EQ(year->itemText(0), QStringLiteral("2012"));
    EXPECT_EQ(year->itemText(year->count() - 1), QStringLiteral("1926"));
    // March 2012 is the last page with a day on offer, so the way forward must be closed and the
    // way back open. The month list has to follow a page change it did not cause itself.
    calendar->setCurrentPage(2012, 3);
    EXPECT_FALSE(p.findInSheet<QToolButton>("dateOfBirthNextMonth")->isEnabled());
    EXPECT_TRUE(p.findInSheet<QToolButton>("dateOfBirthPrevMonth")->isEnabled());
    EXPECT_EQ(p.findInSheet<QComboBox>("dateOfBirthMonth")->currentText(), QStringLiteral("Marzo"));
}

TEST(RegisterScreenTest, TheInvitationCodeIsInThePageFont)
{
    RegisterPage p;
    // Compared with the neighbouring field rather than with a fixed font name, so the check holds
    // for whatever font the page uses.
    const QFont invite = p.field("inviteCodeField")->font();
    const QFont username = p.field("usernameField")->font();
    EXPECT_EQ(invite.families(), username.families());
    EXPECT_EQ(invite.pointSizeF(), username.pointSizeF());
    EXPECT_NE(invite.styleHint(), QFont::Monospace);
    EXPECT_EQ(invite.letterSpacing(), username.letterSpacing());
}

TEST(RegisterScreenTest, RepeatedTapsAndEnterSendOneRequest)
{
    RegisterPage p;
    // The delay keeps the reply pending while the further taps and Enter keys arrive.
    p.app.backend().on("POST", kRegister,
                       Reply::json(QJsonObject{{"is_approved", false}}).withDelay(120));
    p.fillValid();
    auto* button = p.registerButton();
    QTest::mouseDClick(button, Qt::LeftButton, {}, button->rect().center());
    p.click(button);
    p.enterInGymCode();
    // With no code in it, Enter in this field would send a plain registration, so it must be
    // ignored during loading as well.
    QTest::keyClick(p.field("inviteCodeField"), Qt::Key_Return);
    // Checked without waiting first: the loading state has to be set within the first click, since
    // that is what holds back the others.
    EXPECT_EQ(p.auth->state().status, AuthStatus::loading);
    EXPECT_TRUE(p.screen->findChild<LoadingOverlay*>()->isLoading());
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return p.sent(kRegister).size() == 1 && p.idle(); }));
    EXPECT_EQ(p.sent(kRegister).size(), 1);
    // The same button must become usable again once the reply has been handled.
    EXPECT_TRUE(button->isEnabled());
}

TEST(RegisterScreenTest, ThePasswordEyeShowsOnlyThePassword)
{
    RegisterPage p;
    // A QAction is no widget, but find() needs only an object name and isVisible(), and a QAction
    // has both.
    auto* eye = p.find<QAction>("passwordVisibility");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(p.field("passwordField")->echoMode(), QLineEdit::Password);
    eye->trigger();
    EXPECT_EQ(p.field("passwordField")->echoMode(), QLineEdit::Normal);
    // The eye belongs to one field; the confirmation has to stay masked while the password is
    // readable.
    EXPECT_EQ(p.field("confirmPasswordField")->echoMode(), QLineEdit::Password);
    eye->trigger();
    EXPECT_EQ(p.field("passwordField")->echoMode(), QLineEdit::Password);
}

TEST(RegisterScreenTest, LooksAsDrawnAt1280By720)
{
    RegisterPage p;
    p.window.setStyleSheet(AppTheme::styleSheet());
    // Lets the new style and the layout it brings take effect before the window is grabbed.
    QCoreApplication::processEvents();
    // Pictures are saved only if this variable names a directory; the colour and size checks run
    // either way.
    const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
    const QImage shot = p.window.grab().toImage();
    if (!dir.isEmpty())
        shot.save(dir + QStringLiteral("/register_screen.png"));
    // A grab is measured in device pixels, so equality means a scale factor of 1. The pixel
    // lookups below need that, as they use widget coordinates directly.
    ASSERT_EQ(shot.size(), QSize(1280, 720));
    auto* client = p.find<QWidget>("role_client");
    auto* trainer = p.find<QWidget>("role_trainer");
    const QPoint inside(12, client->height() / 2);
    auto* column = p.find<QWidget>("registerColumn");
    EXPECT_LE(column->width(), 400);
    // Half of 1280 is 640, so the column has to be centred to within ten pixels.
    EXPECT_NEAR(column->mapTo(&p.window, QPoint(column->width() / 2, 0)).x(), 640, 10);
    EXPECT_EQ(client->width(), trainer->width());
    // The selected role is filled with the primary colour; the others show the surface.
    EXPECT_EQ(shot.pixelColor(client->mapTo(&p.window, inside)), AppColors::primary);
    EXPECT_EQ(shot.pixelColor(trainer->mapTo(&p.window, inside)), AppColors::surface);
    // The page colour behind the column.
    EXPECT_EQ(shot.pixelColor(10, 10), AppColors::background);
    // The client's mark is drawn in the primary colour.
    const QImage icon = p.find<QWidget>("roleIcon")->grab().toImage();
    // Counts exact matches only; pixels blended along the edges of the drawing do not add to the
    // sum.
    int orange = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            orange += icon.pixelColor(x, y) == AppColors::primary;
    EXPECT_GT(orange, 100);
    // A ticked consent box is filled with the primary colour, an empty one is not.
    const auto boxCentre = [&] { return p.terms()->grab().toImage().pixelColor(14, 15); };
    // The box is grabbed anew at each call, so the comparison after the click sees the redrawn
    // state.
    EXPECT_NE(boxCentre(), AppColors::primary);
    p.click(p.terms());
    EXPECT_EQ(boxCentre(), AppColors::primary);
    // The rest only produces pictures of the end of the form and of the open picker.
    if (!dir.isEmpty()) {
        auto* scroll = p.find<QScrollArea>("registerScroll");
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        p.window.grab().save(dir + QStringLiteral("/register_screen_end.png"));
        QCalendarWidget* calendar = p.openCalendar();
        ASSERT_NE(calendar, nullptr);
        // Once the dialog has grown in.
        QWidget* panel = calendar->parentWidget()->parentWidget();
        // Waits for the calendar to reach a usable width and for the panel's graphics effect to be
        // gone, so the picture does not catch the dialog half opened.
        ASSERT_TRUE(waitUntil([&] { return calendar->width() >= 300 && !panel->graphicsEffect(); }));
        p.window.grab().save(dir + QStringLiteral("/register_picker.png"));
    }
}

TEST(RegisterScreenTest, AProfessionalSignedInByTheFormEndsOnTheSplash)
{
    struct Case {
        const char* role;
        bool invite;
    };
    // Owner and staff appear by invitation only; there the role comes from the backend's answer
    // and no role segment is tapped.
    for (const Case& tc :
         {Case{"trainer", true}, Case{"owner", true}, Case{"staff", true},
          Case{"nutritionist", true}, Case{"trainer", false}, Case{"nutritionist", false}}) {
        SCOPED_TRACE(std::string(tc.role) + (tc.invite ? " by invitation" : " by registration"));
        RegisterShell s;
        // One answer serves the invitation and the login call alike, so both ways end in the same
        // signed-in role.
        const QJsonObject answer =
            TestApp::loginAnswer("9", "pro", "tok-9", QString::fromLatin1(tc.role));
        s.app.backend().on("POST", kRegisterInvite, Reply::json(answer));
        s.app.backend().on("POST", kRegister, Reply::json(QJsonObject{{"is_approved", true}}));
        s.app.backend().on("POST", kRegisterLogin, Reply::json(answer));
        // The application settles on the login page first; going to the registration before that
        // could be overtaken by the start-up's own navigation.
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
        s.app.container().read(appNavigatorProvider)->go(QStringLiteral("/register"));
        ASSERT_EQ(s.location(), QStringLiteral("/register"));
        // Drops the way to this page, so the first entry afterwards is the router's reaction to
        // signing in.
        s.seen.clear();
        if (!tc.invite)
            s.chooseRole(tc.role);
        // Three characters, the shortest name the rule accepts. The call also ticks both consents,
        // without which the button would stay disabled, even for an invitation.
        s.fillValid(QStringLiteral("pro"));
        if (tc.invite)
            s.type("inviteCodeField", QStringLiteral("INV12345"));
        s.click(s.registerButton());
        ASSERT_TRUE(waitUntil([&] { return !s.seen.isEmpty(); }));
        // The first move has to be the splash. Together with the next check, this shows that a
        // professional is not sent by way of the client's home page.
        EXPECT_EQ(s.seen.first(), QStringLiteral("/loading"));
        EXPECT_FALSE(s.seen.contains(QStringLiteral("/home")));
        EXPECT_EQ(s.app.backend().requestsTo("POST", tc.invite ? kRegisterInvite : kRegister).size(), 1);
    }
}
