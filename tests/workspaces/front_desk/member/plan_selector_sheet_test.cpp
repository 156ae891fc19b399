#include "workspaces/front_desk/member/plan_selector_sheet.h"

#include "features/payments/renewals/terminal_poller.h"
#include "kit/glass_card.h"
#include "support/renewal_fixture.h"
#include "support/standin_backend.h"
#include "core/net/write_once.h"

#include <QJsonArray>
#include <QTest>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

const QString kPsPreview = QStringLiteral("/api/staff/change-subscription/preview");
const QString kPsChange = QStringLiteral("/api/staff/change-subscription");
const QString kPsSubscribe = QStringLiteral("/api/staff/subscribe-client");
const QString kPsStart = QStringLiteral("/api/terminal/process-custom-payment");
const QString kPsCancel = QStringLiteral("/api/terminal/cancel-payment");
const QString kPsSimulate = QStringLiteral("/api/terminal/simulate-payment");
const QString kPsStatusPrefix = QStringLiteral("/api/terminal/payment-status/");

QJsonArray psPlans()
{
    // The two plans differ in shape on purpose of coverage: one has a numeric id and price, the
    // other has both as strings. The request bodies expected below carry the ids as text, "11" and
    // "p-12".
    return QJsonArray{
        QJsonObject{{"id", 11}, {"name", "Gold"}, {"description", "Sala e corsi"}, {"price", 29.9},
                    {"billing_interval", "week"}},
        QJsonObject{{"id", "p-12"}, {"name", "Annuale"}, {"price", "299"}, {"billing_interval", "year"}},
    };
}

QJsonObject psPreview(double due, double credit = 0)
{
    // The default preview is consistent with the Gold plan: a price of 29.90 less a credit of
    // 10.00 leaves 19.90 due.
    return QJsonObject{{"old_plan_name", "Base"}, {"new_plan_name", "Gold"}, {"new_plan_price", 29.9},
                       {"credit", credit}, {"amount_due", due}};
}

} // namespace

class PlanSelectorSheetTest : public RenewalSheetsFixture {
protected:
    // The time limits are a parameter so that a derived fixture can pass shorter ones; they have
    // to reach the base class at construction.
    explicit PlanSelectorSheetTest(ApiTimeouts timeouts = testutil::TestApp::steadyTimeouts())
        : RenewalSheetsFixture(timeouts)
    {
        backend().on("POST", kPsPreview, Reply::json(psPreview(19.9, 10)));
        backend().on("POST", kPsChange, Reply::json(QJsonObject{{"amount_due", 19.9}}));
        backend().on("POST", kPsSubscribe, Reply::json(QJsonObject{}));
        backend().on("POST", kPsCancel, Reply::json(QJsonObject{}));
        backend().on("POST", kPsSimulate, Reply::json(QJsonObject{}));
        // By default the terminal start succeeds in test mode and the payment stays pending for
        // good, so a test that needs an outcome has to register its own status sequence.
        startWith("pi_A", true);
        statusSequence("pi_A", {"requires_payment_method"});
    }

    // Each start answers the next id of ids (the last one repeats).
    void startWith(const QString& id, bool testMode, int delayMs = 0)
    {
        // Every start request gets this same id until the route is registered again, and delayMs
        // holds each answer back, which lets a test act while the start is still in flight.
        backend().on("POST", kPsStart, [id, testMode, delayMs](const RecordedRequest&) {
            return Reply::json(QJsonObject{{"payment_intent_id", id}, {"is_test_mode", testMode}})
                .withDelay(delayMs);
        });
    }
    // The status reads of id answer the statuses in order, the last one repeating.
    void statusSequence(const QString& id, QStringList statuses)
    {
        // The list is shared through a pointer because the handler outlives this call and consumes
        // the list from one request to the next.
        auto left = std::make_shared<QStringList>(std::move(statuses));
        backend().on("GET", kPsStatusPrefix + id, [left](const RecordedRequest&) {
            // The last entry is never removed: {"processing", "succeeded"} answers processing,
            // then succeeded on every later read. The list must hold at least one status, since
            // first() needs an element.
            const QString s = left->size() > 1 ? left->takeFirst() : left->first();
            return Reply::json(QJsonObject{{"status", s}});
        });
    }

