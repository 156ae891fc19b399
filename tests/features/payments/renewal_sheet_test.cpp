/*
 * Drives the renewal wizard against a scripted backend and checks which requests it sends, which
 * step it lands on and what text it shows. A test scripts replies, opens the sheet on a plan,
 * presses through to the summary, picks cash, card or QR, and then moves the timers by hand so
 * that a poll happens exactly when the test wants it. The shared rule behind the payment tests is
 * one recorded renewal and one completion call per paid sale, even across retries, cancels and a
 * closed sheet. Replies must be scripted before the step that triggers the request, because the
 * wizard starts reading as soon as it opens. A second fixture shortens the request timeouts to
 * check that a retry after an unanswered write reuses its idempotency key.
 */
#include "features/payments/renewals/renewal_sheet.h"

#include "features/payments/checkout/checkout_widgets.h"
#include "features/payments/renewals/manual_payment_confirmation.h"
#include "features/payments/renewals/terminal_poller.h"
#include "support/renewal_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

#include <ZXing/ReadBarcode.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

const QString kRwPlans = QStringLiteral("/api/owner/subscription-plans");
const QString kRwSettings = QStringLiteral("/api/owner/gym-settings");
const QString kRwRenew = QStringLiteral("/api/owner/subscription/renew");
const QString kRwTerminal = QStringLiteral("/api/terminal/process-custom-payment");
const QString kRwCancel = QStringLiteral("/api/terminal/cancel-payment");
const QString kRwSimulate = QStringLiteral("/api/terminal/simulate-payment");
const QString kRwCheckout = QStringLiteral("/api/owner/subscription/renewal-checkout");
const QString kRwCheckoutStatus = QStringLiteral("/api/owner/subscription/renewal-checkout-status");
const QString kRwIntent = QStringLiteral("pi_3Qx81ZZ");
// Ends with the same id as kRwIntent, so the two must change together. Otherwise the polls for the
// returned intent would go to a path with no scripted reply.
const QString kRwStatus = QStringLiteral("/api/terminal/payment-status/pi_3Qx81ZZ");

// Four plans, one per label case: 7 is plain, 8 has a fractional price and a long duration, 9 has
// a foreign currency and no duration, and 10 has no price at all. Tests refer to them by id and,
// in one place, by position, so keep the order.
QJsonArray rwPlans()
{
    return QJsonArray{
        QJsonObject{{"id", 7}, {"name", "Mensile Open"}, {"duration_months", 1}, {"price", 50}},
        QJsonObject{{"id", 8}, {"name", "Biennale"}, {"duration_months", 24}, {"price", 49.9}},
        QJsonObject{{"id", 9}, {"name", "Estero"}, {"price", 50}, {"currency", "usd"}},
        QJsonObject{{"id", 10}, {"name", "Prova gratuita"}, {"duration_months", 1}},
    };
}

