// The e-mail verification banner and sheet, the refusal rule and the session's e-mail operations.
#include "features/session/widgets/email_verification.h"

#include "core/net/api_client.h"
#include "core/net/storage_service.h"
#include "core/platform/app_lifecycle.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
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

const QString kMe = QStringLiteral("/api/auth/me");
const QString kResend = QStringLiteral("/api/auth/resend-verification");
const QString kSent = QStringLiteral("Email di verifica inviata. Controlla la tua casella.");
const QString kAlready = QStringLiteral("La tua email è già verificata!");
const QString kSendFailed = QStringLiteral("Impossibile inviare l'email. Riprova tra poco.");
const QString kStillNot =
    QStringLiteral("Email ancora non verificata. Clicca il link nella mail e riprova.");

// Builds the backend's error shape: detail("boom") gives {"detail": "boom"}.
QJsonObject detail(const QString& d)
{
    return QJsonObject{{QStringLiteral("detail"), d}};
}

// The failure of a request the stand-in answers with reply.
std::exception_ptr failureOf(TestApp& app, const Reply& reply)
{
    // The reply is registered for the same method and path that is posted just below. With
    // connections refused it goes unused, and the post fails for that reason instead.
    app.backend().on("POST", "/api/community/posts", reply);
    try {
        run(app.api()->post(QStringLiteral("/api/community/posts")));
    } catch (...) {
        // Holds on to the exception beyond the catch block, so the test can pass it on as a screen
        // would. A post that succeeds yields null instead, which the first test below asserts
        // against.
        return std::current_exception();
    }
    return nullptr;
}

// A signed-in user (or none) with a page in a window that has its overlay host.
struct Page {
    // Declared first and so destroyed last: the window and the widgets in it are gone before the
    // container they were built with.
    TestApp app;
    QWidget window;
    QWidget* page = nullptr;
    OverlayHost* host = nullptr;
    std::shared_ptr<AuthNotifier> auth;

    // email: absent leaves the stored user without one; signedIn false stores no session.
    explicit Page(std::optional<QString> email = QStringLiteral("giulia@example.org"),
                  bool verified = false, bool signedIn = true)
    {
        app.backend().on("GET", "/api/notifications/unread-count",
                         Reply::json(QJsonObject{{"count", 0}}));
        if (signedIn) {
            QJsonObject user = TestApp::storedUser("8", "giulia", "tok-8");
            // The email is taken out before the wanted one is put in, so an absent argument gives
            // a user with no such key, while an empty string gives a user with an empty address.
            // The banner test needs both.
            user.remove(QStringLiteral("email"));
            if (email)
                user.insert(QStringLiteral("email"), *email);
            user.insert(QStringLiteral("email_verified"), verified);
            app.storeSession(QStringLiteral("tok-8"), user);
        }
        // Read after the session is stored, because the restore awaited below works from what the
        // storage holds.
        auth = app.container().read(authProvider);
        // EXPECT and not ASSERT, since a constructor cannot contain the return statement ASSERT
        // expands to.
        EXPECT_TRUE(waitUntil([this] { return auth->restoreFinished(); }));
        EXPECT_EQ(auth->state().isAuthenticated(), signedIn);
        // The page colour the profile screens have, so that screenshots read as in the app.
        window.resize(900, 720);
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, AppColors::background);
        window.setPalette(pal);
        auto* layout = new QVBoxLayout(&window);
        page = new QWidget;
        page->setLayout(new QVBoxLayout);
        layout->addWidget(page);
        // The stretch takes the spare height, so the page at the top is not pulled to fill the
        // window and a banner in it keeps its own height.
        layout->addStretch();
        host = new OverlayHost(&window);
    }
    ProviderContainer& container() { return app.container(); }
    // False also when nobody is signed in, so a true result implies a user.
    bool verified() { return auth->state().user && auth->state().user->emailVerified; }
    // Gives nullopt both without a user and for a user without an address.
    std::optional<QString> email()
    {
        return auth->state().user ? auth->state().user->email : std::nullopt;
    }
    // Reads the copy in storage, not the notifier's state, so a test can check that a change was
    // saved as well as applied.
    std::optional<User> storedUser()
    {
        return run(app.container().read(storageServiceProvider)->getUser());
    }
    int count(const char* method, const QString& path)
    {
        return app.backend().requestsTo(QString::fromLatin1(method), path).size();
    }
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }
    QString snack() { return host->currentSnackText(); }
};

