/*
 * Takes the booking wizard from the choice of a professional to the sent request, by cash, by card
 * or with no payment method. Tests set replies on the fixture's backend, open the wizard, click
 * through it, then compare the posted body, the snack and the links passed to the opener. Bodies
 * are compared as text, so key order and explicit nulls count. A booking that goes through closes
 * the wizard, while a refused one leaves it open with its choices.
 */
#include "booking_wizard_fixture.h"

#include "features/profiles/consent_dialog.h"
#include "kit/primary_button.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>

using standin::Reply;
using testutil::waitUntil;

TEST_F(BookingWizardTest, ManualModeOffersOnlyCashAndTheConsentSheetGuardsTheBooking)
{
    // The server's MANUAL in capitals has to come out as "manual" from paymentMode().
    backend().on("GET", "/api/client/gym-info", Reply::json(QJsonObject{{"payment_mode", "MANUAL"}}));
    // No consent on record, so submitting brings up the consent sheet before anything is booked.
    backend().on("GET", "/api/client/consent/check/:id", Reply::json(QJsonObject{{"has_consent", false}}));
    ASSERT_TRUE(open());
    EXPECT_EQ(wizard->paymentMode(), "manual");
    QTest::mouseClick(wizard->typeCard("training"), Qt::LeftButton);
    ASSERT_TRUE(listed());
    // Nothing chosen yet, then no day.
    QTest::mouseClick(wizard->submitButton(), Qt::LeftButton);
    EXPECT_EQ(snack(), "Seleziona un trainer");
    choose("Marco Bianchi");
    ASSERT_TRUE(waitUntil([&] { return !wizard->rateLoading(); }));
    QTest::mouseClick(wizard->submitButton(), Qt::LeftButton);
    EXPECT_EQ(snack(), "Seleziona data e orario");

    // Three days on from the fixture's today is the 2026-01-08 in the booking body below.
    pickThroughCalendar(today().addDays(3));
    ASSERT_TRUE(waitUntil([&] { return !chips().isEmpty(); }));
    tapChip("11:30");
    EXPECT_TRUE(wizard->paymentSection()->isVisible());
    EXPECT_TRUE(wizard->cashButton()->isVisible());
    EXPECT_TRUE(wizard->cashButton()->text().endsWith("Paga in palestra"));
    EXPECT_FALSE(wizard->cardButton()->isVisible());
    // Cash is already chosen without a tap, since it is the one method on offer.
    EXPECT_EQ(wizard->paymentMethod(), "cash");
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingPayNote")->text(), "Paga direttamente in palestra prima della sessione");
    QTest::keyClicks(wizard->notes(), "Spalle");

    // Closing the consent sheet books nothing and gives the button back.
    QTest::mouseClick(wizard->submitButton(), Qt::LeftButton);
    ConsentSheet* sheet = consentShown();
    ASSERT_TRUE(sheet);
    // The wizard counts as submitting for as long as the consent sheet is open, so closing the
    // sheet has to reset both this flag and the button.
    EXPECT_TRUE(wizard->submitting());
    EXPECT_TRUE(wizard->submitButton()->isLoading());
    EXPECT_EQ(sheet->headerLine(), "Marco Bianchi (Trainer) avrà accesso solo agli ambiti che attivi qui sotto.");
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !wizard->submitting(); }));
    EXPECT_FALSE(wizard->submitButton()->isLoading());
    EXPECT_TRUE(backend().requestsTo("POST", "/api/client/consent").isEmpty());
    EXPECT_TRUE(backend().requestsTo("POST", "/api/client/appointments").isEmpty());

    // All but one scope, then the grant and the booking in cash.
    QTest::mouseClick(wizard->submitButton(), Qt::LeftButton);
    sheet = consentShown();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->selectAllButton(), Qt::LeftButton);
    // Switching one scope off after selecting all leaves six. The button label and the scopes
    // array in the body must agree on that number.
    sheet->switchFor("diet")->click();
    EXPECT_EQ(sheet->confirmButton()->label(), "Confermo (6)");
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_EQ(lastBody("/api/client/consent"),
              R"({"professional_id":"t1","scopes":["weight","body_composition","health_data","medical_cert","physique_photos","training_data"],"consent_text_version":"v2"})");
    // The notes were typed before the first, cancelled attempt, so finding them here shows that
    // cancelling kept the form.
    EXPECT_EQ(lastBody("/api/client/appointments"),
              R"({"trainer_id":"t1","date":"2026-01-08","start_time":"11:30","duration":60,"notes":"Spalle","payment_method":"cash"})");
    EXPECT_EQ(snack(), "Prenotazione inviata. In attesa di conferma da Marco Bianchi.");
}