// Grabs the widget as it is painted and decodes the pixels, so a test compares what a phone camera
// would read and not a stored property. Gives an empty string when no valid code is found, which
// makes the caller's comparison with the link fail.
QString rwQrText(QWidget* qr)
{
    // One byte of grey per pixel is the layout that ImageFormat::Lum below expects.
    const QImage image = qr->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The view only points into the image, so the image must stay alive until the read is done.
    // The row stride is passed explicitly because QImage pads rows to a multiple of four bytes, so
    // it can be larger than the width.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return {};
    const ZXing::ByteArray& bytes = result.bytes();
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Asks the confirmation and keeps its answer (a set outer optional once answered).
QCoro::Task<> rwAskConfirmation(QWidget* context, std::optional<QString> name,
                                std::optional<std::optional<bool>>* answer)
{
    // Named locals live in the coroutine frame, so they are still valid while the confirmation is
    // open, however long the co_await is suspended.
    const QString method = QStringLiteral("POS bancario");
    const QString description = QStringLiteral("Rinnovo · Piano");
    const std::optional<bool> result =
        co_await showManualPaymentConfirmation(context, 1234.5, method, description, name);
    *answer = result;
}

// Fixture for the wizard tests: it scripts a backend on which the ordinary path of cash and card
// works, and a test replaces just the replies it cares about. The members below open the wizard at
// a known step and count its completion calls.
class RenewalSheetTest : public RenewalSheetsFixture {
protected:
    // Takes the timeouts as a parameter so that a derived fixture can run the same scripted
    // backend with shorter ones. Registering a method and path again in a test replaces the reply
    // given here.
    explicit RenewalSheetTest(ApiTimeouts timeouts = testutil::TestApp::steadyTimeouts())
        : RenewalSheetsFixture(timeouts)
    {
        backend().on("GET", kRwPlans, Reply::json(rwPlans()));
        backend().on("GET", kRwSettings, Reply::json(QJsonObject{{"payment_mode", "stripe"}}));
        backend().on("POST", kRwRenew,
                     Reply::json(QJsonObject{{"plan_name", "Biennale"},
                                             {"current_period_end", "2027-03-04T23:30:00"},
                                             {"subscription_id", "sub_1AbCdEfGhIj"}}));
        backend().on("POST", kRwTerminal,
                     Reply::json(QJsonObject{{"payment_intent_id", kRwIntent}, {"is_test_mode", true}}));
        backend().on("POST", kRwCancel, Reply::json(QJsonObject{}));
        backend().on("POST", kRwSimulate, Reply::json(QJsonObject{}));
        // A status that means "no card yet", so a card payment stays in its waiting step until a
        // test scripts an ending.
        backend().on("GET", kRwStatus, Reply::json(QJsonObject{{"status", "requires_payment_method"}}));
    }

    // Opens the wizard and returns it once both the plans and the payment mode have arrived.
    // Pressing "Avanti" earlier would race with these two reads. It uses EXPECT and not ASSERT
    // because the fatal macros need a function that returns void.
    RenewalSheet* open(std::optional<QString> planId = QStringLiteral("8"))
    {
        // The completion callback counts into the fixture and not into the sheet, so a renewal
        // recorded after the sheet is gone can still be observed.
        fireAndForget(showRenewalSheet(&window, c(), "c-42", "Mario Rossi", planId, [this] { ++done; }),
                      "[test]");
        RenewalSheet* sheet = sheetContent<RenewalSheet>();
        EXPECT_TRUE(sheet);
        EXPECT_TRUE(waitUntil([&] { return !sheet->plansLoading() && sheet->paymentModeLoaded(); }));
        return sheet;
    }
    // Plan chosen by the opener, summary shown with the method picked.
    RenewalSheet* openAtSummary(const QString& method, std::optional<QString> planId = QStringLiteral("8"))
    {
        RenewalSheet* sheet = open(planId);
        EXPECT_TRUE(press(sheet, "Avanti"));
        EXPECT_EQ(sheet->step(), RenewStep::summary);
        // Cash needs no click: it is the method in force when the summary opens, as the cash tests
        // confirm by the payment_method they see sent.
        if (method != QLatin1String("cash")) {
            auto* tile = sheet->findChild<QAbstractButton*>(QStringLiteral("methodTile_") + method);
            EXPECT_TRUE(tile);
            // EXPECT_TRUE lets the function go on after a failure, so the null check keeps a
            // missing tile from becoming a crash.
            if (tile)
                tile->click();
        }
        return sheet;
    }
    QList<RecordedRequest> renewals() { return backend().requestsTo("POST", kRwRenew); }
    void tick(int ms) { timers->advance(ms); }
    // Returns null while no confirmation is on screen, so it doubles as a wait condition. Hidden
    // widgets are skipped because one that was already answered may still exist under the same
    // object name.
    QWidget* visibleConfirmation()
    {
        for (QWidget* w : window.findChildren<QWidget*>("manualPaymentConfirmation"))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    // Completion calls seen so far. Tests compare it with 1 to catch a missing call as well as a
    // repeated one.
    int done = 0;
};

TEST_F(RenewalSheetTest, PlanCardsShowTheirLabelsAndTheCurrentPlanIsPreselected)
{
    RenewalSheet* sheet = open(QStringLiteral("8"));
    ASSERT_TRUE(sheet->selectedPlan());
    EXPECT_EQ(sheet->selectedPlan()->value("id").toInt(), 8);
    const QStringList shown = labels(sheet);
    // Price labels by case: 50 drops its decimals, 49.9 is padded to two, "usd" replaces the euro
    // sign with the upper-case code, and a missing price reads as zero.
    for (const char* price : {"€50", "€49.90", "USD 50", "€0"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(price))) << price;
    // 24 months is written out as a number, while a duration of 1 gets the word "Mensile". The
    // list lookup needs a whole label, so the plan name "Mensile Open" cannot satisfy it.
    EXPECT_TRUE(shown.contains("24 mesi"));
    EXPECT_TRUE(shown.contains("Mensile"));
    EXPECT_TRUE(button(sheet, "Avanti")->isEnabled());
    const QList<RecordedRequest> plans = backend().requestsTo("GET", kRwPlans);
    ASSERT_EQ(plans.size(), 1);
    EXPECT_EQ(plans.first().queryItem("include_inactive"), QStringLiteral("false"));
}

// No plan in the list has id 99, so nothing is preselected and the wizard cannot move on until a
// card is tapped.
TEST_F(RenewalSheetTest, NoMatchingPlanLeavesAvantiOffUntilACardIsTapped)
{
    RenewalSheet* sheet = open(QStringLiteral("99"));
    EXPECT_FALSE(sheet->selectedPlan());
    EXPECT_FALSE(button(sheet, "Avanti")->isEnabled());
    QList<AccentCard*> cards;
    for (QWidget* w : sheet->findChildren<QWidget*>(QStringLiteral("planCard")))
        if (w->isVisibleTo(sheet))
            cards << static_cast<AccentCard*>(w);
    ASSERT_EQ(cards.size(), 4);
    // Index 2 is the third card and must select id 9, which also checks that the cards keep the
    // order of the backend's list.
    QTest::mouseClick(cards.at(2), Qt::LeftButton);
    ASSERT_TRUE(sheet->selectedPlan());
    EXPECT_EQ(sheet->selectedPlan()->value("id").toInt(), 9);
    EXPECT_TRUE(button(sheet, "Avanti")->isEnabled());
}

TEST_F(RenewalSheetTest, EmptyAndFailedPlanLists)
{
    // Scripted before open(), because the plans are read when the sheet opens. An empty list is a
    // normal answer with its own message, unlike the 404 further down, whose detail text is
    // appended to an error prefix.
    backend().on("GET", kRwPlans, Reply::json(QJsonArray{}));
    RenewalSheet* sheet = open();
    EXPECT_TRUE(shows(sheet, "Nessun piano attivo configurato"));
    EXPECT_FALSE(button(sheet, "Avanti")->isEnabled());
    overlay->sheets().first()->close();
    // Lets the events queued by the close run before another sheet is opened on the same overlay.
    QCoreApplication::processEvents();

    backend().on("GET", kRwPlans, Reply::json(QJsonObject{{"detail", "Palestra non trovata"}}, 404));
    backend().clearRequests();
    sheet = open();
    EXPECT_TRUE(shows(sheet, "Errore nel caricamento dei piani: Palestra non trovata"));
}

TEST_F(RenewalSheetTest, CashInStripeModeRecordsAtOnceWithoutConfirmation)
{
    // The 300 ms delay holds the answer back long enough for the processing step to be checked
    // right after the press. An instant reply could already have moved the sheet to success.
    backend().on("POST", kRwRenew, [](const RecordedRequest&) {
        return Reply::json(QJsonObject{{"plan_name", "Biennale"},
                                       {"current_period_end", "2027-03-04T23:30:00"},
                                       {"subscription_id", "sub_1AbCdEfGhIj"}})
            .withDelay(300);
    });
    RenewalSheet* sheet = openAtSummary("cash");
    EXPECT_EQ(sheet->paymentMode(), QStringLiteral("stripe"));
    ASSERT_TRUE(press(sheet, "Conferma"));
    EXPECT_EQ(sheet->step(), RenewStep::processing);
    EXPECT_TRUE(shows(sheet, QString::fromUtf8("Registrazione pagamento in contanti…")));
    EXPECT_FALSE(visibleConfirmation());
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::success; }));
    ASSERT_EQ(renewals().size(), 1);
    const QJsonObject body = renewals().first().json().toObject();
    EXPECT_EQ(body.value("client_id").toString(), QStringLiteral("c-42"));
    // The id is sent as text although the plan list carries it as a number.
    EXPECT_EQ(body.value("plan_id").toString(), QStringLiteral("8"));
    EXPECT_EQ(body.value("payment_method").toString(), QStringLiteral("cash"));
    // Cash has no card payment behind it, so the field must be absent and not merely empty.
    EXPECT_FALSE(body.contains("stripe_payment_intent_id"));
    EXPECT_EQ(done, 1);
    // The receipt shows the first eight characters of the subscription id, so "sub_1AbCdEfGhIj"
    // becomes "sub_1AbC". The next check makes sure that the full id is not on screen.
    EXPECT_TRUE(shows(sheet, "sub_1AbC"));
    EXPECT_FALSE(shows(sheet, "sub_1AbCdEfGhIj"));
    EXPECT_TRUE(shows(sheet, "Pagamento: Contanti"));
}