// The sheet opened over the page; done turns true when the sheet's task has ended.
struct OpenSheet {
    bool done = false;
    // The closure must outlive the coroutine made from it: a lambda coroutine reaches its
    // captures, here this and p, through the closure object and does not copy them into its frame.
    // Calling a temporary lambda would leave them dangling at the first resume after a suspension.
    std::function<QCoro::Task<>()> body;
    std::optional<QCoro::Task<>> task;
    AppSheet* sheet = nullptr;

    explicit OpenSheet(Page& p)
    {
        body = [this, &p]() -> QCoro::Task<> {
            co_await showEmailVerificationRequiredSheet(p.container(), p.page);
            done = true;
        };
        // Starts the coroutine, which runs up to its first suspension and then waits for the sheet
        // to end. It captured this, so the object must stay at its address and cannot be copied or
        // moved meanwhile.
        task.emplace(body());
        EXPECT_TRUE(waitUntil([&] { return p.host->sheets().size() == 1; }));
        // When no sheet appeared the pointer stays null, so tests assert on it before calling
        // find().
        if (!p.host->sheets().isEmpty())
            sheet = p.host->sheets().first();
    }
    // Searches inside the sheet only, so widgets of the page behind it cannot match.
    template <typename W> W* find(const char* name) { return sheet->findChild<W*>(name); }
};

} // namespace

