/*
 * Tests the access-code dialog from the token request to the gate's verdict, along with the plain
 * functions that build the code and word a refusal. The fixture signs a client in against a test
 * backend and gives the dialog a manual timer source, so countdowns move only when a test advances
 * them, while replies and new views still need the real event loop through waitUntil. The reply
 * for the token route must be registered before the dialog opens, since opening it sends the
 * request. Gate verdicts arrive over the websocket, which has to be open before a frame is pushed.
 */
#include "features/live/live_providers.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/access_code_dialog.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// What a phone's reader would read from the QR as the dialog draws it.
QString readAccessQr(QWidget* qr)
{
    // One grey byte per pixel is the layout announced to ZXing as Lum below. QImage pads its rows
    // to four bytes, so bytesPerLine() is passed as the row stride.
    const QImage image = qr->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The view only points into image and does not copy it, so image has to live until the read is
    // done.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    // A picture that cannot be read gives a null string, which equals no expected code, so a
    // waitUntil around this call just tries again.
    if (!result.isValid())
        return QString();
    const ZXing::ByteArray& bytes = result.bytes();
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The text of a label once it shows (a new view's widgets show on the next pass of the loop).
QString accessTextOf(QWidget* root, const char* name)
{
    QLabel* label = nullptr;
    // The outcome of the wait is not checked here: a label that has not shown after one second
    // gives a null string, and the caller's comparison then fails.
    waitUntil([&] {
        // Looked up again on each pass, because a change of view may replace the label.
        label = root->findChild<QLabel*>(QLatin1String(name));
        return label && label->isVisible();
    }, 1000);
    return label && label->isVisible() ? label->text() : QString();
}

// ASSERT_TRUE returns from this function only. If the button never shows, the failure is recorded
// but the calling test goes on.
void clickShown(QWidget* root, const char* name)
{
    QPushButton* button = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        button = root->findChild<QPushButton*>(QLatin1String(name));
        // Laid out too: a click lands on the button's centre.
        return button && button->isVisible() && !button->rect().isEmpty();
    }));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Closes the dialog's sheet and lets it go.
void closeAccessDialog(QPointer<QrAccessDialog> dialog)
{
    if (dialog)
        AppSheet::of(dialog)->close();
    // Runs the deletions still queued, for all objects since no receiver is given; without it the
    // pointer would not be null yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

// A signed-in client with an open socket, a window with an overlay and the dialog's timers
// on a manual clock.
class AccessCodeDialogTest : public ::testing::Test {
protected:
    // The order counts: the session is stored before authProvider is read, so that the restore
    // finds it, and the timers are replaced before a test can open a dialog, so that the dialog
    // arms the manual ones.
    void SetUp() override
    {
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        const QString token = QStringLiteral("tok-access");
        app.storeSession(token, testutil::TestApp::storedUser("u-1", "giulia", token));
        auto auth = app.container().read(authProvider);
        ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        app.container().overrideWith(accessCodeTimersProvider,
                                     std::shared_ptr<TimerSource>(timers));
        window.resize(800, 720);
        host = new OverlayHost(&window);
        window.show();
    }

    void TearDown() override
    {
        // Sheets a test left open are closed and deleted here, while the window and the app still
        // exist: the fixture's members are destroyed only after TearDown.
        for (AppSheet* sheet : host->sheets())
            sheet->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Finds the dialog by its type, so an earlier one must be gone before the next is opened. A
    // null result is reported here and still returned, as ASSERT cannot be used in a function that
    // returns a value.
    QrAccessDialog* open()
    {
        showQrAccessDialog(&window, app.container());
        auto* dialog = window.findChild<QrAccessDialog*>();
        EXPECT_TRUE(dialog);
        return dialog;
    }

    // Called before a dialog opens in the gate tests, since a frame pushed with no socket
    // connected would not reach the app.
    bool socketOpen()
    {
        auto socket = app.container().read(websocketServiceProvider);
        return waitUntil([&] { return socket->isOpen(); });
    }

    void pushFrame(const QJsonObject& frame)
    {
        EXPECT_EQ(app.backend().sendWebSocketFrame(
                      QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact))),
                  1);
    }

    // Declared first and so destroyed last: the window and the dialogs in it go before the app
    // whose container they were opened with.
    testutil::TestApp app;
    // Shared with the container through the override, so a test advances the very timers the
    // dialog has armed.
    std::shared_ptr<testutil::ManualTimerSource> timers =
        std::make_shared<testutil::ManualTimerSource>();
    QWidget window;
    // Owned by window as its child.
    OverlayHost* host = nullptr;
};

} // namespace