    PlanSelectorSheet* open(bool hasSubscription, QJsonArray plans = psPlans())
    {
        // The callback counts into the fixture, not the sheet, so a change reported after the
        // sheet has closed is still seen.
        fireAndForget(PlanSelectorSheet::open(c(), &window, std::move(plans), "m-7", hasSubscription,
                                              [this] { ++changed; }),
                      "[Test]");
        PlanSelectorSheet* sheet = nullptr;
        // The sheet comes up asynchronously. The result is null if it does not appear in time,
        // which callers check or rely on.
        waitUntil([&] { return (sheet = sheetContent<PlanSelectorSheet>()) != nullptr; });
        return sheet;
    }
    bool tapPlan(PlanSelectorSheet* sheet, int index)
    {
        QList<GlassCard*> cards;
        if (!waitUntil([&] {
                // The predicate runs again on each try, so the cards of the previous try are
                // dropped first.
                cards.clear();
                for (GlassCard* c : sheet->findChildren<GlassCard*>(QStringLiteral("planCard")))
                    if (c->isVisible() && !c->rect().isEmpty())
                        cards << c;
                return cards.size() > index;
            }))
            return false;
        QTest::mouseClick(cards.at(index), Qt::LeftButton);
        return true;
    }
    void chooseMethod(PlanSelectorSheet* sheet, const QString& key)
    {
        GlassCard* card = nullptr;
        // ASSERT_TRUE returns from this helper alone, not from the calling test; it also needs a
        // void function, which is why nothing is returned here.
        ASSERT_TRUE(waitUntil([&] {
            card = sheet->findChild<GlassCard*>(QStringLiteral("paymentOption_") + key);
            return card && card->isVisible() && !card->rect().isEmpty();
        }));
        QTest::mouseClick(card, Qt::LeftButton);
    }
    // At the confirmation of plan 0 with the preview answered.
    PlanSelectorSheet* atConfirmation(const QString& method)
    {
        PlanSelectorSheet* sheet = open(true);
        EXPECT_TRUE(tapPlan(sheet, 0));
        // The plan being set is not enough: the wait also asks for an idle sheet, so that the
        // confirmation is ready for a tap.
        EXPECT_TRUE(waitUntil([&] { return sheet->selectedPlan().has_value() && !sheet->isBusy(); }));
        // Cash is the method the sheet starts with, so "cash" needs no tap; a key other than "pos"
        // leaves that starting method in place.
        if (method == QLatin1String("pos"))
            chooseMethod(sheet, "pos");
        return sheet;
    }
    // At the waiting view of pi_A, followed.
    PlanSelectorSheet* waiting()
    {
        PlanSelectorSheet* sheet = atConfirmation("pos");
        EXPECT_TRUE(press(sheet, "Conferma e Registra Pagamento"));
        // The intent's id is known once the start has been answered. No status has been read at
        // this point, as the clock has not moved yet.
        EXPECT_TRUE(waitUntil([&] { return sheet->paymentIntentId() == QLatin1String("pi_A"); }));
        return sheet;
    }
    // One poll interval on the fake clock, then its read answered and handled.
    void pollOnce(PlanSelectorSheet* sheet)
    {
        // The count is taken before the clock moves, so that the wait below cannot be satisfied by
        // an earlier read.
        const int before = sheet->terminalPoller()->reads();
        timers->advance(PlanSelectorSheet::kStatusInterval.count());
        ASSERT_TRUE(waitUntil([&] {
            // Both conditions matter: the read must have been counted and must no longer be under
            // way. The sheet's poller is asked on every try, so this helper suits steps after
            // which the sheet is still there; tests whose read closes the sheet advance the clock
            // themselves.
            return sheet->terminalPoller()->reads() > before && !sheet->terminalPoller()->isReading();
        }));
    }
    // The window as a PNG in CORVANTA_SCREENSHOT_DIR, when set.
    void shot(const char* name)
    {
        const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        // After every fade under way.
        testutil::waitUntil([&] {
            for (QWidget* w : window.findChildren<QWidget*>())
                if (w->graphicsEffect())
                    return false;
            return true;
        });
        QCoreApplication::processEvents();
        window.grab().save(dir + QLatin1Char('/') + QLatin1String(name));
    }
    int statusReads()
    {
        int n = 0;
        // Counts what reached the backend, for every intent id, so it also includes the read made
        // on a cancel or a close outside the regular polling.
        for (const RecordedRequest& r : backend().requests())
            if (r.method == "GET" && r.path.startsWith(kPsStatusPrefix))
                ++n;
        return n;
    }
    QJsonObject lastBody(const QString& path)
    {
        const auto rs = backend().requestsTo("POST", path);
        // Without a request to the path the result is an empty object, so a comparison with an
        // expected body fails cleanly instead of reading from an empty list.
        return rs.isEmpty() ? QJsonObject() : rs.last().json().toObject();
    }
    QString snackText() { return overlay->currentSnackText(); }

    // Number of times the sheet has reported a change through the callback given in open. A
    // successful run raises it by one.
    int changed = 0;
};

TEST_F(PlanSelectorSheetTest, PlanCardsLabelThePriceAndAnEmptyListShowsTheHint)
{
    struct Case { QJsonObject plan; QString label; };
    // Weekly and monthly plans share the "/mese" label, while a yearly one gets "/anno". A numeric
    // price is shown with two decimals (29.9 becomes 29.90), a string price is shown as it came,
    // and a plan without either field falls back to €0/mese.
    const Case cases[] = {
        {QJsonObject{{"price", 29.9}, {"billing_interval", "week"}}, QString::fromUtf8("€29.90/mese")},
        {QJsonObject{{"price", 29.9}, {"billing_interval", "month"}}, QString::fromUtf8("€29.90/mese")},
        {QJsonObject{{"price", "299"}, {"billing_interval", "year"}}, QString::fromUtf8("€299/anno")},
        {QJsonObject{}, QString::fromUtf8("€0/mese")},
    };
    for (const Case& k : cases)
        EXPECT_EQ(PlanSelectorSheet::planPriceLabel(k.plan), k.label);

    PlanSelectorSheet* sheet = open(true);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(shows(sheet, QString::fromUtf8("€29.90/mese")));
    EXPECT_TRUE(shows(sheet, "Sala e corsi"));
    for (AppSheet* s : overlay->sheets())
        s->close();
    // The first sheet has to be gone before the second opens, or the lookup by type could return
    // the old one with its two plans.
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));

    sheet = open(true, QJsonArray{});
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(shows(sheet, "Nessun piano disponibile.\nI piani vengono creati dal proprietario."));
    EXPECT_TRUE(sheet->findChildren<GlassCard*>(QStringLiteral("planCard")).isEmpty());
}

