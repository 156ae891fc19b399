#include "features/payments/checkout/purchase_flow.h"

#include "core/net/api_client.h"
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/theme.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/payments/checkout/checkout_glyph.h"
#include "features/payments/checkout/confetti_view.h"
#include "kit/app_overlay.h"
#include "support/entrances.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QLabel>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <stdexcept>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kFlowCheckoutPath = QStringLiteral("/api/client/trainer-subscriptions/checkout");
const QString kFlowActivePath = QStringLiteral("/api/client/trainer-subscriptions/active");
const QString kFlowPage = QStringLiteral("https://checkout.stripe.com/c/pay/cs_test_1");

// A client window with a calling screen, the flow's clock and timers in the test's hands, the
// checkout served by the stand-in and the confirmation read from the active subscription.
class PurchaseFlowTest : public ::testing::Test {
protected:
    // The overrides and default replies go in before a flow starts. By default the checkout gives
    // a valid page and the payment is never confirmed, so a test that wants a confirmation calls
    // confirmAtCall itself.
    PurchaseFlowTest()
    {
        opener = std::make_shared<RecordingUrlOpener>();
        c().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        c().overrideWith<Clock>(clockProvider, clock);
        c().overrideWith<TimerSource>(purchaseTimersProvider, timers);
        serveCheckout(kFlowPage);
        confirmAtCall(0);
        window.resize(1280, 720);
        // A child of its own rather than the window itself, so that one test can delete the
        // calling screen while the overlay host lives on.
        screen = new QWidget(&window);
        screen->resize(window.size());
        overlay = new OverlayHost(&window);
        window.show();
    }
    // The running coroutine writes to this fixture's members, so it has to end before they go.
    // Closing the sheets releases a flow that waits on a dialog, and the wait allows it up to 3000
    // ms to finish.
    ~PurchaseFlowTest() override
    {
        for (AppSheet* s : overlay->sheets())
            s->close();
        waitUntil([&] { return finished; }, 3000);
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    int checkoutPosts() { return int(backend().requestsTo("POST", kFlowCheckoutPath).size()); }
    int checks() { return int(backend().requestsTo("GET", kFlowActivePath).size()); }

    void serveCheckout(const QString& url, int delayMs = 0)
    {
        backend().on("POST", kFlowCheckoutPath,
                     Reply::json(QJsonObject{{"checkout_url", url}}).withDelay(delayMs));
    }
    // The subscription reads active from the n-th check on (never with 0).
    void confirmAtCall(int n)
    {
        // Decides at the time of each request, from the number of checks so far.
        backend().on("GET", kFlowActivePath, [this, n](const RecordedRequest&) {
            // The count already includes the request being answered: with n = 3 the replies are
            // pending, pending, active.
            const int call = checks();
            // The test for n > 0 is needed because any count is at least 0, so without it
            // confirmAtCall(0) would confirm at the first check.
            return Reply::json(QJsonObject{{"status", n > 0 && call >= n ? "active" : "pending"}});
        });
    }

    CheckoutUrlCall checkoutCall()
    {
        auto ops = c().read(clientMessagingOpsProvider);
        // The captured ops belongs to the function object and not to the coroutine's frame, so the
        // caller has to keep this object alive until the task is done.
        return [ops]() -> QCoro::Task<QString> {
            co_return co_await ops->createTrainerSubscriptionCheckout(QStringLiteral("off-1"));
        };
    }
    PaymentConfirmedCall confirmedCall()
    {
        auto ops = c().read(clientMessagingOpsProvider);
        return [ops]() -> QCoro::Task<bool> {
            const std::optional<QJsonObject> sub = co_await ops->getActiveTrainerSubscription();
            // No subscription at all counts as not confirmed, the same as any status other than
            // active.
            co_return sub && sub->value("status").toString() == QLatin1String("active");
        };
    }

    void start(CheckoutUrlCall checkout = {})
    {
        // Kept in a member because the captures live in the closure: a local one would be gone at
        // the first suspension, while the coroutine still uses them. Another start replaces it, so
        // the previous flow must have finished first.
        runner = [this, checkout]() -> QCoro::Task<> {
            // Each argument a named value: temporaries handed to a coroutine are not.
            CheckoutUrlCall getUrl = checkout;
            // Without an argument the flow uses the real checkout request. A test passes its own
            // function to make the fetch fail.
            if (!getUrl)
                getUrl = checkoutCall();
            PaymentConfirmedCall confirmed = confirmedCall();
            std::function<void()> onSuccess = [this] {
                ++successCalls;
                // Notes whether the dialog was already open when the callback ran, which shows the
                // order of the two.
                successDialogAtSuccess = bool(sheetNamed("purchaseSuccessDialog"));
            };
            const bool r = co_await runStripePurchase(
                screen, c(), getUrl, QStringLiteral("Vai al mio piano"),
                QStringLiteral("Piano Coaching attivo."), QStringLiteral("Iscrizione attiva!"),
                confirmed, onSuccess);
            // Set before finished, because the tests wait for finished and then read result.
            result = r;
            finished = true;
        };
        fireAndForget(runner(), "[test]");
    }

    // The open sheet whose content carries this name.
    AppSheet* sheetNamed(const char* name)
    {
        // The name sits on the sheet's content, not on the sheet. Gives null when no open sheet
        // matches, which the tests also use to show that a sheet has closed.
        for (AppSheet* s : overlay->sheets())
            if (s->content()->objectName() == QLatin1String(name))
                return s;
        return nullptr;
    }
    QString sheetLabel(const char* sheet, const char* label)
    {
        AppSheet* s = sheetNamed(sheet);
        QLabel* l = s ? s->findChild<QLabel*>(label) : nullptr;
        // A visible marker instead of a crash: a missing sheet or label shows up as a plain
        // mismatch in the comparison.
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Sends a real mouse click, which needs the button to be uncovered and in place. A failed
    // ASSERT leaves this helper but not the test that called it.
    void press(const char* sheet, const char* button)
    {
        AppSheet* s = sheetNamed(sheet);
        ASSERT_TRUE(s) << sheet;
        auto* b = s->findChild<QAbstractButton*>(button);
        ASSERT_TRUE(b) << button;
        // Once the dialog has moved in, the button is what the window has under its centre.
        const QPoint centre = b->rect().center();
        ASSERT_TRUE(waitUntil([&] {
            // childAt returns the deepest widget at that point, so a child lying inside the button
            // is accepted as well.
            QWidget* under = window.childAt(b->mapTo(&window, centre));
            return under && (under == b || b->isAncestorOf(under));
        })) << button;
        QTest::mouseClick(b, Qt::LeftButton, {}, centre);
    }

    // One pause of the poll: the check it ends with has been answered and the next pause armed
    // (or the attempt is over).
    void pollOnce()
    {
        // Taken before time moves, so that the check caused by this pause can be told from the
        // earlier ones.
        const int before = checks();
        timers->advance(purchaseflow::kPollIntervalMs);
        ASSERT_TRUE(waitUntil([&] {
            // Three ways to be done: the next pause is armed, the whole flow has ended, or the
            // check was made and the overlay has gone because the attempt is over. Returning any
            // sooner would let the next advance run with no timer armed.
            return (checks() == before + 1 && timers->armedCount() == 1) || finished ||
                (checks() == before + 1 && !sheetNamed("purchaseProcessingOverlay"));
        }));
    }
    bool pageOpened(int n = 1)
    {
        // The opened page alone is not enough: the first pause must be armed too, or a following
        // advance would pass without firing anything. The number n is the total of pages opened
        // since the test began.
        return waitUntil([&] { return opener->opened.size() == n && timers->armedCount() == 1; });
    }

    // Counts the processing overlays shown and closed: each sheet is seen as it is first shown.
    struct OverlayWatch : QObject {
        int shown = 0;
        int closed = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // ChildPolished arrives once the child is fully constructed, so the cast to AppSheet
            // works. At ChildAdded the object may still be under construction and the cast could
            // fail.
            if (event->type() != QEvent::ChildPolished)
                return false;
            auto* sheet = qobject_cast<AppSheet*>(static_cast<QChildEvent*>(event)->child());
            // The property keeps a sheet from being counted again should the event come a second
            // time. Other sheets, such as the result dialogs, are passed over.
            if (!sheet || sheet->property("watched").toBool() ||
                sheet->content()->objectName() != QLatin1String("purchaseProcessingOverlay"))
                return false;
            sheet->setProperty("watched", true);
            ++shown;
            QObject::connect(sheet, &AppSheet::finished, this, [this] { ++closed; });
            // False in every branch, so the filter only watches and the window still receives the
            // event.
            return false;
        }
    } overlayWatch;
    // Has to be called before the flow starts, or the first overlay may be missed. The watcher is
    // declared ahead of the window and therefore outlives it.
    void followOverlays() { window.installEventFilter(&overlayWatch); }

    TestApp app;
    QWidget window;
    // Turns null when a test deletes the screen, so no dangling pointer is left in the fixture.
    QPointer<QWidget> screen;
    OverlayHost* overlay = nullptr;
    std::shared_ptr<RecordingUrlOpener> opener;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Built on the clock above and so declared after it, since members are initialised in order.
    // Both then share one notion of time.
    std::shared_ptr<testutil::ManualTimerSource> timers =
        std::make_shared<testutil::ManualTimerSource>(clock);
    std::function<QCoro::Task<>()> runner;
    // Empty until a flow returns, which keeps "not ended yet" apart from a flow that ended with
    // false.
    std::optional<bool> result;
    bool finished = false;
    int successCalls = 0;
    // Starts as true, so the later check for false can pass only if the callback has really run.
    bool successDialogAtSuccess = true;
};

} // namespace

