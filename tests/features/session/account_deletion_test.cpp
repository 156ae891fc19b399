// The account deletion: its question, the erase request, what success and failure leave.
#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "features/session/account_deletion_dialog.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/services/auth_service.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using standin::Reply;
using testutil::waitUntil;

namespace {

// A signed-in user with a page in a window that has its overlay layer.
struct DeletionRig {
    // Declared before the window, so it is destroyed after it and the container outlives the
    // widgets.
    testutil::TestApp app;
    QWidget window;
    // A QPointer because one test deletes the page while the request is running; it then turns
    // null and does not dangle.
    QPointer<QWidget> page;
    OverlayHost* overlay = nullptr;
    // The coroutine's captures live in this closure and not in its own frame, so the closure is
    // kept here until the task ends. start() may be called again only once the earlier task has
    // finished, since it replaces the closure.
    std::function<QCoro::Task<>()> runner;
    // Empty while the question or the request is pending, so has_value() marks the end. True means
    // the account was erased; false covers a cancel, a dismissal and a failure.
    std::optional<bool> result;

    DeletionRig()
    {
        // The session is stored before authProvider is first read here, so the restore finds it.
        // Waiting for its end makes each test begin signed in.
        app.storeSession("tok-d", testutil::TestApp::storedUser("U1", "giulia", "tok-d"));
        EXPECT_TRUE(waitUntil([&] { return app.container().read(authProvider)->restoreFinished(); }));
        window.resize(800, 700);
        auto* col = new QVBoxLayout(&window);
        page = new QWidget;
        col->addWidget(page);
        overlay = new OverlayHost(&window);
        window.show();
    }
    void start()
    {
        runner = [this]() -> QCoro::Task<> {
            QWidget* context = page;
            ProviderContainer& c = app.container();
            result = co_await showAccountDeletionDialog(context, c);
        };
        fireAndForget(runner(), "[test]");
        ASSERT_TRUE(waitUntil([&] { return question(); }));
    }
    // Matches by object name because the progress is a sheet in the same overlay. Null once the
    // question has closed.
    QWidget* question() const
    {
        for (AppSheet* s : overlay->sheets())
            if (s->content()->objectName() == QLatin1String("accountDeletionDialog"))
                return s->content();
        return nullptr;
    }
    // Needs an open question, so call it after start(). The password is filled in whichever button
    // is pressed.
    void answer(const QString& password, const char* button = "confirmButton")
    {
        question()->findChild<QLineEdit*>("deletionPassword")->setText(password);
        question()->findChild<QPushButton*>(button)->click();
    }
    bool signedIn() { return app.container().read(authProvider)->state().isAuthenticated(); }
    QList<standin::RecordedRequest> erases() { return app.backend().requestsTo("DELETE", "/api/me"); }
};

} // namespace

TEST(AccountDeletion, TheQuestionAsksForThePasswordAndAnnullaSendsNothing)
{
    DeletionRig rig;
    rig.start();
    auto* field = rig.question()->findChild<QLineEdit*>("deletionPassword");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->placeholderText(), "Password (lascia vuoto se accedi con Google/Apple)");
    // A password is typed although the answer is no, to show that cancelling drops it.
    rig.answer("secret", "cancelButton");
    ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); }));
    EXPECT_FALSE(*rig.result);
    EXPECT_TRUE(rig.erases().isEmpty());
    EXPECT_TRUE(rig.signedIn());

    // A dismissal is a no as well.
    rig.result.reset();
    rig.start();
    AppSheet::of(rig.question())->close();
    ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); }));
    EXPECT_FALSE(*rig.result);
    EXPECT_TRUE(rig.erases().isEmpty());
}