TEST_F(PlanSelectorSheetTest, MemberWithoutSubscriptionGetsThePlanAtOnce)
{
    PlanSelectorSheet* sheet = open(false);
    // Without a subscription there is nothing to credit or replace, so one tap sends the subscribe
    // request; the checks below confirm that no preview was asked for.
    ASSERT_TRUE(tapPlan(sheet, 1));
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    EXPECT_EQ(lastBody(kPsSubscribe), (QJsonObject{{"client_id", "m-7"}, {"plan_id", "p-12"}}));
    EXPECT_EQ(count("POST", kPsPreview), 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(snackText(), QStringLiteral("Piano Annuale assegnato"));
}

TEST_F(PlanSelectorSheetTest, PreviewFailureKeepsTheListWithTheError)
{
    backend().on("POST", kPsPreview, Reply::json(QJsonObject{{"detail", "Piano non valido"}}, 400));
    PlanSelectorSheet* sheet = open(true);
    ASSERT_TRUE(tapPlan(sheet, 0));
    // The server's detail text is passed on after the "Errore: " prefix, and the sheet goes back
    // to having no plan selected, so another plan can be tapped.
    ASSERT_TRUE(waitUntil([&] { return snackText().startsWith("Errore: "); }));
    EXPECT_TRUE(snackText().contains("Piano non valido"));
    EXPECT_FALSE(sheet->selectedPlan().has_value());
    EXPECT_FALSE(sheet->isBusy());
    // The numeric id 11 of the plan is sent as the string "11".
    EXPECT_EQ(lastBody(kPsPreview), (QJsonObject{{"client_id", "m-7"}, {"plan_id", "11"}}));
}

TEST_F(PlanSelectorSheetTest, CashChangeShowsTheSummaryAndNamesTheMethod)
{
    PlanSelectorSheet* sheet = atConfirmation("cash");
    // The three amounts are the price, the credit shown as a deduction, and the difference: 29.90
    // - 10.00 = 19.90.
    EXPECT_TRUE(shows(sheet, QString::fromUtf8("€29.90")));
    EXPECT_TRUE(shows(sheet, QString::fromUtf8("-€10.00")));
    EXPECT_TRUE(shows(sheet, QString::fromUtf8("€19.90")));
    EXPECT_TRUE(shows(sheet, "Metodo di pagamento"));
    EXPECT_TRUE(shows(sheet, QString::fromUtf8("Il cliente riceverà una notifica e un'email di conferma")));
    ASSERT_TRUE(press(sheet, "Conferma e Registra Pagamento"));
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    // The whole body is compared, so this also proves that a cash change carries no
    // payment_intent_id.
    EXPECT_EQ(lastBody(kPsChange),
              (QJsonObject{{"client_id", "m-7"}, {"plan_id", "11"}, {"payment_method", "cash"}}));
    EXPECT_EQ(count("POST", kPsStart), 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(snackText(), QString::fromUtf8("Piano Gold assegnato — €19.90 (Contanti)"));
}

TEST_F(PlanSelectorSheetTest, NothingDueSendsTheHeldMethodWithoutTheTerminal)
{
    // The first preview still has 19.90 due, because the method can be chosen only where there is
    // something to pay. The preview with nothing due is registered afterwards and meets the second
    // plan.
    PlanSelectorSheet* sheet = atConfirmation("pos");
    EXPECT_EQ(sheet->paymentMethod(), QStringLiteral("pos"));
    backend().on("POST", kPsPreview, Reply::json(psPreview(0)));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("planBack")), Qt::LeftButton);
    ASSERT_TRUE(tapPlan(sheet, 1));
    ASSERT_TRUE(waitUntil([&] { return sheet->selectedPlan().has_value() && !sheet->isBusy(); }));
    // With nothing due and no credit, the method choice, the credit row and the notification hint
    // all disappear, and the confirm button has another label.
    EXPECT_FALSE(shows(sheet, "Metodo di pagamento"));
    EXPECT_FALSE(shows(sheet, "Credito residuo"));
    EXPECT_FALSE(shows(sheet, QString::fromUtf8("Il cliente riceverà una notifica e un'email di conferma")));
    ASSERT_TRUE(press(sheet, "Conferma Cambio Piano"));
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    // The method picked for the first plan is kept and sent although no card is charged; the body
    // has no intent and no start request went out.
    EXPECT_EQ(lastBody(kPsChange),
              (QJsonObject{{"client_id", "m-7"}, {"plan_id", "p-12"}, {"payment_method", "pos"}}));
    EXPECT_EQ(count("POST", kPsStart), 0);
    EXPECT_EQ(snackText(), QStringLiteral("Piano Annuale assegnato"));
}