TEST_F(PurchaseFlowTest, ConfirmedAtTheThirdCheckClosesTheOverlayOnceAndCelebrates)
{
    confirmAtCall(3);
    followOverlays();
    start();
    ASSERT_TRUE(pageOpened());
    EXPECT_EQ(opener->opened.first().toString(), kFlowPage);
    EXPECT_EQ(checkoutPosts(), 1);
    ASSERT_TRUE(waitUntil([&] { return overlayWatch.shown == 1; }));
    AppSheet* processing = sheetNamed("purchaseProcessingOverlay");
    ASSERT_TRUE(processing);
    EXPECT_TRUE(processing->findChild<QAbstractButton*>("overlayCancelButton"));
    window.setStyleSheet(AppTheme::styleSheet());
    testutil::finishEntrances(processing);
    // The outcome of this wait is not used: if the effects last longer, the picture differs but
    // the test does not fail.
    waitUntil([&] { return !processing->findChild<QGraphicsEffect*>(); }, 2000); // only for the picture
    window.grab().save("/tmp/t39_processing_overlay.png");
    EXPECT_EQ(overlayWatch.closed, 0);

    // Nothing is asked before the first pause has run out.
    EXPECT_EQ(checks(), 0);
    pollOnce();
    pollOnce();
    EXPECT_EQ(checks(), 2);
    EXPECT_EQ(overlayWatch.closed, 0);
    pollOnce();
    ASSERT_TRUE(waitUntil([&] { return bool(sheetNamed("purchaseSuccessDialog")); }));
    EXPECT_EQ(checks(), 3);
    // One overlay stayed up through all three checks and was closed once, not once per check.
    EXPECT_EQ(overlayWatch.closed, 1);
    EXPECT_FALSE(sheetNamed("purchaseProcessingOverlay"));
    EXPECT_EQ(successCalls, 1);
    EXPECT_FALSE(successDialogAtSuccess); // onSuccess runs before the dialog
    EXPECT_EQ(sheetLabel("purchaseSuccessDialog", "resultTitle"), "Iscrizione attiva!");
    EXPECT_EQ(sheetLabel("purchaseSuccessDialog", "resultMessage"), "Piano Coaching attivo.");
    auto* confetti = window.findChild<ConfettiView*>();
    ASSERT_TRUE(confetti);
    EXPECT_TRUE(confetti->isRunning());
    // Particles come in whole bursts, so the total divides evenly by the size of one.
    EXPECT_EQ(confetti->emittedCount() % ConfettiView::kPerEmission, 0);
    EXPECT_GE(confetti->particleCount(), ConfettiView::kPerEmission);
    EXPECT_FALSE(finished); // the dialog is awaited
    // A picture once the card has moved in (no assertion: only for looking at).
    testutil::finishEntrances(sheetNamed("purchaseSuccessDialog"));
    waitUntil([&] { return !sheetNamed("purchaseSuccessDialog")->findChild<QGraphicsEffect*>(); }, 2000);
    window.grab().save("/tmp/t39_success_confetti.png");

    // Taken before the click, because the view is expected to be deleted with the dialog and the
    // plain pointer would then dangle.
    QPointer<ConfettiView> confettiGuard = confetti;
    press("purchaseSuccessDialog", "successButton");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(result, true);
    EXPECT_TRUE(waitUntil([&] { return confettiGuard.isNull(); }));
    // Moves time on by the whole polling limit after the end. A timer left behind would show up as
    // a fourth check.
    timers->advance(purchaseflow::kPollLimitMs);
    EXPECT_EQ(checks(), 3);
    EXPECT_EQ(overlayWatch.closed, 1);
    EXPECT_EQ(successCalls, 1);
}