// A missing field adds nothing to the code and is no error, so an empty answer still gives the
// bare prefix. In the first row 3f2a-11-bb becomes 3f2a11bb and the token t0k follows it.
TEST(AccessCodeText, JoinsPrefixUserIdWithoutHyphensAndToken)
{
    struct Case {
        QJsonObject answer;
        QString code;
    };
    const QList<Case> cases = {
        {{{"token", "t0k"}, {"user_id", "3f2a-11-bb"}}, "GYMACCESS3f2a11bbt0k"},
        {{{"token", "t0k"}}, "GYMACCESSt0k"},
        {{{"user_id", "a-b"}}, "GYMACCESSab"},
        {{}, "GYMACCESS"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(QJsonDocument(tc.answer).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(gymAccessCode(tc.answer), tc.code);
    }
}

// Several reasons may share a hint, as the first two do. An empty or unknown reason falls back to
// "Accesso negato" and the general hint, so a new reason from the server still shows a usable
// text.
TEST(AccessCodeText, RefusalReasonsHaveTheirLabelsAndHints)
{
    struct Case {
        const char* reason;
        const char* label;
        const char* hint;
    };
    const Case cases[] = {
        {"subscription_expired", "Abbonamento scaduto",
         "Rivolgiti alla reception per rinnovare l'abbonamento."},
        {"no_subscription", "Nessun abbonamento attivo",
         "Rivolgiti alla reception per rinnovare l'abbonamento."},
        {"token_expired", "Codice scaduto",
         "Il QR è scaduto prima della scansione. Rigeneralo e riprova."},
        {"not_in_gym", "Non sei iscritto a nessuna palestra", "Riprova o contatta lo staff."},
        {"gym_not_found", "Palestra non trovata", "Riprova o contatta lo staff."},
        {"", "Accesso negato", "Riprova o contatta lo staff."},
        {"something_new", "Accesso negato", "Riprova o contatta lo staff."},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.reason);
        EXPECT_EQ(accessDenialLabel(QString::fromUtf8(tc.reason)), QString::fromUtf8(tc.label));
        EXPECT_EQ(accessDenialHint(QString::fromUtf8(tc.reason)), QString::fromUtf8(tc.hint));
    }
}

TEST_F(AccessCodeDialogTest, TheQrReadsAsTheCodeAndRenewsAfterItsCountdown)
{
    // The running number goes into the token, tk1 and then tk2, which is how the renewed code is
    // told from the first.
    int issued = 0;
    app.backend().on("POST", "/api/client/access-token", [&issued](const standin::RecordedRequest&) {
        ++issued;
        return Reply::json(QJsonObject{{"token", QStringLiteral("tk%1").arg(issued)},
                                       {"user_id", "9b1d-44-ee"},
                                       {"username", "giulia"}});
    });
    QrAccessDialog* dialog = open();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->view() == QrAccessDialog::View::code; }));
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/client/access-token").size(), 1);
    auto* qr = dialog->findChild<QLabel*>(QStringLiteral("accessQr"));
    ASSERT_TRUE(qr);
    // Read back from the drawn picture: the prefix, then 9b1d-44-ee without its hyphens, then tk1.
    EXPECT_EQ(readAccessQr(qr), QStringLiteral("GYMACCESS9b1d44eetk1"));
    EXPECT_EQ(accessTextOf(dialog, "accessUsername"), QStringLiteral("giulia"));
    EXPECT_EQ(accessTextOf(dialog, "accessSeconds"), QStringLiteral("30s"));

    timers->advance(29 * 1000);
    EXPECT_EQ(accessTextOf(dialog, "accessSeconds"), QStringLiteral("1s"));
    timers->advance(1000);
    EXPECT_EQ(accessTextOf(dialog, "accessSeconds"), QStringLiteral("Scaduto"));
    // Half a second later a new code is asked for and replaces the expired one.
    timers->advance(499);
    // Still one request 499 ms after expiry; together with the next millisecond this pins the
    // delay to exactly 500 ms.
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/client/access-token").size(), 1);
    timers->advance(1);
    // The count reaches 2 as soon as the request arrives, before its reply is shown, so the view
    // is waited for as well.
    ASSERT_TRUE(waitUntil([&] {
        return app.backend().requestsTo("POST", "/api/client/access-token").size() == 2 &&
               dialog->view() == QrAccessDialog::View::code;
    }));
    // The label is looked up on each pass, as the renewed view may hold another one. The comma
    // makes the lambda return the comparison after it, not the pointer just assigned.
    ASSERT_TRUE(waitUntil([&] { return qr = dialog->findChild<QLabel*>(QStringLiteral("accessQr")),
                                       qr && readAccessQr(qr) == QLatin1String("GYMACCESS9b1d44eetk2"); }));
    EXPECT_EQ(accessTextOf(dialog, "accessSeconds"), QStringLiteral("30s"));
}