TEST_F(PlanSelectorSheetTest, CardPaymentIsFollowedUntilSuccessThenTheChangeCarriesIt)
{
    // Three reads in all: pending, processing, then paid. This must be in place before the first
    // poll, since it replaces the fixture's endless pending status.
    statusSequence("pi_A", {"requires_payment_method", "processing", "succeeded"});
    PlanSelectorSheet* sheet = waiting();
    const QJsonObject start = lastBody(kPsStart);
    EXPECT_EQ(start.value("amount").toDouble(), 19.9);
    EXPECT_EQ(start.value("currency").toString(), QStringLiteral("eur"));
    EXPECT_EQ(start.value("description").toString(), QString::fromUtf8("Cambio piano: Base → Gold"));
    // The metadata ties the payment to the member and the plan on the terminal's side.
    EXPECT_EQ(start.value("metadata").toObject(),
              (QJsonObject{{"client_id", "m-7"}, {"plan_id", "11"}, {"type", "subscription_change"}}));
    EXPECT_TRUE(shows(sheet, "In attesa del pagamento..."));
    EXPECT_TRUE(shows(sheet, QString::fromUtf8("Avvicina la carta al POS — €19.90")));
    EXPECT_EQ(statusReads(), 0);   // the wait comes before the first read
    shot("terminal_waiting.png");

    ASSERT_TRUE(press(sheet, "Simula Carta (Test)"));
    // The simulate request has no effect on the statuses here; those follow the sequence
    // registered above, whatever is pressed.
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPsSimulate) == 1; }));
    pollOnce(sheet);
    pollOnce(sheet);
    EXPECT_EQ(sheet->posStatus(), QStringLiteral("processing"));
    // Two reads without a final status must not record anything: the change is sent after the
    // payment has succeeded, not before.
    EXPECT_EQ(count("POST", kPsChange), 0);
    // The third read succeeds and ends with the sheet closed, so the clock is advanced directly
    // instead of through pollOnce, which keeps asking the sheet.
    timers->advance(PlanSelectorSheet::kStatusInterval.count());
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    EXPECT_EQ(statusReads(), 3);
    EXPECT_EQ(lastBody(kPsChange), (QJsonObject{{"client_id", "m-7"}, {"plan_id", "11"},
                                                {"payment_method", "pos"}, {"payment_intent_id", "pi_A"}}));
    EXPECT_EQ(snackText(), QString::fromUtf8("Piano Gold assegnato — €19.90 (POS)"));
    // Closing after a completed payment must not trigger the cancel that closing during the wait
    // does.
    EXPECT_EQ(count("POST", kPsCancel), 0);
}

TEST_F(PlanSelectorSheetTest, NoSimulateButtonOutsideTestMode)
{
    startWith("pi_A", false);
    PlanSelectorSheet* sheet = waiting();
    // The flag comes from the start's answer, not from a setting of the sheet, so registering the
    // start again is enough to switch it off.
    EXPECT_FALSE(sheet->isTestMode());
    EXPECT_EQ(button(sheet, "Simula Carta (Test)"), nullptr);
    EXPECT_NE(button(sheet, "Annulla"), nullptr);
}

TEST_F(PlanSelectorSheetTest, CancelWhileWaitingCancelsTheIntentAndStopsPolling)
{
    PlanSelectorSheet* sheet = waiting();
    pollOnce(sheet);
    ASSERT_TRUE(press(sheet, "Annulla"));
    // The final state is read first; still pending, the payment is cancelled.
    ASSERT_TRUE(waitUntil([&] { return sheet->posStatus().isEmpty(); }));
    // Cancelling leads back to the confirmation with the plan and the method still chosen, so the
    // payment can be started again without going through the list.
    EXPECT_TRUE(sheet->selectedPlan().has_value());
    EXPECT_EQ(sheet->paymentMethod(), QStringLiteral("pos"));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPsCancel) == 1; }));
    EXPECT_EQ(lastBody(kPsCancel), (QJsonObject{{"payment_intent_id", "pi_A"}}));
    // Counted after the cancel went out, so the read made just before it is already included and
    // any increase means that polling went on.
    const int reads = statusReads();
    timers->advance(5 * PlanSelectorSheet::kStatusInterval.count());
    QCoreApplication::processEvents();
    EXPECT_EQ(statusReads(), reads);
    EXPECT_TRUE(shows(sheet, "Conferma Cambio Piano"));
}