// When the settings cannot be read, the mode stays "stripe" and cash, card and QR remain on offer,
// so a failed read does not block a renewal.
TEST_F(RenewalSheetTest, FailedSettingsReadKeepsTheThreeMethods)
{
    backend().on("GET", kRwSettings, Reply::json(QJsonObject{{"detail", "boom"}}, 500));
    RenewalSheet* sheet = openAtSummary("cash");
    EXPECT_EQ(sheet->paymentMode(), QStringLiteral("stripe"));
    for (const char* key : {"methodTile_cash", "methodTile_card", "methodTile_qr"})
        EXPECT_TRUE(sheet->findChild<QAbstractButton*>(key)) << key;
    EXPECT_TRUE(button(sheet, "Contanti"));
}

// In manual mode the money is taken outside the app, so the renewal is sent only after a person
// confirms having received it. The test answers no first, then yes, on the same sheet.
TEST_F(RenewalSheetTest, ManualModeAsksForConfirmationFirst)
{
    // Upper case on purpose: the mode must come back as "manual", so the comparison does not
    // depend on how the backend spells it.
    backend().on("GET", kRwSettings, Reply::json(QJsonObject{{"payment_mode", "MANUAL"}}));
    RenewalSheet* sheet = openAtSummary("cash");
    EXPECT_EQ(sheet->paymentMode(), QStringLiteral("manual"));
    EXPECT_TRUE(button(sheet, "Paga al banco"));
    EXPECT_FALSE(sheet->findChild<QAbstractButton*>("methodTile_card"));

    ASSERT_TRUE(press(sheet, "Conferma"));
    QWidget* confirm = nullptr;
    // The assignment inside the condition is intended: it stores the widget and ends the wait as
    // soon as it is not null.
    ASSERT_TRUE(waitUntil([&] { return (confirm = visibleConfirmation()); }));
    // The confirmation writes the decimal comma, €49,90, where the plan card shows the same price
    // as €49.90.
    EXPECT_TRUE(shows(confirm, QString::fromUtf8("€49,90")));
    EXPECT_TRUE(shows(confirm, "Mario Rossi"));
    EXPECT_TRUE(shows(confirm, "Biennale"));
    EXPECT_TRUE(shows(confirm, "Contanti"));
    // Not dismissible: a tap beside it and Escape leave it open.
    AppSheet* confirmSheet = AppSheet::of(confirm);
    QTest::mouseClick(confirmSheet, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(confirmSheet, Qt::Key_Escape);
    // Gives a close that was merely queued the chance to happen, so that the check below cannot
    // pass too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleConfirmation());
    ASSERT_TRUE(press(confirm, "No, annulla operazione"));
    ASSERT_TRUE(waitUntil([&] { return !visibleConfirmation(); }));
    // Answering no leads back to the summary with nothing sent, and the same sheet can then be
    // confirmed again.
    EXPECT_EQ(sheet->step(), RenewStep::summary);
    EXPECT_TRUE(renewals().isEmpty());

    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return (confirm = visibleConfirmation()); }));
    ASSERT_TRUE(press(confirm, QString::fromUtf8("Sì, pagamento ricevuto")));
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::success; }));
    ASSERT_EQ(renewals().size(), 1);
    EXPECT_EQ(renewals().first().json().toObject().value("payment_method").toString(), QStringLiteral("cash"));
    EXPECT_EQ(done, 1);
}

// Plan 10 has no price, so there is no amount to charge. The wizard must stop with an error before
// it contacts the terminal, which the zero count proves.
TEST_F(RenewalSheetTest, CardWithoutPriceSendsNothing)
{
    RenewalSheet* sheet = openAtSummary("card", QStringLiteral("10"));
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::error; }));
    EXPECT_TRUE(shows(sheet, "Il piano non ha un prezzo configurato."));
    EXPECT_EQ(count("POST", kRwTerminal), 0);
}