TEST_F(BookingWizardTest, AnOfferWithANutritionistPaidByCardSendsNoOfferIdAndOpensTheHttpsPage)
{
    // The offer lists a nutritionist and no trainer, which is why this test never taps a type
    // card.
    backend().on("GET", "/api/client/offer/of-2",
                 Reply::json(QJsonObject{{"title", "Check-up"}, {"discount_type", "percent"}, {"discount_value", 20},
                                         {"trainers", QJsonArray{QJsonObject{{"trainer_id", "n1"}, {"role", "nutritionist"}}}}}));
    ASSERT_TRUE(open("of-2"));
    ASSERT_TRUE(listed());
    // Only nutritionists in the offer: the nutrition face, its lone professional chosen.
    EXPECT_EQ(wizard->titleLabel()->text(), "Consulenza Nutrizionale");
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingOfferChip")->text(), "-20%");
    // The rate arrives after the list, and the prices below depend on it.
    ASSERT_TRUE(waitUntil([&] { return wizard->sessionRate() == 50.0 && !wizard->rateLoading(); }));
    EXPECT_EQ(wizard->selectedName(), "Sara Romano");
    // Choosing the lone professional automatically must ask for the rate once, not again on a
    // later refresh.
    EXPECT_EQ(backend().requestsTo("GET", "/api/client/nutritionists/n1/session-rate").size(), 1);
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingPriceFull")->text(), "€50.00");
    // 20 percent off 50.00 leaves 40.00, with the full price still shown beside it.
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingPrice")->text(), "€40.00");
    pickThroughCalendar(today().addDays(14));
    ASSERT_TRUE(waitUntil([&] { return !chips().isEmpty(); }));
    // Fourteen days on gives 2026-01-19, and the slots must be asked from the nutritionists route,
    // not the trainers one.
    EXPECT_EQ(backend().requestsTo("GET", "/api/client/nutritionists/n1/available-slots").last().queryItem("date"),
              "2026-01-19");
    tapChip("09:00");
    QTest::mouseClick(wizard->cardButton(), Qt::LeftButton);
    EXPECT_TRUE(wizard->findChild<QLabel*>("bookingPayNote")->text().startsWith("Pagamento sicuro con Lumora"));
    QTest::mouseClick(wizard->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    // The nutrition checkout body carries neither offer_id nor payment_method, although the wizard
    // was opened from an offer. Notes left untouched go out as null.
    EXPECT_EQ(lastBody("/api/client/nutrition-checkout-session"),
              R"({"nutritionist_id":"n1","date":"2026-01-19","start_time":"09:00","duration":60,"notes":null})");
    // Fatal on purpose: first() on an empty list is not allowed.
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.first(), QUrl("https://pay.corvanta.invalid/s/1"));
    EXPECT_EQ(snack(), "Completa il pagamento nel browser. La carta verrà addebitata solo dopo l'accettazione del "
                       "trainer.");
}