TEST_F(PurchaseFlowTest, AnnullaDuringTheWaitEndsWithFalseNoDialogAndNoFurtherCheck)
{
    followOverlays();
    start();
    ASSERT_TRUE(pageOpened());
    // One check is made first, so the cancel falls into the second pause.
    pollOnce();
    ASSERT_TRUE(waitUntil([&] { return bool(sheetNamed("purchaseProcessingOverlay")); }));
    press("purchaseProcessingOverlay", "overlayCancelButton");
    // Closed at once, before the pause has run out.
    EXPECT_FALSE(sheetNamed("purchaseProcessingOverlay"));
    EXPECT_EQ(overlayWatch.closed, 1);
    // The button closes the overlay straight away, but the flow is still suspended in its pause
    // and returns when that runs out.
    EXPECT_FALSE(finished);
    timers->advance(purchaseflow::kPollIntervalMs);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(result, false);
    // Still the one check from before: after the pause the flow sees the cancel before it asks the
    // server again.
    EXPECT_EQ(checks(), 1);
    EXPECT_TRUE(overlay->sheets().isEmpty());
    EXPECT_EQ(successCalls, 0);
    EXPECT_EQ(overlayWatch.closed, 1);
}

TEST_F(PurchaseFlowTest, AnnullaWhileTheAddressIsFetchedOpensNoPage)
{
    // The 400 ms delay leaves time to cancel while the address is on its way.
    serveCheckout(kFlowPage, 400);
    start();
    // The request has arrived and its answer is held back.
    ASSERT_TRUE(waitUntil([&] { return sheetNamed("purchaseProcessingOverlay") && checkoutPosts() == 1; }));
    press("purchaseProcessingOverlay", "overlayCancelButton");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(result, false);
    EXPECT_EQ(checkoutPosts(), 1);
    // The address does arrive, but the cancel made in the meantime keeps the page from being
    // opened.
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_TRUE(overlay->sheets().isEmpty());
    EXPECT_EQ(checks(), 0);
}