TEST_F(RenewalSheetTest, TerminalStartSendsTheSaleAndShowsTheTestTap)
{
    RenewalSheet* sheet = openAtSummary("card");
    ASSERT_TRUE(press(sheet, "Conferma"));
    // The waiting step is entered at the press, before the backend has returned a payment id. That
    // gap is what the tests with a delayed terminal reply make use of.
    EXPECT_EQ(sheet->step(), RenewStep::posWaiting);
    ASSERT_TRUE(waitUntil([&] { return sheet->terminalPaymentId() == kRwIntent; }));
    const QJsonObject body = backend().requestsTo("POST", kRwTerminal).first().json().toObject();
    // The amount is in whole currency units, 49.9 and not 4990. Plan 8 names no currency, so "eur"
    // is filled in.
    EXPECT_DOUBLE_EQ(body.value("amount").toDouble(), 49.9);
    EXPECT_EQ(body.value("description").toString(), QStringLiteral("Rinnovo: Biennale"));
    EXPECT_EQ(body.value("currency").toString(), QStringLiteral("eur"));
    EXPECT_EQ(body.value("metadata").toObject(),
              (QJsonObject{{"type", "owner_renewal"}, {"client_id", "c-42"}, {"plan_id", "8"}}));
    EXPECT_TRUE(shows(sheet, "Avvicina la carta al lettore POS"));
    ASSERT_TRUE(press(sheet, "Simula tap (test mode)"));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kRwSimulate) == 1; }));
    // Waiting statuses keep it waiting, one read every 2 s.
    for (int i = 1; i <= 3; ++i) {
        tick(RenewalSheet::kTerminalPollMs);
        ASSERT_TRUE(waitUntil([&] { return count("GET", kRwStatus) == i; }));
        // Waiting for the request to be counted is not enough. The read must also have finished,
        // because a tick that falls into a running read starts no new one and the next round would
        // come up short.
        ASSERT_TRUE(waitUntil([&] { return sheet->terminalPoller()->reads() == i && !sheet->terminalPoller()->isReading(); }));
    }
    EXPECT_EQ(sheet->step(), RenewStep::posWaiting);
}

TEST_F(RenewalSheetTest, AnswerWithoutTestModeShowsNoTapButton)
{
    // The same reply as the fixture's but without is_test_mode. A missing flag must count as a
    // live payment, where a simulated tap has no place.
    backend().on("POST", kRwTerminal, Reply::json(QJsonObject{{"payment_intent_id", kRwIntent}}));
    RenewalSheet* sheet = openAtSummary("card");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->terminalPaymentId() == kRwIntent; }));
    EXPECT_FALSE(button(sheet, "Simula tap"));
}

TEST_F(RenewalSheetTest, TerminalEndingsBecomeErrors)
{
    // Two ways for polling to end without payment: a final status from the backend, and a read
    // that itself fails with a 500. Both must stop the poller and record no renewal.
    struct Case { Reply reply; const char* text; };
    const Case cases[] = {
        {Reply::json(QJsonObject{{"status", "canceled"}}), "Pagamento annullato."},
        {Reply::json(QJsonObject{{"detail", "Lettore offline"}}, 500), "Errore controllo pagamento: Lettore offline"},
    };
    for (const Case& k : cases) {
        backend().on("GET", kRwStatus, k.reply);
        RenewalSheet* sheet = openAtSummary("card");
        ASSERT_TRUE(press(sheet, "Conferma"));
        ASSERT_TRUE(waitUntil([&] { return sheet->terminalPaymentId() == kRwIntent; }));
        tick(RenewalSheet::kTerminalPollMs);
        ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::error; })) << k.text;
        EXPECT_TRUE(shows(sheet, QString::fromUtf8(k.text))) << k.text;
        EXPECT_FALSE(sheet->terminalPoller()->isPolling());
        EXPECT_TRUE(renewals().isEmpty());
        overlay->sheets().first()->close();
        QCoreApplication::processEvents();
        // Each pass counts requests from zero, so drop those of the sheet just closed.
        backend().clearRequests();
    }
}

// The card has been charged when the first renewal fails. The retry must therefore record the same
// payment again and must not start a second charge.
TEST_F(RenewalSheetTest, PaidTerminalWhoseRenewalFailedIsRecordedAgainWithTheSameIntent)
{
    backend().on("GET", kRwStatus, Reply::json(QJsonObject{{"status", "succeeded"}}));
    int renewCalls = 0;
    backend().on("POST", kRwRenew, [&](const RecordedRequest&) {
        // The first call fails and the second succeeds. The counter is captured by reference and
        // lives in the test body, which waits for both calls.
        if (++renewCalls == 1)
            return Reply::json(QJsonObject{{"detail", "Database non raggiungibile"}}, 500);
        return Reply::json(QJsonObject{{"plan_name", "Biennale"}, {"subscription_id", "sub_9"}});
    });
    RenewalSheet* sheet = openAtSummary("card");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->terminalPaymentId() == kRwIntent; }));
    tick(RenewalSheet::kTerminalPollMs);
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::error; }));
    EXPECT_TRUE(shows(sheet, "Database non raggiungibile"));
    EXPECT_EQ(done, 0);

    // One press is enough here: with a paid intent in hand the retry goes straight to recording,
    // without passing through the summary and "Conferma" again.
    ASSERT_TRUE(press(sheet, "Riprova"));
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::success; }));
    ASSERT_EQ(renewals().size(), 2);
    for (const RecordedRequest& r : renewals()) {
        EXPECT_EQ(r.json().toObject().value("stripe_payment_intent_id").toString(), kRwIntent);
        EXPECT_EQ(r.json().toObject().value("payment_method").toString(), QStringLiteral("card"));
    }
    // A single terminal start across both attempts proves that the card was charged once.
    EXPECT_EQ(count("POST", kRwTerminal), 1);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(shows(sheet, "Pagamento: Carta"));
    // A paid payment is not cancelled when the wizard closes.
    overlay->sheets().first()->close();
    // Deferred deletions are not run by a plain processEvents() here, so they are sent explicitly.
    // The sheet must really be destroyed, since closing is what could trigger a cancel.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("POST", kRwCancel), 0);
}