TEST_F(PlanSelectorSheetTest, CardPaidAtTheCancelIsRecordedAndShownPaid)
{
    PlanSelectorSheet* sheet = waiting();
    pollOnce(sheet);
    // Replaces the pending status after the first poll, so the next read, the one made by the
    // cancel, is the first to see the payment as paid.
    statusSequence("pi_A", {"succeeded"});
    ASSERT_TRUE(press(sheet, "Annulla"));
    // The cancel turns into a completion: the change is sent with the intent and the sheet closes,
    // as if a regular poll had found the payment.
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    EXPECT_EQ(lastBody(kPsChange), (QJsonObject{{"client_id", "m-7"}, {"plan_id", "11"},
                                                {"payment_method", "pos"}, {"payment_intent_id", "pi_A"}}));
    EXPECT_EQ(count("POST", kPsCancel), 0);
    EXPECT_EQ(count("POST", kPsStart), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(snackText(), QString::fromUtf8("Piano Gold assegnato — €19.90 (POS)"));
}

TEST_F(PlanSelectorSheetTest, FinalStatusesOtherThanSuccessEndInTheErrorView)
{
    struct Case { QString status; QString error; };
    const Case cases[] = {{"canceled", "Pagamento annullato"}, {"failed", "Pagamento rifiutato"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status.toStdString());
        // The sequence is registered anew for each case, because the list of the previous case has
        // been used up down to its last status.
        statusSequence("pi_A", {"processing", k.status});
        PlanSelectorSheet* sheet = waiting();
        // The first poll reads processing, the second the final status, which moves the sheet to
        // the error view.
        pollOnce(sheet);
        pollOnce(sheet);
        EXPECT_EQ(sheet->posStatus(), QStringLiteral("error"));
        EXPECT_TRUE(shows(sheet, "Pagamento non riuscito"));
        EXPECT_TRUE(shows(sheet, k.error));
        if (k.status == QLatin1String("failed"))
            shot("terminal_failed.png");
        const int reads = statusReads();
        // A final status ends the polling: after three more intervals the number of reads has not
        // changed.
        timers->advance(3 * PlanSelectorSheet::kStatusInterval.count());
        QCoreApplication::processEvents();
        EXPECT_EQ(statusReads(), reads);
        // The count runs over both cases, so it stays at zero as long as neither of them records a
        // change.
        EXPECT_EQ(count("POST", kPsChange), 0);
        for (AppSheet* s : overlay->sheets())
            s->close();
        ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    }
}

TEST_F(PlanSelectorSheetTest, RetryAfterAFailedReadCancelsTheOldIntentThenStartsANewOne)
{
    // The read itself fails here, which is not the same as a final status: the payment may still
    // be open on the terminal, so a retry has to cancel it first.
    backend().on("GET", kPsStatusPrefix + "pi_A",
                 Reply::json(QJsonObject{{"detail", "Lettore offline"}}, 500));
    PlanSelectorSheet* sheet = waiting();
    pollOnce(sheet);
    ASSERT_EQ(sheet->posStatus(), QStringLiteral("error"));
    EXPECT_TRUE(sheet->posError().contains("Lettore offline"));
    // The answers for the second intent have to be ready before the retry is pressed, as the new
    // start follows from it.
    startWith("pi_B", true);
    statusSequence("pi_B", {"processing"});
    ASSERT_TRUE(press(sheet, "Riprova"));
    ASSERT_TRUE(waitUntil([&] { return sheet->paymentIntentId() == QLatin1String("pi_B"); }));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPsCancel) == 1; }));
    // The status route of pi_A still answers 500, so the cancel does not depend on a successful
    // read.
    EXPECT_EQ(lastBody(kPsCancel), (QJsonObject{{"payment_intent_id", "pi_A"}}));
    EXPECT_EQ(count("POST", kPsStart), 2);
    // The clock has not moved since the retry, so this is the sheet's own waiting state and not a
    // status read from pi_B.
    EXPECT_EQ(sheet->posStatus(), QStringLiteral("processing"));
}

TEST_F(PlanSelectorSheetTest, ClosingMidWaitCancelsAndStopsPolling)
{
    PlanSelectorSheet* sheet = waiting();
    pollOnce(sheet);
    const int before = statusReads();
    // From here on sheet may no longer exist, so the rest of the test looks at the backend, the
    // overlay and the timers alone.
    for (AppSheet* s : overlay->sheets())
        s->close();
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPsCancel) == 1; }));
    EXPECT_EQ(lastBody(kPsCancel), (QJsonObject{{"payment_intent_id", "pi_A"}}));
    // The status is read once before the cancel, then never again.
    const int reads = statusReads();
    // One extra read finds out whether the card was paid in the meantime; as the status is still
    // pending, the cancel follows and no change is recorded.
    EXPECT_EQ(reads, before + 1);
    EXPECT_EQ(count("POST", kPsChange), 0);
    timers->advance(5 * PlanSelectorSheet::kStatusInterval.count());
    QCoreApplication::processEvents();
    EXPECT_EQ(statusReads(), reads);
    // No timer may stay armed after the close, or it would fire for a sheet that is gone.
    EXPECT_EQ(timers->armedCount(), 0);
}

// A card paid as the sheet is closed is recorded without it, never left charged and unrecorded.
TEST_F(PlanSelectorSheetTest, CardPaidAsTheSheetClosesIsRecordedWithoutIt)
{
    PlanSelectorSheet* sheet = waiting();
    pollOnce(sheet);
    // Registered before the close, so the single read made on closing finds the payment completed
    // and the change is sent in place of the cancel.
    statusSequence("pi_A", {"succeeded"});
    for (AppSheet* s : overlay->sheets())
        s->close();
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPsChange) == 1; }));
    EXPECT_EQ(lastBody(kPsChange), (QJsonObject{{"client_id", "m-7"}, {"plan_id", "11"},
                                                {"payment_method", "pos"}, {"payment_intent_id", "pi_A"}}));
    // The change recorded on closing carries an idempotency key like any other write.
    EXPECT_FALSE(backend().requestsTo("POST", kPsChange).last().header("Idempotency-Key").isEmpty());
    // The callback still arrives although its sheet was closed, which is how the caller learns
    // about the new plan.
    ASSERT_TRUE(waitUntil([&] { return changed == 1; }));
    EXPECT_EQ(count("POST", kPsCancel), 0);
    EXPECT_TRUE(waitUntil([&] { return snackText() == QString::fromUtf8("Piano Gold assegnato — €19.90 (POS)"); }))
        << snackText().toStdString();
}