// An empty body is taken as an expired subscription, while a "detail" field names another reason.
// Both rows lead to the reception, so they share one hint and have no retry button.
TEST_F(AccessCodeDialogTest, APaymentRequiredAnswerShowsTheRefusalWithoutRetry)
{
    struct Case {
        QJsonValue body;
        const char* label;
    };
    const QList<Case> cases = {
        {QJsonObject{}, "Abbonamento scaduto"},
        {QJsonObject{{"detail", "no_subscription"}}, "Nessun abbonamento attivo"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        // Registered anew on each pass, so that every dialog gets the reply of its own row.
        app.backend().on("POST", "/api/client/access-token", Reply::json(tc.body, 402));
        QrAccessDialog* dialog = open();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(waitUntil([&] { return dialog->view() == QrAccessDialog::View::tokenRefused; }));
        EXPECT_EQ(accessTextOf(dialog, "accessDenialLabel"), QString::fromUtf8(tc.label));
        EXPECT_EQ(accessTextOf(dialog, "accessDenialHint"),
                  QStringLiteral("Rivolgiti alla reception per rinnovare l'abbonamento."));
        EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("accessRetry")));
        EXPECT_EQ(timers->armedCount(), 0); // no countdown runs
        // Closed before the next pass, or open() could find this dialog instead of the new one.
        closeAccessDialog(dialog);
    }
}

TEST_F(AccessCodeDialogTest, AnotherFailureOffersRiprovaWhichAsksAgain)
{
    app.backend().on("POST", "/api/client/access-token", Reply::json(QJsonObject{}, 500));
    QrAccessDialog* dialog = open();
    ASSERT_TRUE(waitUntil([&] { return dialog->view() == QrAccessDialog::View::error; }));
    EXPECT_EQ(accessTextOf(dialog, "accessErrorText"),
              QStringLiteral("Impossibile generare il codice di accesso"));
    // The good reply has to be in place before the click, because the click sends the request.
    app.backend().on("POST", "/api/client/access-token",
                     Reply::json(QJsonObject{{"token", "z9"}, {"user_id", "u"}}));
    clickShown(dialog, "accessRetry");
    // The result is dropped because the assertion below checks the view again and, on failure,
    // prints both values and the number of requests made.
    waitUntil([&] { return dialog->view() == QrAccessDialog::View::code; });
    ASSERT_EQ(int(dialog->view()), int(QrAccessDialog::View::code))
        << app.backend().requestsTo("POST", "/api/client/access-token").size();
    EXPECT_EQ(dialog->code(), QStringLiteral("GYMACCESSuz9"));
    // The failed request and the one from the button: the dialog did not retry by itself in
    // between.
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/client/access-token").size(), 2);
}