TEST_F(PurchaseFlowTest, NoConfirmationInThirtySecondsAsksAgainBeforeANewCheckoutOnRiprova)
{
    start();
    ASSERT_TRUE(pageOpened());
    // Twenty pauses with a check after each use up the time the flow is willing to wait.
    for (int i = 0; i < 20; ++i)
        pollOnce();
    ASSERT_TRUE(waitUntil([&] { return bool(sheetNamed("purchaseResultDialog")); }));
    EXPECT_EQ(checks(), 20);
    EXPECT_EQ(sheetLabel("purchaseResultDialog", "resultTitle"), "Pagamento non confermato");
    EXPECT_TRUE(sheetLabel("purchaseResultDialog", "resultMessage").startsWith("Non abbiamo ricevuto conferma"));
    auto* icon = sheetNamed("purchaseResultDialog")->findChild<CheckoutGlyph*>("resultIcon");
    ASSERT_TRUE(icon);
    // An unconfirmed payment gets the warning colour and the clock, unlike the error colour of a
    // failed checkout, because the money may still have been paid.
    EXPECT_EQ(icon->color(), AppColors::warning);
    EXPECT_EQ(icon->kind(), CheckoutGlyphKind::clock);
    EXPECT_FALSE(sheetNamed("purchaseProcessingOverlay"));

    // Paid meanwhile: "Riprova" finds it confirmed and charges nothing more.
    confirmAtCall(21);
    press("purchaseResultDialog", "resultRetryButton");
    ASSERT_TRUE(waitUntil([&] { return bool(sheetNamed("purchaseSuccessDialog")); }));
    EXPECT_EQ(checks(), 21);
    // Still the first checkout and the first page: the confirmed payment spares the customer a
    // second one.
    EXPECT_EQ(checkoutPosts(), 1);
    EXPECT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(successCalls, 1);
    press("purchaseSuccessDialog", "successButton");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(result, true);
}