TEST_F(RenewalSheetTest, RepeatedSuccessAndSlowReadsGiveOneRenewal)
{
    // A slow status read: the ticks during it ask nothing more.
    backend().on("GET", kRwStatus, [](const RecordedRequest&) {
        // A delay far longer than the test's waits keeps the read open until answerDelayedNow()
        // releases it, so the test decides when the answer lands.
        return Reply::json(QJsonObject{{"status", "succeeded"}}).withDelay(60000);
    });
    RenewalSheet* sheet = openAtSummary("card");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->terminalPaymentId() == kRwIntent; }));
    tick(RenewalSheet::kTerminalPollMs);
    ASSERT_TRUE(waitUntil([&] { return count("GET", kRwStatus) == 1; }));
    // Two ticks while the first read is still open. If they started reads of their own, several
    // "succeeded" answers could each try to record the renewal.
    timers->tickNow();
    timers->tickNow();
    QCoreApplication::processEvents();
    EXPECT_EQ(count("GET", kRwStatus), 1);
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::success; }));
    // Ten more poll periods after success: a poller left running would show up as a second status
    // read or a second renewal.
    timers->advance(10 * RenewalSheet::kTerminalPollMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("GET", kRwStatus), 1);
    EXPECT_EQ(renewals().size(), 1);
    EXPECT_EQ(done, 1);
}

TEST_F(RenewalSheetTest, ClosingDuringTheTerminalWaitCancelsTheIntent)
{
    RenewalSheet* sheet = openAtSummary("card");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->terminalPaymentId() == kRwIntent; }));
    // The guarded pointer turns null when the sheet is destroyed. The cancel awaited below
    // therefore has to be finished by something that outlives the sheet.
    QPointer<RenewalSheet> gone = sheet;
    overlay->sheets().first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(gone);
    ASSERT_TRUE(waitUntil([&] { return count("POST", kRwCancel) == 1; }));
    EXPECT_EQ(backend().requestsTo("POST", kRwCancel).first().json().toObject(),
              (QJsonObject{{"payment_intent_id", kRwIntent}}));
    // Its status is read once before the cancel, then never again.
    timers->advance(5 * RenewalSheet::kTerminalPollMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("GET", kRwStatus), 1);
    // No timer may stay armed after the close, or it would keep firing for a sheet that no longer
    // exists.
    EXPECT_EQ(timers->armedCount(), 0);
    EXPECT_TRUE(renewals().isEmpty());
}

// A card paid as the sheet is closed is recorded without it, never left charged and unrecorded.
TEST_F(RenewalSheetTest, CardPaidAsTheSheetClosesIsRecordedWithoutIt)
{
    backend().on("GET", kRwStatus, Reply::json(QJsonObject{{"status", "requires_payment_method"}}));
    RenewalSheet* sheet = openAtSummary("card");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->terminalPaymentId() == kRwIntent; }));
    // Changed without advancing the timers, so no regular poll sees the payment. Just the status
    // read made on closing can find it.
    backend().on("GET", kRwStatus, Reply::json(QJsonObject{{"status", "succeeded"}}));
    QPointer<RenewalSheet> gone = sheet;
    overlay->sheets().first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(gone);
    ASSERT_TRUE(waitUntil([&] { return renewals().size() == 1; }));
    const QJsonObject body = renewals().first().json().toObject();
    EXPECT_EQ(body.value("stripe_payment_intent_id").toString(), kRwIntent);
    // The renewal sent after the close carries an idempotency key too, like those the open wizard
    // sends.
    EXPECT_FALSE(renewals().first().header("Idempotency-Key").isEmpty());
    EXPECT_EQ(count("POST", kRwCancel), 0);
    // The caller is still told, although the sheet that took the payment is gone, so that it can
    // refresh what it shows.
    EXPECT_TRUE(waitUntil([&] { return done == 1; }));
}

// The user cancels after the terminal start was sent but before its answer has brought an id. The
// id that arrives later must be cancelled at the backend, since by then nobody is waiting for that
// payment.
TEST_F(RenewalSheetTest, IntentArrivingAfterCancelIsCancelledNotPolled)
{
    backend().on("POST", kRwTerminal, [](const RecordedRequest&) {
        return Reply::json(QJsonObject{{"payment_intent_id", kRwIntent}}).withDelay(300);
    });
    RenewalSheet* sheet = openAtSummary("card");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kRwTerminal) == 1; }));
    ASSERT_TRUE(press(sheet, "Annulla pagamento"));
    // Returns to the summary at once: with no id yet, there is no status to ask for first.
    EXPECT_EQ(sheet->step(), RenewStep::summary);
    ASSERT_TRUE(waitUntil([&] { return count("POST", kRwCancel) == 1; }));
    EXPECT_EQ(backend().requestsTo("POST", kRwCancel).first().json().toObject().value("payment_intent_id").toString(),
              kRwIntent);
    timers->advance(5 * RenewalSheet::kTerminalPollMs);
    QCoreApplication::processEvents();
    // The late id must not start the poller, nor may it be kept as the current payment, as the
    // last check shows.
    EXPECT_EQ(count("GET", kRwStatus), 0);
    EXPECT_EQ(sheet->step(), RenewStep::summary);
    EXPECT_TRUE(sheet->terminalPaymentId().isEmpty());
}