TEST_F(BookingWizardTest, ACheckoutLinkThatIsNotHttpsOrMissingOpensNothingAndKeepsTheWizard)
{
    // A plain http link, an empty link and a missing key must all end in the same message with
    // nothing opened.
    for (const QJsonObject& answer : {QJsonObject{{"checkout_url", "http://pay.corvanta.invalid/s/1"}},
                                      QJsonObject{{"checkout_url", ""}}, QJsonObject{}}) {
        SCOPED_TRACE(answer.value("checkout_url").toString().toStdString());
        backend().on("POST", "/api/client/appointment-checkout-session", Reply::json(answer));
        ASSERT_TRUE(open("of-3"));
        ASSERT_TRUE(listed());
        fillForm("Marco Bianchi");
        QTest::mouseClick(wizard->cardButton(), Qt::LeftButton);
        // Requests from earlier passes of the loop may already be recorded, so the check is for
        // one more than before and not for a fixed count.
        const int before = int(backend().requestsTo("POST", "/api/client/appointment-checkout-session").size());
        QTest::mouseClick(wizard->submitButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !wizard->submitting(); }));
        EXPECT_EQ(int(backend().requestsTo("POST", "/api/client/appointment-checkout-session").size()), before + 1);
        // An offer wizard with a trainer by card carries its offer.
        EXPECT_TRUE(lastBody("/api/client/appointment-checkout-session").endsWith(R"("offer_id":"of-3"})"));
        EXPECT_TRUE(opener->opened.isEmpty());
        EXPECT_EQ(snack(), "Errore: URL pagamento non disponibile");
        // The checkout request itself succeeded, yet without a usable link the wizard stays open
        // and its button is ready for another try.
        EXPECT_FALSE(wizard.isNull());
        EXPECT_FALSE(wizard->submitButton()->isLoading());
        // The first tap leaves the form and the second leaves the wizard. It must be closed before
        // the next pass opens a new one.
        QTest::mouseClick(wizard->backButton(), Qt::LeftButton);
        QTest::mouseClick(wizard->backButton(), Qt::LeftButton);
        ASSERT_TRUE(closed());
    }
}

TEST_F(BookingWizardTest, ARateThatFailedBooksDirectlyAndARefusedBookingKeepsTheChoices)
{
    // A failed rate is not a free session: sessionRate() stays empty, and neither the payment
    // section nor the free badge may show.
    backend().on("GET", "/api/client/trainers/t1/session-rate", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    // In this error form detail is a list. The snack takes the field name from the end of loc,
    // "date" and not "body", and adds msg after it.
    backend().on("POST", "/api/client/appointments",
                 Reply::json(QJsonObject{{"detail", QJsonArray{QJsonObject{{"loc", QJsonArray{"body", "date"}},
                                                                          {"msg", "data non valida"}}}}},
                             422));
    ASSERT_TRUE(open());
    QTest::mouseClick(wizard->typeCard("training"), Qt::LeftButton);
    ASSERT_TRUE(listed());
    fillForm("Marco Bianchi");
    EXPECT_FALSE(wizard->sessionRate().has_value());
    EXPECT_FALSE(wizard->paymentSection()->isVisible());
    EXPECT_FALSE(wizard->freeBadge()->isVisible());
    // Two spaces are sent as typed, neither trimmed nor turned into the null that untouched notes
    // give.
    QTest::keyClicks(wizard->notes(), "  ");
    QTest::mouseClick(wizard->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !wizard->submitting(); }));
    EXPECT_EQ(lastBody("/api/client/appointments"),
              R"({"trainer_id":"t1","date":"2026-01-07","start_time":"09:00","duration":60,"notes":"  ","payment_method":null})");
    EXPECT_EQ(snack(), "Impossibile prenotare: Campo \"date\" non valido: data non valida");
    // After the refusal the notes and the start time are still there, so the client can correct
    // the booking and send it again.
    EXPECT_FALSE(wizard.isNull());
    EXPECT_EQ(wizard->notes()->toPlainText(), "  ");
    EXPECT_EQ(wizard->startTime(), "09:00");

    // A free session: the badge, and again no method.
    backend().on("POST", "/api/client/appointments", Reply::json(QJsonObject{{"id", "a9"}}));
    QTest::mouseClick(wizard->backButton(), Qt::LeftButton);
    QTest::mouseClick(wizard->typeCard("training"), Qt::LeftButton);
    ASSERT_TRUE(listed());
    // Set before fillForm() picks the trainer, because that choice is what loads the rate. A known
    // rate of 0 shows the free badge, unlike the failed rate above.
    rate("trainers", "t2", 0);
    fillForm("luca.pt");
    EXPECT_TRUE(wizard->freeBadge()->isVisible());
    EXPECT_FALSE(wizard->paymentSection()->isVisible());
    QTest::mouseClick(wizard->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    // Free and unknown rates look different in the wizard but send the same null method.
    EXPECT_TRUE(lastBody("/api/client/appointments").endsWith(R"("payment_method":null})"));
}