TEST_F(PurchaseFlowTest, RiprovaWithoutAPaymentOpensAFreshCheckoutAndChiudiEndsFalse)
{
    start();
    ASSERT_TRUE(pageOpened());
    for (int i = 0; i < 20; ++i)
        pollOnce();
    ASSERT_TRUE(waitUntil([&] { return bool(sheetNamed("purchaseResultDialog")); }));
    press("purchaseResultDialog", "resultRetryButton");
    // Two in total, because the list of opened pages is not cleared between the attempts.
    ASSERT_TRUE(pageOpened(2));
    // The 20 checks of the first attempt plus the one the retry makes before it asks for a new
    // checkout.
    EXPECT_EQ(checks(), 21);
    EXPECT_EQ(checkoutPosts(), 2);
    for (int i = 0; i < 20; ++i)
        pollOnce();
    ASSERT_TRUE(waitUntil([&] { return bool(sheetNamed("purchaseResultDialog")); }));
    press("purchaseResultDialog", "resultCloseButton");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(result, false);
    // 20 checks, 1 on the retry and 20 in the second attempt. Closing the dialog adds none.
    EXPECT_EQ(checks(), 41);
    EXPECT_EQ(successCalls, 0);
}

TEST_F(PurchaseFlowTest, CheckoutFailuresShowARedDialogAndOpenNothing)
{
    struct Case {
        const char* name;
        Reply reply;
        QString message;
    };
    // An empty address is reported as a missing session, one that is not https as a page that
    // cannot be opened, and a refusal by the server in the server's own words.
    const Case cases[] = {
        {"empty address", Reply::json(QJsonObject{{"checkout_url", ""}}),
         "Sessione di pagamento non disponibile."},
        {"plain http", Reply::json(QJsonObject{{"checkout_url", "http://checkout.example.com/pay"}}),
         "Impossibile aprire la pagina di pagamento."},
        {"local file", Reply::json(QJsonObject{{"checkout_url", "file:///etc/passwd"}}),
         "Impossibile aprire la pagina di pagamento."},
        {"server detail", Reply::json(QJsonObject{{"detail", "Offerta non disponibile"}}, 409),
         "Offerta non disponibile"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Left over from the previous case, a true value would end the wait below before this flow
        // has returned.
        finished = false;
        result.reset();
        backend().on("POST", kFlowCheckoutPath, tc.reply);
        start();
        ASSERT_TRUE(waitUntil([&] { return bool(sheetNamed("purchaseResultDialog")); }));
        EXPECT_EQ(sheetLabel("purchaseResultDialog", "resultTitle"), "Pagamento non riuscito");
        EXPECT_EQ(sheetLabel("purchaseResultDialog", "resultMessage"), tc.message);
        auto* icon = sheetNamed("purchaseResultDialog")->findChild<CheckoutGlyph*>("resultIcon");
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->color(), AppColors::error);
        EXPECT_TRUE(opener->opened.isEmpty());
        EXPECT_FALSE(sheetNamed("purchaseProcessingOverlay"));
        press("purchaseResultDialog", "resultCloseButton");
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_EQ(result, false);
        // No page was opened, so there is no payment to ask about.
        EXPECT_EQ(checks(), 0);
    }
}