// The same gap as in the previous test, but the sheet is destroyed instead of cancelled. The
// pending start must outlive it, or the created intent would stay open on the reader.
TEST_F(RenewalSheetTest, ClosingWhileTheIntentIsCreatedCancelsItOnArrival)
{
    backend().on("POST", kRwTerminal, [](const RecordedRequest&) {
        return Reply::json(QJsonObject{{"payment_intent_id", kRwIntent}}).withDelay(300);
    });
    RenewalSheet* sheet = openAtSummary("card");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kRwTerminal) == 1; }));
    QPointer<RenewalSheet> gone = sheet;
    overlay->sheets().first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(gone);
    ASSERT_TRUE(waitUntil([&] { return count("POST", kRwCancel) == 1; }));
    EXPECT_EQ(backend().requestsTo("POST", kRwCancel).first().json().toObject().value("payment_intent_id").toString(),
              kRwIntent);
    timers->advance(5 * RenewalSheet::kTerminalPollMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("GET", kRwStatus), 0);
}

TEST_F(RenewalSheetTest, CancelDuringAReadAsksTheStateThenCancelsAndDropsTheLateAnswer)
{
    // With 300 ms per answer, the poll started by the tick is still under way when the cancel is
    // pressed, so two reads overlap.
    backend().on("GET", kRwStatus, [](const RecordedRequest&) {
        return Reply::json(QJsonObject{{"status", "canceled"}}).withDelay(300);
    });
    RenewalSheet* sheet = openAtSummary("card");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->terminalPaymentId() == kRwIntent; }));
    tick(RenewalSheet::kTerminalPollMs);
    ASSERT_TRUE(waitUntil([&] { return count("GET", kRwStatus) == 1; }));
    ASSERT_TRUE(press(sheet, "Annulla pagamento"));
    // The cancel reads the final state first, then returns.
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::summary; }));
    // One read from the poll and one from the cancel, which asks for itself and does not wait for
    // the poll's answer.
    EXPECT_EQ(count("GET", kRwStatus), 2);
    ASSERT_TRUE(waitUntil([&] { return count("POST", kRwCancel) == 1; }));
    EXPECT_EQ(backend().requestsTo("POST", kRwCancel).first().json().toObject().value("payment_intent_id").toString(),
              kRwIntent);
    // Lets the overtaken poll finish before the final checks. Its "canceled" would normally move
    // the sheet to the error step, so an unchanged summary and an empty error text show that the
    // answer was dropped.
    ASSERT_TRUE(waitUntil([&] { return !sheet->terminalPoller()->isReading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->step(), RenewStep::summary);
    EXPECT_TRUE(sheet->errorText().isEmpty());
}

// The plain cancel: no poll has run, so the single status read is the one the cancel makes. It
// finds the payment still waiting, and the intent is then cancelled with nothing recorded.
TEST_F(RenewalSheetTest, CancelOfAPendingPaymentCancelsItAndRecordsNothing)
{
    RenewalSheet* sheet = openAtSummary("card");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->terminalPaymentId() == kRwIntent; }));
    ASSERT_TRUE(press(sheet, "Annulla pagamento"));
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::summary; }));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kRwCancel) == 1; }));
    EXPECT_EQ(count("GET", kRwStatus), 1);
    EXPECT_TRUE(renewals().isEmpty());
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(sheet->terminalPaymentId().isEmpty());
}

// The card can be paid just as the user cancels. Whichever side wins, a charged card must end as
// one recorded renewal and a success step, not as a cancelled sale.
TEST_F(RenewalSheetTest, CardPaidAtTheCancelIsRecordedAndShownPaid)
{
    struct Case { const char* name; bool cancelRefused; };
    const Case cases[] = {{"paid before the cancel's read", false},
                          {"paid between the read and the cancel", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        backend().clearRequests();
        backend().on("GET", kRwStatus, Reply::json(QJsonObject{{"status", "requires_payment_method"}}));
        backend().on("POST", kRwCancel, Reply::json(QJsonObject{}));
        RenewalSheet* sheet = openAtSummary("card");
        ASSERT_TRUE(press(sheet, "Conferma"));
        ASSERT_TRUE(waitUntil([&] { return sheet->terminalPaymentId() == kRwIntent; }));
        tick(RenewalSheet::kTerminalPollMs);
        // The first poll must be completely over before the replies change, so that the new status
        // can reach the sheet only through the cancel.
        ASSERT_TRUE(waitUntil([&] { return count("GET", kRwStatus) == 1 && !sheet->terminalPoller()->isReading(); }));
        if (k.cancelRefused) {
            // Still waiting at the read; the card is presented before the cancel arrives.
            backend().on("POST", kRwCancel, [this](const RecordedRequest&) {
                // The status flips inside the cancel handler, so the cancel's first read still
                // says waiting, the cancel itself is refused with a 400, and a later read finds
                // the payment succeeded.
                backend().on("GET", kRwStatus, Reply::json(QJsonObject{{"status", "succeeded"}}));
                return Reply::json(QJsonObject{{"detail", "PaymentIntent già riuscito"}}, 400);
            });
        } else {
            backend().on("GET", kRwStatus, Reply::json(QJsonObject{{"status", "succeeded"}}));
        }
        ASSERT_TRUE(press(sheet, "Annulla pagamento"));
        ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::success; }));
        ASSERT_EQ(renewals().size(), 1);
        const QJsonObject body = renewals().first().json().toObject();
        EXPECT_EQ(body.value("stripe_payment_intent_id").toString(), kRwIntent);
        EXPECT_EQ(body.value("payment_method").toString(), QStringLiteral("card"));
        // In the first case the read already shows the payment, so no cancel is sent. In the
        // second one cancel goes out and is refused.
        EXPECT_EQ(count("POST", kRwCancel), k.cancelRefused ? 1 : 0);
        EXPECT_EQ(done, 1);
        overlay->sheets().first()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // Both passes share one fixture, so the counter must go back to zero for the next check
        // against 1.
        done = 0;
    }
}