TEST(EmailVerificationTest, OnlyA403ForTheUnverifiedEmailCounts)
{
    struct Case {
        const char* label;
        std::optional<Reply> reply; // none: the connection is refused
        bool counts;
    };
    // Status and text must both fit. With 403 the marker counts as the detail string, as plain
    // text or as a JSON string, but not inside a structured detail; the same detail with 401 or
    // 400 does not count.
    const std::vector<Case> cases{
        {"403 with the detail", Reply::json(detail("email_not_verified"), 403), true},
        {"403 with the bare text", Reply::bytes("email_not_verified", "text/plain", 403), true},
        {"403 with a JSON text", Reply::jsonText("\"email_not_verified\"", 403), true},
        {"403 for another reason", Reply::json(detail("Non autorizzato"), 403), false},
        {"403 with a structured detail",
         Reply::json(QJsonObject{{"detail", QJsonObject{{"code", "email_not_verified"}}}}, 403),
         false},
        {"401 with the detail", Reply::json(detail("email_not_verified"), 401), false},
        {"400 with the detail", Reply::json(detail("email_not_verified"), 400), false},
        {"no answer", std::nullopt, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        TestApp app;
        if (!tc.reply)
            app.backend().refuseConnections();
        // The substitute reply is for the refused case, where it is registered but cannot be
        // served.
        const std::exception_ptr failure =
            failureOf(app, tc.reply.value_or(Reply::json(QJsonObject{})));
        ASSERT_TRUE(failure);
        EXPECT_EQ(isEmailNotVerifiedError(failure), tc.counts);
    }
    // Failures that did not come from a request are answered with false as well. An empty
    // exception pointer must be recognised before any rethrow, since rethrowing a null one is
    // undefined behaviour.
    EXPECT_FALSE(isEmailNotVerifiedError(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_FALSE(isEmailNotVerifiedError(std::exception_ptr()));
}

TEST(EmailVerificationTest, ARefusedWriteOpensTheSheetOnlyForTheUnverifiedEmail)
{
    struct Case {
        const char* label;
        Reply reply;
        bool sheet;
    };
    // Both replies are a 403, so the detail text alone decides whether the sheet opens.
    const std::vector<Case> cases{
        {"email not verified", Reply::json(detail("email_not_verified"), 403), true},
        {"another 403", Reply::json(detail("Solo per i membri"), 403), false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        Page p;
        p.window.show();
        // What a writing screen does with its failure.
        const std::exception_ptr failure = failureOf(p.app, tc.reply);
        // Declared outside the if, so the task is still held while the sheet is checked below.
        std::optional<QCoro::Task<>> sheet;
        if (isEmailNotVerifiedError(failure))
            sheet.emplace(showEmailVerificationRequiredSheet(p.container(), p.page));
        // Checked without waiting: the sheet must already be on the host when the call returns its
        // task.
        EXPECT_EQ(p.host->sheets().size(), tc.sheet ? 1 : 0);
        if (tc.sheet) {
            EXPECT_NE(p.window.findChild<EmailVerificationSheetBody*>(), nullptr);
        }
    }
}

TEST(EmailVerificationTest, RefreshTakesTheEmailAndTheFlagFromTheBackend)
{
    struct Case {
        const char* label;
        Reply reply;
        std::optional<QString> email;
        bool verified;
    };
    const QString old = QStringLiteral("giulia@example.org");
    // Address and flag are taken independently: a null or missing email keeps the old address
    // while the flag is still applied. An answer that is not a map, a 500 or malformed JSON leaves
    // both as they were.
    const std::vector<Case> cases{
        {"both", Reply::json(QJsonObject{{"email", "g@new.it"}, {"email_verified", true}}),
         QStringLiteral("g@new.it"), true},
        {"flag only", Reply::json(QJsonObject{{"email_verified", true}}), old, true},
        {"email null", Reply::json(QJsonObject{{"email", QJsonValue()}, {"email_verified", true}}),
         old, true},
        {"neither", Reply::json(QJsonObject{{"username", "giulia"}}), old, false},
        {"not a map", Reply::json(QJsonArray{1, 2}), old, false},
        {"server error", Reply::json(detail("boom"), 500), old, false},
        {"malformed", Reply::json(QJsonObject{}).withFault(standin::Fault::MalformedJson), old,
         false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        Page p;
        p.app.backend().on("GET", kMe, tc.reply);
        // run lets a task's exception through, as failureOf relies on, so getting past this line
        // also shows that the failing replies are absorbed by the refresh.
        run(refreshCurrentUser(p.container()));
        EXPECT_EQ(p.count("GET", kMe), 1);
        EXPECT_EQ(p.email(), tc.email);
        EXPECT_EQ(p.verified(), tc.verified);
        // The stored user is polled because it is a separate copy. Where nothing changes, the old
        // values satisfy the condition at once.
        ASSERT_TRUE(waitUntil([&] {
            const auto stored = p.storedUser();
            return stored && stored->email == tc.email && stored->emailVerified == tc.verified;
        }));
    }
    // Without a user nothing is asked.
    Page nobody(std::nullopt, false, false);
    run(refreshCurrentUser(nobody.container()));
    EXPECT_EQ(nobody.count("GET", kMe), 0);
}

TEST(EmailVerificationTest, ResendAnswersByTheStatusAndMarksAnAlreadyVerifiedUser)
{
    struct Case {
        const char* label;
        std::optional<Reply> reply; // none: the connection is refused
        ResendAnswer answer;
        bool verified;
    };
    // Among the answered requests only "already_verified" is told apart; another status, none at
    // all or an array still counts as sent. A 429 and a refused connection both give error.
    const std::vector<Case> cases{
        {"sent", Reply::json(QJsonObject{{"status", "sent"}}), ResendAnswer::sent, false},
        {"already verified", Reply::json(QJsonObject{{"status", "already_verified"}}),
         ResendAnswer::alreadyVerified, true},
        {"another status", Reply::json(QJsonObject{{"status", "queued"}}), ResendAnswer::sent,
         false},
        {"no status", Reply::json(QJsonObject{{"ok", true}}), ResendAnswer::sent, false},
        {"not a map", Reply::json(QJsonArray{}), ResendAnswer::sent, false},
        {"too many", Reply::json(detail("Troppi tentativi"), 429), ResendAnswer::error, false},
        {"no answer", std::nullopt, ResendAnswer::error, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        Page p;
        if (tc.reply)
            p.app.backend().on("POST", kResend, *tc.reply);
        else
            p.app.backend().refuseConnections();
        const ResendAnswer answer = run(resendVerificationEmail(p.container()));
        // Compared as words, so a mismatch is reported in readable text instead of enum values.
        EXPECT_EQ(resendAnswerWord(answer), resendAnswerWord(tc.answer));
        // No reply for the user query is set up here: the flag has to come from the resend answer
        // itself.
        EXPECT_EQ(p.verified(), tc.verified);
        if (tc.reply) {
            const auto posts = p.app.backend().requestsTo("POST", kResend);
            ASSERT_EQ(posts.size(), 1);
            // The request carries no data; the bearer token, the one the fixture stored, is what
            // identifies the user.
            EXPECT_TRUE(posts.first().body.isEmpty());
            EXPECT_EQ(posts.first().header("Authorization"), QStringLiteral("Bearer tok-8"));
        }
    }
}

TEST(EmailVerificationTest, TheBannerShowsOnlyForAnUnverifiedAddressAndRefreshesIt)
{
    struct Case {
        const char* label;
        bool signedIn;
        std::optional<QString> email;
        bool verified;
        bool shown;
    };
    // An empty address is treated like a missing one. The banner therefore needs a signed-in user,
    // a non-empty address and an unset flag, which just the last case has.
    const std::vector<Case> cases{
        {"no user", false, std::nullopt, false, false},
        {"verified", true, QStringLiteral("giulia@example.org"), true, false},
        {"no email", true, std::nullopt, false, false},
        {"empty email", true, QString(), false, false},
        {"not verified", true, QStringLiteral("giulia@example.org"), false, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        Page p(tc.email, tc.verified, tc.signedIn);
        // The refresh finds the address still unverified.
        p.app.backend().on("GET", kMe, Reply::json(QJsonObject{{"email_verified", false}}));
        auto* banner = new EmailVerificationBanner(p.container());
        p.page->layout()->addWidget(banner);
        p.window.show();
        EXPECT_EQ(banner->isShowing(), tc.shown);
        if (tc.shown) {
            // Showing the banner is enough to trigger the refresh; nothing is clicked. The reply
            // keeps the flag false, so the texts can be checked without the banner going away.
            ASSERT_TRUE(waitUntil([&] { return p.count("GET", kMe) == 1; }));
            EXPECT_EQ(banner->findChild<QLabel*>("bannerTitle")->text(),
                      QStringLiteral("Verifica la tua email"));
            EXPECT_EQ(banner->findChild<QLabel*>("bannerLine")->text(),
                      QStringLiteral("Abbiamo inviato un link a giulia@example.org."));
            EXPECT_EQ(banner->findChild<QPushButton*>("bannerResendLink")->text(),
                      QStringLiteral("Reinvia"));
            EXPECT_GT(banner->height(), 0);
            // Saves a picture for viewing. The result of save() is not checked, so the test does
            // not depend on it.
            p.window.grab().save(QStringLiteral("/tmp/h10_banner.png"));
        } else {
            // Nothing shown takes no room and asks nothing.
            EXPECT_EQ(banner->sizeHint().height(), 0);
            bool passed = false;
            // A zero timer fires once control is back in the event loop. This gives work queued by
            // showing the window a turn, so that the zero counts below are not read too early.
            QTimer::singleShot(0, [&passed] { passed = true; });
            ASSERT_TRUE(waitUntil([&] { return passed; }));
            EXPECT_EQ(p.app.api()->requestsInFlight(), 0);
            EXPECT_EQ(p.count("GET", kMe), 0);
        }
    }
}

TEST(EmailVerificationTest, TheBannerGoesAsSoonAsTheUserIsVerified)
{
    Page p;
    // The 80 ms delay leaves time to see the banner before the answer hides it.
    p.app.backend().on("GET", kMe,
                       Reply::json(QJsonObject{{"email_verified", true}}).withDelay(80));
    auto* banner = new EmailVerificationBanner(p.container());
    p.page->layout()->addWidget(banner);
    p.window.show();
    EXPECT_TRUE(banner->isShowing());
    ASSERT_TRUE(waitUntil([&] { return p.verified(); }));
    // No second wait: the banner has to follow the notifier's state directly.
    EXPECT_FALSE(banner->isShowing());
}

TEST(EmailVerificationTest, ReinviaSendsOneRequestAndShowsTheAnswer)
{
    struct Case {
        const char* label;
        Reply reply;
        QString message;
        bool stillShown;
    };
    const std::vector<Case> cases{
        {"sent", Reply::json(QJsonObject{{"status", "sent"}}), kSent, true},
        {"already verified", Reply::json(QJsonObject{{"status", "already_verified"}}), kAlready,
         false},
        {"error", Reply::json(detail("boom"), 500), kSendFailed, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        Page p;
        // The refresh keeps saying unverified, so a banner that disappears can only have been
        // hidden through the resend answer.
        p.app.backend().on("GET", kMe, Reply::json(QJsonObject{{"email_verified", false}}));
        // The cases are const, so the delay is set on a copy. Its 120 ms hold the request open for
        // the second click.
        Reply slow = tc.reply;
        p.app.backend().on("POST", kResend, slow.withDelay(120));
        auto* banner = new EmailVerificationBanner(p.container());
        p.page->layout()->addWidget(banner);
        p.window.show();
        auto* link = banner->findChild<QPushButton*>("bannerResendLink");
        p.click(link);
        EXPECT_TRUE(banner->isBusy());
        EXPECT_FALSE(link->isEnabled());
        // This click meets a disabled link and must not send; the count of 1 below confirms it.
        p.click(link);
        ASSERT_TRUE(waitUntil([&] { return !banner->isBusy(); }));
        EXPECT_EQ(p.count("POST", kResend), 1);
        EXPECT_TRUE(link->isEnabled());
        EXPECT_EQ(p.snack(), tc.message);
        // Only "already_verified" marks the user and so hides the banner. After "sent" or an error
        // it stays, with the link enabled for another try.
        EXPECT_EQ(banner->isShowing(), tc.stillShown);
    }
}

TEST(EmailVerificationTest, TheSheetNamesTheAddressOrAsksForOne)
{
    struct Case {
        const char* label;
        std::optional<QString> email;
        QString text;
    };
    const std::vector<Case> cases{
        {"with an address", QStringLiteral("giulia@example.org"),
         QStringLiteral("Conferma giulia@example.org per accedere a community e messaggi. Apri il "
                        "link che ti abbiamo inviato.")},
        {"without", std::nullopt,
         QStringLiteral("Conferma il tuo indirizzo email per accedere a community e messaggi.")},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        // Only the address varies here; the flag and the sign-in keep the fixture's defaults,
        // unverified and signed in.
        Page p(tc.email);
        p.app.backend().on("GET", kMe, Reply::json(QJsonObject{{"email_verified", false}}));
        p.window.show();
        OpenSheet s(p);
        ASSERT_NE(s.sheet, nullptr);
        EXPECT_FALSE(s.sheet->isDialog());
        EXPECT_EQ(s.find<QLabel>("sheetTitle")->text(), QStringLiteral("Verifica la tua email"));
        EXPECT_EQ(s.find<QLabel>("sheetText")->text(), tc.text);
        EXPECT_EQ(s.find<PrimaryButton>("sheetResendButton")->label(),
                  QStringLiteral("Reinvia email di verifica"));
        EXPECT_EQ(s.find<QPushButton>("sheetCheckButton")->text(),
                  QStringLiteral("Ho già verificato"));
        EXPECT_EQ(s.find<QPushButton>("sheetCloseButton")->text(), QStringLiteral("Chiudi"));
        // After its first frame the sheet asks for the flag again.
        ASSERT_TRUE(waitUntil([&] { return p.count("GET", kMe) == 1; }));
        if (tc.email)
            p.window.grab().save(QStringLiteral("/tmp/h10_sheet.png"));
        p.click(s.find<QPushButton>("sheetCloseButton"));
        // Closing must also finish the awaited task, since a caller of the sheet continues only
        // after that.
        ASSERT_TRUE(waitUntil([&] { return s.done; }));
        EXPECT_TRUE(p.host->sheets().isEmpty());
    }
}

TEST(EmailVerificationTest, TheSheetsResendSendsOnceAndClosesWhenAlreadyVerified)
{
    struct Case {
        const char* label;
        Reply reply;
        QString message;
        bool closes;
    };
    const std::vector<Case> cases{
        {"sent", Reply::json(QJsonObject{{"status", "sent"}}), kSent, false},
        {"already verified", Reply::json(QJsonObject{{"status", "already_verified"}}), kAlready,
         true},
        {"error", Reply::json(detail("boom"), 503), kSendFailed, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        Page p;
        p.app.backend().on("GET", kMe, Reply::json(QJsonObject{{"email_verified", false}}));
        Reply slow = tc.reply;
        p.app.backend().on("POST", kResend, slow.withDelay(120));
        p.window.show();
        OpenSheet s(p);
        ASSERT_NE(s.sheet, nullptr);
        // An already verified answer closes the sheet and may delete its body while the test
        // waits. QPointer then turns null, where a raw pointer would dangle.
        QPointer<EmailVerificationSheetBody> body =
            s.find<EmailVerificationSheetBody>("emailVerificationSheet");
        auto* resend = s.find<PrimaryButton>("sheetResendButton");
        auto* checkAgain = s.find<QPushButton>("sheetCheckButton");
        p.click(resend);
        // The label and the disabled buttons are checked before the event loop runs again, so the
        // click itself must set them. Both buttons are blocked during a resend, which keeps a
        // check from running alongside it.
        EXPECT_EQ(resend->label(), QStringLiteral("Invio..."));
        EXPECT_FALSE(resend->isEnabled());
        EXPECT_FALSE(checkAgain->isEnabled());
        p.click(resend);
        // A body that is already gone counts as finished too, hence the null test before isBusy().
        ASSERT_TRUE(waitUntil([&] { return !body || !body->isBusy(); }));
        EXPECT_EQ(p.count("POST", kResend), 1);
        EXPECT_EQ(p.snack(), tc.message);
        // For the cases that stay open this holds at once, with false on both sides; for the
        // closing case it waits for the task to end.
        ASSERT_TRUE(waitUntil([&] { return s.done == tc.closes; }));
        // The button belongs to the sheet, so it is touched again only where the sheet is still
        // open.
        if (!tc.closes) {
            EXPECT_EQ(resend->label(), QStringLiteral("Reinvia email di verifica"));
            EXPECT_TRUE(resend->isEnabled());
        }
    }
}

TEST(EmailVerificationTest, HoGiaVerificatoClosesOnlyWhenTheBackendSaysSo)
{
    struct Case {
        const char* label;
        bool verified;
    };
    for (const Case& tc : {Case{"still not verified", false}, Case{"verified", true}}) {
        SCOPED_TRACE(tc.label);
        Page p;
        p.app.backend().on("GET", kMe, Reply::json(QJsonObject{{"email_verified", false}}));
        p.window.show();
        OpenSheet s(p);
        ASSERT_NE(s.sheet, nullptr);
        // The sheet's own opening refresh must be over before the reply is replaced. Otherwise it
        // could take the answer meant for the button, and the count of 2 below would not stand for
        // 1 from opening plus 1 from the click.
        ASSERT_TRUE(waitUntil([&] { return p.count("GET", kMe) == 1; }));
        p.app.backend().on("GET", kMe,
                           Reply::json(QJsonObject{{"email_verified", tc.verified}}).withDelay(80));
        auto* body = s.find<EmailVerificationSheetBody>("emailVerificationSheet");
        // The check button shares the busy state with the resend button, so the resend is blocked
        // until the answer arrives.
        p.click(s.find<QPushButton>("sheetCheckButton"));
        EXPECT_TRUE(body->isBusy());
        EXPECT_FALSE(s.find<PrimaryButton>("sheetResendButton")->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return p.count("GET", kMe) == 2; }));
        // The body is used again only in the branch where the sheet stays; in the verified one the
        // test looks at the task and the host instead.
        if (tc.verified) {
            ASSERT_TRUE(waitUntil([&] { return s.done; }));
            EXPECT_TRUE(p.host->sheets().isEmpty());
        } else {
            ASSERT_TRUE(waitUntil([&] { return !body->isBusy(); }));
            EXPECT_FALSE(s.done);
            EXPECT_EQ(p.snack(), kStillNot);
        }
    }
}

TEST(EmailVerificationTest, BackInTheAppAfterVerifyingClosesTheSheet)
{
    Page p;
    p.app.backend().on("GET", kMe, Reply::json(QJsonObject{{"email_verified", false}}));
    p.window.show();
    OpenSheet s(p);
    ASSERT_NE(s.sheet, nullptr);
    // Waits for the opening refresh, so that the requests counted from here on come from the
    // lifecycle changes.
    ASSERT_TRUE(waitUntil([&] { return p.count("GET", kMe) == 1; }));
    auto lifecycle = p.container().read(appLifecycleProvider);
    // Off to the mail program; the link is opened there.
    lifecycle->setState(AppLifecycle::State::paused);
    p.app.backend().on("GET", kMe, Reply::json(QJsonObject{{"email_verified", true}}));
    // Still 1, so pausing by itself asks nothing.
    EXPECT_EQ(p.count("GET", kMe), 1);
    lifecycle->setState(AppLifecycle::State::resumed);
    ASSERT_TRUE(waitUntil([&] { return s.done; }));
    // One request from opening and one from resuming. No button was pressed, so the refresh on
    // return is what closed the sheet.
    EXPECT_EQ(p.count("GET", kMe), 2);
    EXPECT_TRUE(p.verified());
    EXPECT_TRUE(p.host->sheets().isEmpty());
}