TEST_F(PlanSelectorSheetTest, LateStartAnswerAfterCancelIsCancelledAndASecondStartWaitsForIt)
{
    // The delay is real time, long enough to press cancel while the start has not been answered
    // and its intent is still unknown.
    startWith("pi_A", true, 300);
    PlanSelectorSheet* sheet = atConfirmation("pos");
    ASSERT_TRUE(press(sheet, "Conferma e Registra Pagamento"));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPsStart) == 1; }));
    ASSERT_TRUE(press(sheet, "Annulla"));
    // The view goes back at once, without waiting for the answer; the start itself cannot be
    // called back, hence the flag checked next.
    EXPECT_TRUE(sheet->posStatus().isEmpty());
    // One start in flight at most: the confirm button waits for the late answer.
    EXPECT_TRUE(sheet->isStartInFlight());
    QAbstractButton* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = button(sheet, "Conferma e Registra Pagamento")) != nullptr; }));
    EXPECT_FALSE(confirm->isEnabled());
    // The intent's id becomes known with the late answer, so this cancel can go out no earlier
    // than that.
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPsCancel) == 1; }));
    EXPECT_EQ(lastBody(kPsCancel), (QJsonObject{{"payment_intent_id", "pi_A"}}));
    // The late id is cancelled without being taken over: the sheet neither shows the waiting view
    // again nor polls for it, as the zero reads below confirm.
    EXPECT_TRUE(sheet->paymentIntentId().isEmpty());
    EXPECT_TRUE(sheet->posStatus().isEmpty());
    timers->advance(5 * PlanSelectorSheet::kStatusInterval.count());
    QCoreApplication::processEvents();
    EXPECT_EQ(statusReads(), 0);
    // The late answer is in, so the button works again and a second start goes out.
    ASSERT_TRUE(press(sheet, "Conferma e Registra Pagamento"));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPsStart) == 2; }));
}

TEST_F(PlanSelectorSheetTest, StartWithoutAnIntentEndsInTheErrorView)
{
    // The answer is a success without a payment_intent_id. There is nothing to follow, so the
    // sheet must neither wait nor arm a poll.
    backend().on("POST", kPsStart, Reply::json(QJsonObject{{"is_test_mode", true}}));
    PlanSelectorSheet* sheet = atConfirmation("pos");
    ASSERT_TRUE(press(sheet, "Conferma e Registra Pagamento"));
    ASSERT_TRUE(waitUntil([&] { return sheet->posStatus() == QLatin1String("error"); }));
    EXPECT_EQ(sheet->posError(),
              QStringLiteral("Il terminale non ha avviato il pagamento. Riprova."));
    EXPECT_FALSE(sheet->isBusy());
    EXPECT_EQ(timers->armedCount(), 0);
}

TEST_F(PlanSelectorSheetTest, NoFinalStatusWithinTheBoundCancelsTheIntent)
{
    PlanSelectorSheet* sheet = waiting();
    using namespace std::chrono;
    const qint64 bound = duration_cast<milliseconds>(PlanSelectorSheet::kMaxTerminalWait).count();
    // Advance in poll steps so every read is answered before the next one is due.
    for (qint64 t = 0; t + PlanSelectorSheet::kStatusInterval.count() < bound;
         t += PlanSelectorSheet::kStatusInterval.count())
        pollOnce(sheet);
    // The backend answers requires_payment_method all along; the sheet keeps reporting a pending
    // payment as processing.
    EXPECT_EQ(sheet->posStatus(), QStringLiteral("processing"));
    EXPECT_EQ(count("POST", kPsCancel), 0);
    // This step reaches the bound. It ends the wait, so it is taken directly rather than as one
    // more poll.
    timers->advance(PlanSelectorSheet::kStatusInterval.count());
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPsCancel) == 1; }));
    EXPECT_EQ(lastBody(kPsCancel), (QJsonObject{{"payment_intent_id", "pi_A"}}));
    EXPECT_EQ(sheet->posStatus(), QStringLiteral("error"));
    EXPECT_TRUE(shows(sheet, "Tempo scaduto: pagamento annullato"));
}

TEST_F(PlanSelectorSheetTest, ChangeFailingAfterThePaymentIsRetriedAloneWithOneCharge)
{
    statusSequence("pi_A", {"succeeded"});
    // Failures still to come. The first change sees 1 > 0 and fails, the second sees 0 and
    // succeeds.
    auto fails = std::make_shared<int>(1);
    backend().on("POST", kPsChange, [fails](const RecordedRequest&) {
        if ((*fails)-- > 0)
            return Reply::json(QJsonObject{{"detail", "Database non raggiungibile"}}, 500);
        return Reply::json(QJsonObject{{"amount_due", 19.9}});
    });
    PlanSelectorSheet* sheet = waiting();
    // The one status read reports the payment as paid, and the first change request follows from
    // it without a press.
    timers->advance(PlanSelectorSheet::kStatusInterval.count());
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPsChange) == 1 && !sheet->isBusy(); }));
    // The payment's state stays success although the change failed; the failure shows up in the
    // snack and in the callback not having run.
    EXPECT_EQ(sheet->posStatus(), QStringLiteral("success"));
    EXPECT_TRUE(shows(sheet, "Pagamento completato!"));
    EXPECT_TRUE(snackText().contains("Database non raggiungibile"));
    EXPECT_EQ(changed, 0);
    shot("terminal_paid_change_failed.png");
    timers->advance(3 * PlanSelectorSheet::kStatusInterval.count());
    QCoreApplication::processEvents();
    // A paid intent is not polled again, even while its change is still unrecorded.
    EXPECT_EQ(statusReads(), 1);
    // This retry repeats the change alone, with the same intent. The single start counted below
    // proves that the card was not charged twice.
    ASSERT_TRUE(press(sheet, "Riprova aggiornamento"));
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    EXPECT_EQ(count("POST", kPsChange), 2);
    EXPECT_EQ(lastBody(kPsChange).value("payment_intent_id").toString(), QStringLiteral("pi_A"));
    EXPECT_EQ(count("POST", kPsStart), 1);
    EXPECT_EQ(count("POST", kPsCancel), 0);   // a paid payment is never cancelled on close
    EXPECT_EQ(changed, 1);
}