TEST_F(RenewalSheetTest, ConfirmationLeavesOutAMissingClientAndAnswersNo)
{
    // No name at all and an empty name must behave alike: the client row is left out altogether
    // and not shown blank.
    for (const std::optional<QString>& name : {std::optional<QString>(), std::optional<QString>(QString())}) {
        // The outer optional is empty until the dialog is answered, and the inner one holds the
        // answer. A reply of no is therefore a set optional containing false, which differs from
        // no reply yet.
        std::optional<std::optional<bool>> answer;
        fireAndForget(rwAskConfirmation(&window, name, &answer), "[test]");
        QWidget* confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (confirm = visibleConfirmation()); }));
        // 1234.5 gets two decimals and a comma, with no separator for the thousands.
        EXPECT_TRUE(shows(confirm, QString::fromUtf8("€1234,50")));
        EXPECT_TRUE(shows(confirm, "Metodo"));
        EXPECT_TRUE(shows(confirm, "Descrizione"));
        EXPECT_FALSE(shows(confirm, "Cliente"));
        ASSERT_TRUE(press(confirm, "No, annulla operazione"));
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, std::optional<bool>(false));
    }
}

// Follows a QR payment from the link to the receipt. The customer pays on their own device, so the
// wizard learns the result only by polling the checkout session.
TEST_F(RenewalSheetTest, QrCheckoutShowsTheLinkAndEndsOnceWhenPaid)
{
    const QString url = QStringLiteral("https://checkout.stripe.com/c/pay/cs_test_a1B2c3");
    backend().on("POST", kRwCheckout, Reply::json(QJsonObject{{"checkout_url", url}, {"session_id", "cs_test_a1B2c3"}}));
    backend().on("GET", kRwCheckoutStatus, Reply::json(QJsonObject{{"status", "open"}}));
    RenewalSheet* sheet = openAtSummary("qr");
    ASSERT_TRUE(press(sheet, "Conferma"));
    EXPECT_EQ(sheet->step(), RenewStep::qrWaiting);
    ASSERT_TRUE(waitUntil([&] { return sheet->checkoutUrl() == url; }));
    QWidget* qr = nullptr;
    // The code widget may exist before it is shown, so the wait asks for both. A hidden one could
    // not be checked as it appears to the customer.
    ASSERT_TRUE(waitUntil([&] { qr = sheet->findChild<QWidget*>("checkoutQr"); return qr && qr->isVisible(); }));
    EXPECT_EQ(qr->size(), QSize(RenewalSheet::kQrSide, RenewalSheet::kQrSide));
    EXPECT_EQ(rwQrText(qr), url);
    EXPECT_EQ(backend().requestsTo("POST", kRwCheckout).first().json().toObject(),
              (QJsonObject{{"client_id", "c-42"}, {"plan_id", "8"}}));
    ASSERT_TRUE(press(sheet, "Copia link"));
    EXPECT_EQ(clipboard->copied, QStringList{url});
    EXPECT_EQ(overlay->currentSnackText(), QStringLiteral("Link copiato"));

    // Waiting status at 3 s, not at 2 s.
    tick(2000);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("GET", kRwCheckoutStatus), 0);
    tick(1000);
    ASSERT_TRUE(waitUntil([&] { return count("GET", kRwCheckoutStatus) == 1; }));
    EXPECT_EQ(backend().requestsTo("GET", kRwCheckoutStatus).first().queryItem("session_id"),
              QStringLiteral("cs_test_a1B2c3"));

    backend().on("GET", kRwCheckoutStatus,
                 Reply::json(QJsonObject{{"status", "paid"}, {"plan_name", "Biennale"},
                                         {"current_period_end", "2027-03-05T10:00:00Z"},
                                         {"subscription_id", "sub_QR12345678"}}));
    // The first read has to be finished before the timers move again, so that the next tick is
    // free to start the second read, which gets the paid answer.
    ASSERT_TRUE(waitUntil([&] { return sheet->checkoutPoller()->reads() == 1 && !sheet->checkoutPoller()->isReading(); }));
    tick(3000);
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::success; }));
    // More ticks after success must change nothing: the completion count stays at 1 and the status
    // reads stay at 2.
    timers->tickNow();
    timers->advance(9000);
    QCoreApplication::processEvents();
    EXPECT_EQ(done, 1);
    // Unlike cash and card, a paid checkout sends no renewal request from here. The plan name and
    // subscription id on the receipt come from the status answer.
    EXPECT_TRUE(renewals().isEmpty());
    EXPECT_TRUE(shows(sheet, "sub_QR12"));
    EXPECT_TRUE(shows(sheet, "Biennale"));
    EXPECT_EQ(count("GET", kRwCheckoutStatus), 2);
}