// Trimming only decides whether anything was typed: three spaces send "{}", while " pw 1 " goes
// out with both outer spaces intact.
TEST(AccountDeletion, ThePasswordIsSentAsTypedAndBlanksAreNone)
{
    struct Case {
        const char* typed;
        const char* body;
    };
    for (const Case& c : {Case{"", "{}"}, Case{"   ", "{}"}, Case{" pw 1 ", R"({"password":" pw 1 "})"},
                          Case{"s3cret", R"({"password":"s3cret"})"}}) {
        // Success signs the user out, so each case needs a rig of its own.
        DeletionRig rig;
        rig.app.backend().on("DELETE", "/api/me", Reply::json(QJsonObject{}));
        rig.start();
        rig.answer(QString::fromLatin1(c.typed));
        ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); })) << c.typed;
        EXPECT_TRUE(*rig.result) << c.typed;
        // Asserted before first() is called, which needs a non-empty list.
        ASSERT_EQ(rig.erases().size(), 1);
        EXPECT_EQ(rig.erases().first().body, QByteArray(c.body)) << c.typed;
        EXPECT_FALSE(rig.signedIn());
        EXPECT_EQ(rig.app.container().read(appNavigatorProvider)->lastLocation(), "/login");
        EXPECT_TRUE(rig.overlay->sheets().isEmpty()) << "the progress closes";
    }
}

// The reason comes from the JSON detail, from a plain text body as it stands, or from the offline
// wording when there is no reply at all.
TEST(AccountDeletion, AFailureKeepsTheSessionAndTellsTheReason)
{
    struct Case {
        const char* name;
        std::function<void(standin::StandInBackend&)> script;
        QString reason;
    };
    const std::vector<Case> cases{
        {"detail", [](auto& b) { b.on("DELETE", "/api/me", Reply::json(QJsonObject{{"detail", "Password errata"}}, 400)); },
         QStringLiteral("Password errata")},
        {"plain text body",
         [](auto& b) {
             b.on("DELETE", "/api/me", Reply::bytes("Servizio non disponibile", "text/plain", 503));
         },
         QStringLiteral("Servizio non disponibile")},
        {"no connection", [](auto& b) { b.refuseConnections(); }, failureText(FailureKind::offline)},
    };
    for (const Case& c : cases) {
        DeletionRig rig;
        // Scripted after the rig has restored its session, so refusing connections affects the
        // deletion and not the sign-in.
        c.script(rig.app.backend());
        rig.start();
        rig.answer("pw");
        ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); })) << c.name;
        EXPECT_FALSE(*rig.result) << c.name;
        EXPECT_EQ(rig.overlay->currentSnackText(), QStringLiteral("Errore eliminazione: ") + c.reason) << c.name;
        EXPECT_TRUE(rig.signedIn()) << c.name;
        EXPECT_TRUE(rig.overlay->sheets().isEmpty()) << c.name;
    }
}

TEST(AccountDeletion, ASuccessSignsOutEvenWhenThePageWentMeanwhile)
{
    DeletionRig rig;
    // The delay keeps the request in flight long enough for the page to be deleted under it.
    rig.app.backend().on("DELETE", "/api/me", Reply::json(QJsonObject{}).withDelay(300));
    rig.start();
    rig.answer("");
    // The spinner shows that the question has been answered and the work is under way, so the
    // deletion below falls in the middle of it.
    ASSERT_TRUE(waitUntil([&] {
        for (AppSheet* s : rig.overlay->sheets())
            if (s->content()->objectName() == QLatin1String("blockingSpinner"))
                return true;
        return false;
    }));
    delete rig.page.data();
    ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); }));
    EXPECT_TRUE(*rig.result);
    EXPECT_FALSE(rig.signedIn());
    EXPECT_EQ(rig.app.container().read(appNavigatorProvider)->lastLocation(), "/login");
    EXPECT_TRUE(rig.overlay->sheets().isEmpty());
}

TEST(AccountDeletion, TheSettingsButtonOpensTheQuestion)
{
    DeletionRig rig;
    // The page owns the button. A child added to a page already on screen stays hidden until
    // show() is called.
    auto* button = new DeleteAccountSettingsButton(rig.app.container(), rig.page);
    button->show();
    button->button()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.question(); }));
    EXPECT_TRUE(rig.erases().isEmpty());
    // Cancelled so that the dialog's task ends before the rig is torn down.
    rig.question()->findChild<QPushButton*>("cancelButton")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));
}