// Writes whose answer comes after the client's time limit.
class PlanSelectorUnansweredTest : public PlanSelectorSheetTest {
protected:
    PlanSelectorUnansweredTest()
        : PlanSelectorSheetTest(testutil::TestApp::fastTimeouts())
    {
    }
    // A held-back answer may still be pending when a test ends. This body runs before the base
    // class is destroyed, while the backend can still be reached.
    ~PlanSelectorUnansweredTest() override { backend().answerDelayedNow(); }

    // path's first answer comes too late; the later ones at once.
    void firstAnswerLate(const QString& path, const QJsonObject& answer)
    {
        auto calls = std::make_shared<int>(0);
        backend().on("POST", path, [calls, answer](const RecordedRequest&) {
            // The counter is compared before it is raised: the first call sees 0 and waits 4000
            // ms, the second sees 1 and is answered at once.
            return Reply::json(answer).withDelay((*calls)++ == 0 ? 4000 : 0);
        });
    }
    // Sets what the check after an unanswered write will find: Null for a member without a plan,
    // or an object naming the current one.
    void memberHas(const QJsonValue& subscription)
    {
        backend().on("GET", QStringLiteral("/api/staff/member/m-7"),
                     Reply::json(QJsonObject{{"name", "Marta"}, {"subscription", subscription}}));
    }
    // The keys come in the order of sending, so entries 0 and 1 are the first try and its repeat.
    QStringList keysSentTo(const QString& path)
    {
        QStringList keys;
        for (const RecordedRequest& r : backend().requestsTo("POST", path))
            keys << r.header("Idempotency-Key");
        return keys;
    }
    bool showsUnknownOutcome(PlanSelectorSheet* sheet)
    {
        return shows(sheet, writeonce::unknownOutcomeText());
    }
};

TEST_F(PlanSelectorUnansweredTest, SubscriptionWithoutAnswerChecksTheMemberBeforeTheSameKeyIsSentAgain)
{
    firstAnswerLate(kPsSubscribe, QJsonObject{});
    // The member has no plan, so the check concludes that the unanswered request was not applied
    // and a repeat is allowed.
    memberHas(QJsonValue::Null);
    PlanSelectorSheet* sheet = open(false);
    ASSERT_TRUE(tapPlan(sheet, 1));
    ASSERT_TRUE(waitUntil([&] { return sheet->isOutcomeUnknown(); }));
    EXPECT_TRUE(showsUnknownOutcome(sheet));
    EXPECT_EQ(snackText(), writeonce::unknownOutcomeText());
    // An unknown outcome is neither a success nor a failure, so the caller is not told of a change
    // yet.
    EXPECT_EQ(changed, 0);
    shot("plan_unknown_outcome.png");

    // The same tap reads the member instead of buying again.
    ASSERT_TRUE(tapPlan(sheet, 1));
    // Both flags are needed: the outcome stays unknown while the member is being read, and it is
    // settled once that check has ended.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isOutcomeUnknown() && !sheet->isChecking(); }));
    EXPECT_EQ(count("GET", QStringLiteral("/api/staff/member/m-7")), 1);
    EXPECT_EQ(count("POST", kPsSubscribe), 1);
    EXPECT_EQ(snackText(), QStringLiteral("Il piano Annuale non risulta assegnato: puoi riprovare."));

    ASSERT_TRUE(tapPlan(sheet, 1));
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    const QStringList keys = keysSentTo(kPsSubscribe);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_FALSE(keys.at(0).isEmpty());
    // The repeat carries the key of the first request, so a server that did apply the first one
    // can recognise it as the same purchase.
    EXPECT_EQ(keys.at(1), keys.at(0));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(snackText(), QStringLiteral("Piano Annuale assegnato"));
}

TEST_F(PlanSelectorUnansweredTest, CheckFindingThePlanAppliedEndsWithoutASecondRequest)
{
    firstAnswerLate(kPsSubscribe, QJsonObject{});
    // The record names the plan that was tapped, which the check takes as proof that the
    // unanswered request went through.
    memberHas(QJsonObject{{"plan", "Annuale"}, {"status", "active"}});
    PlanSelectorSheet* sheet = open(false);
    ASSERT_TRUE(tapPlan(sheet, 1));
    ASSERT_TRUE(waitUntil([&] { return sheet->isOutcomeUnknown(); }));
    ASSERT_TRUE(press(sheet, "Verifica cliente"));
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    EXPECT_EQ(count("POST", kPsSubscribe), 1);
    // The check completes the purchase like a normal answer would: the callback runs once, the
    // usual snack appears and the sheet closes.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(snackText(), QStringLiteral("Piano Annuale assegnato"));
}