// Only the JSON boolean true counts as a grant. The two verdicts then part ways: a grant closes
// the dialog by itself after two seconds, while a refusal stays until the user asks for a new
// code.
TEST_F(AccessCodeDialogTest, GateResultsShowTheVerdict)
{
    ASSERT_TRUE(socketOpen());
    app.backend().on("POST", "/api/client/access-token",
                     Reply::json(QJsonObject{{"token", "g1"}, {"user_id", "u"}, {"username", "giulia"}}));
    struct Case {
        const char* label;
        QJsonObject frame;
        QrAccessDialog::View view;
        QString denial;
        QString member;
    };
    const QList<Case> cases = {
        {"granted with a name", {{"type", "gate_result"}, {"access", true}, {"member_name", "Giulia R."}},
         QrAccessDialog::View::granted, {}, "Giulia R."},
        {"granted without a name: the username", {{"type", "gate_result"}, {"access", true}},
         QrAccessDialog::View::granted, {}, "giulia"},
        {"access as text counts as denied",
         {{"type", "gate_result"}, {"access", "true"}, {"reason", "not_member"}},
         QrAccessDialog::View::gateDenied, "Non risulti iscritto a questa palestra", {}},
        {"denied without a reason", {{"type", "gate_result"}, {"access", false}},
         QrAccessDialog::View::gateDenied, "Accesso negato", {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        QrAccessDialog* dialog = open();
        ASSERT_TRUE(waitUntil([&] { return dialog->view() == QrAccessDialog::View::code; }));
        pushFrame(tc.frame);
        ASSERT_TRUE(waitUntil([&] { return dialog->view() == tc.view; }));
        if (tc.view == QrAccessDialog::View::granted) {
            EXPECT_EQ(accessTextOf(dialog, "accessGrantedTitle"), QStringLiteral("Accesso concesso"));
            EXPECT_EQ(accessTextOf(dialog, "accessMemberName"), tc.member);
            // The countdown stopped; two seconds later the dialog closes itself.
            QPointer<QrAccessDialog> alive(dialog);
            timers->advance(1999);
            // alive is tested first, since dialog would dangle if the sheet had already gone. The
            // steps of 1999 and 1 ms pin the delay to exactly two seconds.
            EXPECT_TRUE(alive && !AppSheet::of(dialog)->isHidden());
            timers->advance(1);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(alive.isNull());
        } else {
            EXPECT_EQ(accessTextOf(dialog, "accessDenialLabel"), tc.denial);
            EXPECT_EQ(accessTextOf(dialog, "accessDenialHint"),
                      tc.denial == QLatin1String("Accesso negato")
                          ? QStringLiteral("Riprova o contatta lo staff.")
                          : QStringLiteral("Lo scanner non ti riconosce come membro. Contatta lo staff."));
            // No renewal runs while the refusal shows; "Riprova" asks for a new code.
            const int before = int(app.backend().requestsTo("POST", "/api/client/access-token").size());
            // A minute is twice the 30-second countdown, so a renewal still running would have
            // sent its request by now.
            timers->advance(60 * 1000);
            EXPECT_EQ(app.backend().requestsTo("POST", "/api/client/access-token").size(), before);
            clickShown(dialog, "accessRetry");
            ASSERT_TRUE(waitUntil([&] { return dialog->view() == QrAccessDialog::View::code; }));
            EXPECT_EQ(app.backend().requestsTo("POST", "/api/client/access-token").size(), before + 1);
            closeAccessDialog(dialog);
        }
    }
}

TEST_F(AccessCodeDialogTest, ClosingWithinTheTwoSecondsLeavesNoTimerBehind)
{
    ASSERT_TRUE(socketOpen());
    app.backend().on("POST", "/api/client/access-token", Reply::json(QJsonObject{{"token", "c1"}}));
    QrAccessDialog* dialog = open();
    ASSERT_TRUE(waitUntil([&] { return dialog->view() == QrAccessDialog::View::code; }));
    pushFrame(QJsonObject{{"type", "gate_result"}, {"access", true}});
    ASSERT_TRUE(waitUntil([&] { return dialog->view() == QrAccessDialog::View::granted; }));
    // Neither the token reply nor the frame carries a name, so the label is not made at all
    // instead of being left empty.
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("accessMemberName")));
    QPointer<QrAccessDialog> alive(dialog);
    clickShown(dialog, "accessClose");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alive.isNull());
    // The granted view had its closing timer armed; closing by hand must have disarmed it.
    EXPECT_EQ(timers->armedCount(), 0);
    timers->advance(5000); // nothing left to fire on a gone dialog
}