TEST_F(PurchaseFlowTest, AFailureBeforeTheOverlayIsBuiltStillClosesIt)
{
    followOverlays();
    // Fails before the event loop turns, so before the overlay exists.
    start([]() -> QCoro::Task<QString> {
        throw std::runtime_error("no checkout");
        co_return QString();
    });
    ASSERT_TRUE(waitUntil([&] { return bool(sheetNamed("purchaseResultDialog")); }));
    // The overlay appears although the failure came first, so it has to be closed after it was
    // built. Counting both shows that it does not stay behind.
    ASSERT_TRUE(waitUntil([&] { return overlayWatch.shown == 1 && overlayWatch.closed == 1; }));
    EXPECT_FALSE(sheetNamed("purchaseProcessingOverlay"));
    EXPECT_EQ(sheetLabel("purchaseResultDialog", "resultMessage"), "Errore durante il pagamento. Riprova.");
    press("purchaseResultDialog", "resultCloseButton");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(overlayWatch.closed, 1);
}

TEST_F(PurchaseFlowTest, TheScreenGoneDuringTheWaitStillCountsAConfirmedPayment)
{
    confirmAtCall(1);
    start();
    ASSERT_TRUE(pageOpened());
    // Takes away the screen the flow was started from while the first pause is running.
    delete screen.data();
    timers->advance(purchaseflow::kPollIntervalMs);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // The payment counts although there is nowhere left to show it: the result is true, but the
    // callback is not called and no dialog opens.
    EXPECT_EQ(result, true);
    EXPECT_EQ(successCalls, 0);
    EXPECT_TRUE(overlay->sheets().isEmpty());
}