TEST_F(PlanSelectorUnansweredTest, ChangeWithoutAnswerIsRetriedWithItsKeyAndANewIntentGetsANewOne)
{
    firstAnswerLate(kPsChange, QJsonObject{{"amount_due", 19.9}});
    // The member is still on the old plan, so the check finds the change not applied.
    memberHas(QJsonObject{{"plan", "Base"}, {"status", "active"}});
    PlanSelectorSheet* sheet = atConfirmation("cash");
    ASSERT_TRUE(press(sheet, "Conferma e Registra Pagamento"));
    ASSERT_TRUE(waitUntil([&] { return sheet->isOutcomeUnknown(); }));
    EXPECT_TRUE(showsUnknownOutcome(sheet));
    // While the outcome is unknown the confirm button is gone, so the change cannot be sent again
    // before the member has been checked.
    EXPECT_EQ(button(sheet, "Conferma e Registra Pagamento"), nullptr);
    ASSERT_TRUE(press(sheet, "Verifica cliente"));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isOutcomeUnknown() && !sheet->isChecking(); }));
    // The check itself writes nothing; the second change goes out with the next press.
    EXPECT_EQ(count("POST", kPsChange), 1);
    ASSERT_TRUE(press(sheet, "Conferma e Registra Pagamento"));
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    QStringList keys = keysSentTo(kPsChange);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_FALSE(keys.at(0).isEmpty());
    EXPECT_EQ(keys.at(1), keys.at(0));

    // Done: the next change is a new intent with a key of its own.
    sheet = atConfirmation("cash");
    ASSERT_TRUE(press(sheet, "Conferma e Registra Pagamento"));
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    keys = keysSentTo(kPsChange);
    ASSERT_EQ(keys.size(), 3);
    EXPECT_FALSE(keys.at(2).isEmpty());
    // Same member, plan and method as before, yet a new key: a completed change must give its key
    // up, or the server could take the next one for a repeat.
    EXPECT_NE(keys.at(2), keys.at(0));
}

TEST_F(PlanSelectorUnansweredTest, TerminalStartWithoutAnswerIsRetriedWithTheSameKey)
{
    auto calls = std::make_shared<int>(0);
    backend().on("POST", kPsStart, [calls](const RecordedRequest&) {
        // The first start is answered after the client has given up, the second at once with the
        // same intent.
        return Reply::json(QJsonObject{{"payment_intent_id", "pi_A"}, {"is_test_mode", true}})
            .withDelay((*calls)++ == 0 ? 4000 : 0);
    });
    PlanSelectorSheet* sheet = atConfirmation("pos");
    ASSERT_TRUE(press(sheet, "Conferma e Registra Pagamento"));
    // An unanswered start ends in the payment's error view, with a retry, and not in the member
    // check used for the other writes.
    ASSERT_TRUE(waitUntil([&] { return sheet->posStatus() == QLatin1String("error"); }));
    EXPECT_TRUE(sheet->posError().startsWith(QStringLiteral("Nessuna risposta dal server")));
    ASSERT_TRUE(press(sheet, "Riprova"));
    ASSERT_TRUE(waitUntil([&] { return sheet->paymentIntentId() == QLatin1String("pi_A"); }));
    const QStringList keys = keysSentTo(kPsStart);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_FALSE(keys.at(0).isEmpty());
    // The shared key marks the second start as a repeat of the first, so that two requests need
    // not mean two payments.
    EXPECT_EQ(keys.at(1), keys.at(0));
}

TEST_F(PlanSelectorUnansweredTest, ASheetOpenedAgainChecksTheMemberThenSendsTheUnansweredKey)
{
    firstAnswerLate(kPsSubscribe, QJsonObject{});
    memberHas(QJsonValue::Null);
    PlanSelectorSheet* sheet = open(false);
    ASSERT_TRUE(tapPlan(sheet, 1));
    ASSERT_TRUE(waitUntil([&] { return sheet->isOutcomeUnknown(); }));
    // Closes the sheet with the outcome still unknown; the key has to survive outside it for the
    // rest of the test to hold.
    for (AppSheet* s : overlay->sheets())
        s->close();
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));

    sheet = open(false);
    // The new sheet does not open in the unknown state. The unanswered request comes back into
    // play when the same plan is tapped.
    EXPECT_FALSE(sheet->isOutcomeUnknown());
    ASSERT_TRUE(tapPlan(sheet, 1));
    // The first tap reads the member and sends nothing; the subscribe count below is still the one
    // from the closed sheet.
    ASSERT_TRUE(waitUntil([&] { return count("GET", QStringLiteral("/api/staff/member/m-7")) == 1 && !sheet->isChecking(); }));
    EXPECT_EQ(count("POST", kPsSubscribe), 1);
    ASSERT_TRUE(tapPlan(sheet, 1));
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    const QStringList keys = keysSentTo(kPsSubscribe);
    ASSERT_EQ(keys.size(), 2);
    // The second tap sends the key created by the first sheet, so reopening does not turn the
    // repeat into a new purchase.
    EXPECT_EQ(keys.at(1), keys.at(0));
}