// The two unpaid endings each have their own message. Last comes an answer with a link but no
// session id, which could not be polled and is therefore treated as a failed start.
TEST_F(RenewalSheetTest, QrEndingsAndMissingLink)
{
    backend().on("POST", kRwCheckout, Reply::json(QJsonObject{{"checkout_url", "https://pay.example/x"}, {"session_id", "cs_1"}}));
    struct Case { const char* status; const char* text; };
    for (const Case& k : {Case{"canceled", "Pagamento annullato dal cliente."},
                          Case{"expired", "Sessione di pagamento scaduta."}}) {
        backend().on("GET", kRwCheckoutStatus, Reply::json(QJsonObject{{"status", k.status}}));
        RenewalSheet* sheet = openAtSummary("qr");
        ASSERT_TRUE(press(sheet, "Conferma"));
        ASSERT_TRUE(waitUntil([&] { return !sheet->checkoutUrl().isEmpty(); }));
        tick(RenewalSheet::kCheckoutPollMs);
        ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::error; })) << k.status;
        EXPECT_TRUE(shows(sheet, QString::fromUtf8(k.text)));
        // "Riprova" goes back to the summary with plan and method kept.
        ASSERT_TRUE(press(sheet, "Riprova"));
        EXPECT_EQ(sheet->step(), RenewStep::summary);
        EXPECT_EQ(sheet->method(), QStringLiteral("qr"));
        EXPECT_EQ(sheet->selectedPlan()->value("id").toInt(), 8);
        overlay->sheets().first()->close();
        QCoreApplication::processEvents();
        // Clears the counts between passes, as the next pass opens a new sheet on the same
        // backend.
        backend().clearRequests();
    }
    backend().on("POST", kRwCheckout, Reply::json(QJsonObject{{"checkout_url", "https://pay.example/x"}}));
    RenewalSheet* sheet = openAtSummary("qr");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::error; }));
    EXPECT_TRUE(shows(sheet, "Exception: Stripe non ha restituito un link di pagamento"));
}

// Cancelling a QR wait is purely local: polling stops before its first read, and the terminal's
// cancel path is not used, because no terminal payment exists.
TEST_F(RenewalSheetTest, CancellingTheQrWaitSendsNothingAndStopsReading)
{
    backend().on("POST", kRwCheckout, Reply::json(QJsonObject{{"checkout_url", "https://pay.example/x"}, {"session_id", "cs_1"}}));
    backend().on("GET", kRwCheckoutStatus, Reply::json(QJsonObject{{"status", "open"}}));
    RenewalSheet* sheet = openAtSummary("qr");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return !sheet->checkoutUrl().isEmpty(); }));
    ASSERT_TRUE(press(sheet, "Annulla pagamento"));
    EXPECT_EQ(sheet->step(), RenewStep::summary);
    timers->advance(4 * RenewalSheet::kCheckoutPollMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("GET", kRwCheckoutStatus), 0);
    EXPECT_EQ(count("POST", kRwCancel), 0);
}

} // namespace

// The same scripted backend with short request timeouts, so a reply delayed by 4000 ms counts as
// unanswered. The request did reach the backend, so the wizard cannot know whether it took effect.
class RenewalUnansweredTest : public RenewalSheetTest {
protected:
    RenewalUnansweredTest()
        : RenewalSheetTest(testutil::TestApp::fastTimeouts())
    {
    }
    // Releases replies that are still held back. This destructor runs before those of the base
    // classes, so the backend is still there to answer.
    ~RenewalUnansweredTest() override { backend().answerDelayedNow(); }
    // Collects the idempotency keys in the order the backend lists the requests. A request without
    // the header adds an empty entry, so the tests also check that the first key is not empty.
    QStringList keysSentTo(const QString& path)
    {
        QStringList keys;
        for (const RecordedRequest& r : backend().requestsTo("POST", path))
            keys << r.header("Idempotency-Key");
        return keys;
    }
};

// The first renewal may have been recorded although its answer never came. Sending the retry with
// the same key lets the backend recognise it as the same write and not as a second renewal.
TEST_F(RenewalUnansweredTest, AnUnansweredRenewalSaysSoAndItsRetrySendsTheSameKey)
{
    // Shared ownership, because the handler may outlive this test body. The post-increment gives
    // the first call 4000 ms and later calls no delay.
    auto calls = std::make_shared<int>(0);
    backend().on("POST", kRwRenew, [calls](const RecordedRequest&) {
        return Reply::json(QJsonObject{{"plan_name", "Biennale"}, {"subscription_id", "sub_1AbCdEfGhIj"}})
            .withDelay((*calls)++ == 0 ? 4000 : 0);
    });
    RenewalSheet* sheet = openAtSummary("cash");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::error; }));
    EXPECT_EQ(sheet->errorText(), writeonce::unknownOutcomeText());
    EXPECT_EQ(done, 0);
    // Two presses are needed: the retry leads back to the summary, and the user confirms anew. The
    // key has to survive that detour.
    ASSERT_TRUE(press(sheet, "Riprova"));
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::success; }));
    const QStringList keys = keysSentTo(kRwRenew);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_FALSE(keys.at(0).isEmpty());
    EXPECT_EQ(keys.at(1), keys.at(0));
    EXPECT_EQ(done, 1);
}

// The same rule for starting a card payment: a new key on the retry could leave two intents for
// one sale. The second answer comes at once and its id becomes the current payment.
TEST_F(RenewalUnansweredTest, AnUnansweredTerminalStartIsStartedAgainWithItsKey)
{
    auto calls = std::make_shared<int>(0);
    backend().on("POST", kRwTerminal, [calls](const RecordedRequest&) {
        return Reply::json(QJsonObject{{"payment_intent_id", kRwIntent}, {"is_test_mode", true}})
            .withDelay((*calls)++ == 0 ? 4000 : 0);
    });
    RenewalSheet* sheet = openAtSummary("card");
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::error; }));
    EXPECT_EQ(sheet->errorText(), writeonce::unknownOutcomeText());
    ASSERT_TRUE(press(sheet, "Riprova"));
    ASSERT_TRUE(press(sheet, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return sheet->terminalPaymentId() == kRwIntent; }));
    const QStringList keys = keysSentTo(kRwTerminal);
    // Exactly two starts were sent, the unanswered one and its repeat, and both must carry one key
    // that is not empty.
    ASSERT_EQ(keys.size(), 2);
    EXPECT_FALSE(keys.at(0).isEmpty());
    EXPECT_EQ(keys.at(1), keys.at(0));
}