TEST(PurchaseHumanizeError, EachRuleOfTheWording)
{
    // A failure with an answer from the server, whose body and status the wording can draw on.
    auto withBody = [](const QJsonValue& body, int status = 400,
                       ApiErrorType type = ApiErrorType::badResponse) {
        ApiResponse r;
        r.statusCode = status;
        r.data = body;
        return std::make_exception_ptr(ApiError(type, "POST", "/x", r));
    };
    // A failure without any response, so the wording has just the error type to go by.
    auto bare = [](ApiErrorType type) {
        return std::make_exception_ptr(ApiError(type, "POST", "/x", std::nullopt));
    };
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString text;
    };
    // With two entries in loc the second is named as the field, which gives: Campo "email" non
    // valido: formato errato.
    const QJsonObject locTwo{{"loc", QJsonArray{"body", "email"}}, {"msg", "formato errato"}};
    // A single entry names no field, so the message stands alone.
    const QJsonObject locOne{{"loc", QJsonArray{"body"}}, {"msg", "formato errato"}};
    // Without msg the field is still named and a general text takes the place of the message.
    const QJsonObject noMsg{{"loc", QJsonArray{"body", "phone"}}};
    // A detail that is empty or blank is passed over in favour of message or error, and error may
    // be a text or an object with a message. The spaces around " Carta rifiutata " stay, since
    // blankness is tested but the text is not trimmed. An empty detail list leaves nothing to show
    // and falls back to the status code.
    const Case cases[] = {
        {"not an HTTP failure", std::make_exception_ptr(std::runtime_error("x")),
         "Errore durante il pagamento. Riprova."},
        {"loc of two", withBody(QJsonObject{{"detail", QJsonArray{locTwo}}}, 422),
         "Campo \"email\" non valido: formato errato"},
        {"loc of one", withBody(QJsonObject{{"detail", QJsonArray{locOne}}}, 422), "formato errato"},
        {"msg missing", withBody(QJsonObject{{"detail", QJsonArray{noMsg}}}, 422),
         "Campo \"phone\" non valido: campo non valido"},
        {"blank detail falls to message", withBody(QJsonObject{{"detail", "   "}, {"message", " Carta rifiutata "}}),
         " Carta rifiutata "},
        {"error text", withBody(QJsonObject{{"detail", ""}, {"error", "Sessione scaduta"}}), "Sessione scaduta"},
        {"error map", withBody(QJsonObject{{"error", QJsonObject{{"message", "Importo non valido"}}}}),
         "Importo non valido"},
        {"receive time-out", bare(ApiErrorType::receiveTimeout),
         "Connessione lenta o assente. Verifica la rete e riprova."},
        {"connect time-out", bare(ApiErrorType::connectionTimeout),
         "Connessione lenta o assente. Verifica la rete e riprova."},
        {"connection error", bare(ApiErrorType::connectionError),
         "Impossibile contattare il server. Verifica la connessione."},
        {"bare 503", withBody(QJsonValue(), 503), "Errore 503 dal server. Riprova tra qualche istante."},
        {"500 with nothing usable", withBody(QJsonObject{{"detail", QJsonArray{}}}, 500),
         "Errore 500 dal server. Riprova tra qualche istante."},
        {"no status at all", bare(ApiErrorType::unknown), "Errore durante il pagamento. Riprova."},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(humanizeError(tc.error), tc.text) << tc.name;
}

// ---- cancel flow

class CancelFlowTest : public PurchaseFlowTest {
protected:
    void startCancel()
    {
        auto ops = c().read(clientMessagingOpsProvider);
        runner = [this, ops]() -> QCoro::Task<> {
            // The request is copied into a named std::function below, which stays in this
            // coroutine's frame until the flow has returned.
            auto request = [ops]() -> QCoro::Task<> { co_await ops->cancelTrainerSubscription("ts-9"); };
            std::function<void()> onCancelled = [this] {
                ++cancelledCalls;
                // Both flags are read at the moment of the callback, to show that the overlay has
                // already closed and the dialog is not open yet.
                dialogAtCancelled = bool(sheetNamed("purchaseResultDialog"));
                overlayAtCancelled = bool(sheetNamed("purchaseProcessingOverlay"));
            };
            CancelRequestCall cancel = request;
            const bool r = co_await runCancelFlow(screen, onCancelled, cancel,
                                                  QStringLiteral("Avrai accesso al piano fino al 5 marzo 2025."));
            result = r;
            finished = true;
        };
        fireAndForget(runner(), "[test]");
    }
    int cancelledCalls = 0;
    // Both start as true, so the checks for false fail if the callback was never called.
    bool dialogAtCancelled = true;
    bool overlayAtCancelled = true;
};

TEST_F(CancelFlowTest, AFailureShowsTheServersDetailAndReturnsFalse)
{
    // Registered with a placeholder for the id but counted below under the real path, which proves
    // that ts-9 was sent. The 150 ms delay keeps the overlay up long enough to be inspected.
    backend().on("DELETE", "/api/client/trainer-subscriptions/:id",
                 Reply::json(QJsonObject{{"detail", "Abbonamento non trovato"}}, 404).withDelay(150));
    followOverlays();
    startCancel();
    ASSERT_TRUE(waitUntil([&] { return bool(sheetNamed("purchaseProcessingOverlay")); }));
    // Unlike the purchase overlay, this one has no cancel button while the request runs.
    EXPECT_FALSE(sheetNamed("purchaseProcessingOverlay")->findChild<QAbstractButton*>("overlayCancelButton"));
    ASSERT_TRUE(waitUntil([&] { return bool(sheetNamed("purchaseResultDialog")); }));
    EXPECT_EQ(backend().requestsTo("DELETE", "/api/client/trainer-subscriptions/ts-9").size(), 1);
    EXPECT_EQ(sheetLabel("purchaseResultDialog", "resultTitle"), "Operazione non riuscita");
    EXPECT_EQ(sheetLabel("purchaseResultDialog", "resultMessage"), "Abbonamento non trovato");
    AppSheet* dialog = sheetNamed("purchaseResultDialog");
    EXPECT_TRUE(dialog->findChild<QAbstractButton*>("resultOkButton"));
    // The failure can be acknowledged but not retried from the dialog.
    EXPECT_FALSE(dialog->findChild<QAbstractButton*>("resultRetryButton"));
    EXPECT_EQ(overlayWatch.closed, 1);
    press("purchaseResultDialog", "resultOkButton");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(result, false);
    EXPECT_EQ(cancelledCalls, 0);
}

TEST_F(CancelFlowTest, ASuccessReloadsThroughOnCancelledBeforeTheGreenDialog)
{
    // An answer without a body is enough: the status 204 alone counts as success.
    backend().on("DELETE", "/api/client/trainer-subscriptions/:id", Reply::empty(204));
    startCancel();
    ASSERT_TRUE(waitUntil([&] { return bool(sheetNamed("purchaseResultDialog")); }));
    EXPECT_EQ(cancelledCalls, 1);
    EXPECT_FALSE(dialogAtCancelled);
    EXPECT_FALSE(overlayAtCancelled);
    EXPECT_EQ(sheetLabel("purchaseResultDialog", "resultTitle"), "Cancellazione programmata");
    EXPECT_EQ(sheetLabel("purchaseResultDialog", "resultMessage"), "Avrai accesso al piano fino al 5 marzo 2025.");
    auto* icon = sheetNamed("purchaseResultDialog")->findChild<CheckoutGlyph*>("resultIcon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->color(), AppColors::success);
    // The callback has run, but the flow returns only after the dialog has been dismissed.
    EXPECT_FALSE(finished);
    press("purchaseResultDialog", "resultOkButton");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(result, true);
}

TEST(PurchaseConfetti, BurstsOfTwentyTwoForTwoSecondsThenFallsOut)
{
    QWidget host;
    host.resize(1280, 720);
    // Declared after its parent and so destroyed before it. In the other order the parent would
    // try to delete an object on the stack.
    ConfettiView confetti(&host, 7);
    confetti.start(2000); // no event loop runs: the frames are driven by hand below
    // The first burst comes with start itself, before any frame.
    EXPECT_EQ(confetti.particleCount(), ConfettiView::kPerEmission);
    int frames = 0;
    while (confetti.isEmitting()) {
        confetti.step();
        ++frames;
        // Ends the test instead of looping for ever if the emission does not stop.
        ASSERT_LT(frames, 1000);
    }
    // The emission time is counted in frames, not measured: 2000 ms make 125 frames, so kFrameMs
    // is 16.
    EXPECT_EQ(frames, 2000 / ConfettiView::kFrameMs);
    EXPECT_EQ(confetti.emittedCount(), confetti.emissions() * ConfettiView::kPerEmission);
    EXPECT_GE(confetti.emissions(), 2); // 125 frames at 5 % each
    const int emitted = confetti.emittedCount();
    // Once the emission is over, further steps carry the remaining particles out until the view
    // stops by itself. The limit of 2000 steps keeps a view that does not stop from hanging the
    // test.
    for (int i = 0; i < 2000 && confetti.isRunning(); ++i)
        confetti.step();
    EXPECT_FALSE(confetti.isRunning());
    // Unchanged since the emission ended, so falling out adds no new particles.
    EXPECT_EQ(confetti.emittedCount(), emitted);
    EXPECT_EQ(ConfettiView::colors().size(), 6);
}
