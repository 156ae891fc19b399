/*
 * Drives the booking wizard through its steps and checks the widgets together with the requests
 * they cause. The fixture supplies the default answers, and a test replaces the ones it cares
 * about before the wizard asks for them. Checks on late or missing answers first wait until the
 * request has been recorded or the answer taken in, because a check made too early would pass
 * without testing anything. A test that opens the wizard more than once closes it in between, so
 * that the next open() finds the new one.
 */
#include "booking_wizard_fixture.h"

#include "kit/primary_button.h"
#include "workspaces/client/client_provider.h"

#include <QLabel>

using standin::Reply;
using testutil::waitUntil;

TEST_F(BookingWizardTest, OpensAsAPanelRightOfTheUndimmedStripAboveTenTwentyFourElseAsAPage)
{
    struct Case {
        QSize size;
        bool wide;
    };
    // 1025 and 1024 sit on either side of the limit: the first still gets the panel, the second
    // the full page.
    for (const Case& k : {Case{{1280, 800}, true}, Case{{1025, 800}, true}, Case{{1024, 800}, false},
                          Case{{800, 900}, false}}) {
        SCOPED_TRACE(k.size.width());
        ASSERT_TRUE(open({}, k.size));
        auto* host = window.findChild<BookingWizardHost*>();
        ASSERT_TRUE(host);
        EXPECT_EQ(host->isWide(), k.wide);
        // The host covers the whole window in both layouts, so it receives the taps beside the
        // panel.
        EXPECT_EQ(host->geometry(), window.rect());
        if (k.wide) {
            const QRect panel = wizard->geometry();
            EXPECT_EQ(panel.size(), QSize(480, 560));
            // The panel is centred in what remains right of a strip of 100 pixels: at a width of
            // 1280 that is (100 + 1280) / 2 = 690. One pixel of difference is allowed because
            // integer centres round.
            EXPECT_LE(std::abs(panel.center().x() - (100 + k.size.width()) / 2), 1);
            // A tap on the strip or the dimming closes the wizard; one on the panel does not.
            QTest::mouseClick(host, Qt::LeftButton, {}, panel.center());
            // The click was sent straight to the host, so it is the position inside the panel that
            // keeps the wizard open.
            EXPECT_FALSE(wizard.isNull());
            // x = 50 falls in the left strip of 100 pixels.
            QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(50, 400));
        } else {
            EXPECT_EQ(wizard->geometry(), window.rect());
            // Back at the type step closes it.
            QTest::mouseClick(wizard->backButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(closed());
    }
}

TEST_F(BookingWizardTest, EachTypeListsItsProfessionalsAndATrainerWorkingAsNutritionistBooksOnTrainerRoutes)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(wizard->titleLabel()->text(), "Prenota Appuntamento");
    EXPECT_EQ(wizard->currentFace()->objectName(), QString());
    struct Case {
        const char* type;
        const char* title;
        QStringList names;
    };
    // The row order matters: nutrition comes last and is not left again, so the checks after the
    // loop run on its list.
    for (const Case& k : {Case{"training", "Personal Training", {"Marco Bianchi", "luca.pt"}},
                          Case{"course", "Corso di Gruppo", {"Marco Bianchi", "luca.pt", "Elena Conti"}},
                          Case{"nutrition", "Consulenza Nutrizionale", {"Elena Conti", "Sara Romano"}}}) {
        SCOPED_TRACE(k.type);
        QTest::mouseClick(wizard->typeCard(k.type), Qt::LeftButton);
        ASSERT_TRUE(listed());
        EXPECT_EQ(wizard->titleLabel()->text(), k.title);
        EXPECT_EQ(names(), k.names);
        // A course offers no choice of duration, so its segments are hidden.
        EXPECT_EQ(wizard->durationSegment(60)->isVisibleTo(wizard), QLatin1String(k.type) != "course");
        if (QLatin1String(k.type) != "nutrition")
            QTest::mouseClick(wizard->backButton(), Qt::LeftButton);
    }
    // The list's rows: the rate as the list gives it and the nutritionist's badge.
    QTest::mouseClick(wizard->professionalSelector(), Qt::LeftButton);
    BookingProList* list = wizard->professionalList();
    // The row shows 42.5 from the list, not the 35 that Elena's rate route gives.
    EXPECT_EQ(list->rateAt(0), "42.50€/ora");
    EXPECT_EQ(list->rateAt(1), "50€/ora");
    // The badge follows the main role: Elena has nutritionist just as her sub_role and gets none,
    // while Sara gets one.
    EXPECT_FALSE(list->badgeAt(0));
    EXPECT_TRUE(list->badgeAt(1));

    // The appointments and the client's data are on screen: the booking reloads both.
    QObject screen;
    c().watch<QJsonArray>(appointmentsProvider, &screen, [](const AsyncValue<QJsonArray>&) {});
    c().watch<ClientProfile>(clientDataProvider, &screen, [](const AsyncValue<ClientProfile>&) {});
    const auto gets = [&](const char* path) { return int(backend().requestsTo("GET", path).size()); };
    // Waits for the first load of both, so that the count of 2 at the end can be put down to the
    // booking.
    ASSERT_TRUE(waitUntil([&] { return gets("/api/client/appointments") == 1 && gets("/api/client/data") == 1; }));

    fillForm("Elena Conti");
    // Elena was found under nutrition, yet her role stays trainer, and that role picks the routes
    // for rate, slots and booking.
    EXPECT_EQ(wizard->selectedRole(), "trainer");
    EXPECT_EQ(backend().requestsTo("GET", "/api/client/trainers/t3/session-rate").size(), 1);
    const QList<standin::RecordedRequest> slotAsks =
        backend().requestsTo("GET", "/api/client/trainers/t3/available-slots");
    ASSERT_EQ(slotAsks.size(), 1);
    // Two days after the fixed clock's 5 January.
    EXPECT_EQ(slotAsks.first().queryItem("date"), "2026-01-07");
    // Only the available slots become chips.
    EXPECT_EQ(chips(), (QStringList{"09:00", "11:30"}));
    QTest::mouseClick(wizard->cashButton(), Qt::LeftButton);
    QTest::mouseClick(wizard->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    // The duration was not touched, so it is the preset 60 minutes, and notes left empty go out as
    // null.
    EXPECT_EQ(lastBody("/api/client/appointments"),
              R"({"trainer_id":"t3","date":"2026-01-07","start_time":"09:00","duration":60,"notes":null,"payment_method":"cash"})");
    EXPECT_TRUE(backend().requestsTo("POST", "/api/client/nutrition-appointments").isEmpty());
    EXPECT_EQ(snack(), "Prenotazione inviata. In attesa di conferma da Elena Conti.");
    // The reloads may still be on their way when the wizard has closed, so their counts are waited
    // for.
    EXPECT_TRUE(waitUntil([&] { return gets("/api/client/appointments") == 2 && gets("/api/client/data") == 2; }));
}

TEST_F(BookingWizardTest, SlotsAndRatesAnsweredForAnEarlierSelectionAreDropped)
{
    // The first day's slots and Marco's rate are held until the later choice has its answer.
    backend().on("GET", "/api/client/trainers/t1/available-slots", [](const standin::RecordedRequest& r) {
        // The hours tell the answers apart: 07:00 belongs to the held first day, 18:00 to the
        // later one. If the late answer were taken, the chips would turn into 07:00 and 11:30.
        if (r.queryItem("date") == "2026-01-06")
            return Reply::json(daySlots("07:00")).withDelay(4000);
        return Reply::json(QJsonArray{QJsonObject{{"start_time", "18:00"}, {"available", true}}});
    });
    ASSERT_TRUE(open());
    QTest::mouseClick(wizard->typeCard("training"), Qt::LeftButton);
    ASSERT_TRUE(listed());
    choose("Marco Bianchi");
    ASSERT_TRUE(waitUntil([&] { return wizard->sessionRate() == 40.0 && !wizard->rateLoading(); }));
    wizard->pickDate(today().addDays(1));
    // The first request has to be on its way before the day changes; otherwise no late answer
    // would exist to be dropped.
    ASSERT_TRUE(waitUntil([&] { return backend().requestsTo("GET", "/api/client/trainers/t1/available-slots").size() == 1; }));
    wizard->pickDate(today().addDays(2));
    ASSERT_TRUE(waitUntil([&] { return chips() == QStringList{"18:00"}; }));
    // Lets the first day's answer in after the second day's, and the same chips must still stand.
    ASSERT_TRUE(releaseHeld());
    EXPECT_EQ(chips(), QStringList{"18:00"});
    EXPECT_EQ(wizard->selectedDate(), today().addDays(2));

    // Marco's rate on its way while Elena is chosen in the course list: her price shows.
    backend().on("GET", "/api/client/trainers/t1/session-rate",
                 Reply::json(QJsonObject{{"session_rate", 40}}).withDelay(4000));
    QTest::mouseClick(wizard->backButton(), Qt::LeftButton);
    QTest::mouseClick(wizard->typeCard("course"), Qt::LeftButton);
    ASSERT_TRUE(listed());
    choose("Marco Bianchi");
    // The count is 2 because Marco's rate was already asked for in the first half, and choosing
    // him again asks anew.
    ASSERT_TRUE(waitUntil([&] { return backend().requestsTo("GET", "/api/client/trainers/t1/session-rate").size() == 2; }));
    choose("Elena Conti");
    ASSERT_TRUE(waitUntil([&] { return wizard->sessionRate() == 35.0; }));
    // Marco's 40 now arrives after Elena's 35. Her name, rate and price must all stay, 35 being
    // the price of the preset 60 minutes.
    ASSERT_TRUE(releaseHeld());
    EXPECT_EQ(wizard->selectedName(), "Elena Conti");
    EXPECT_EQ(wizard->sessionRate(), 35.0);
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingPrice")->text(), "€35.00");
}

TEST_F(BookingWizardTest, AnOfferNotFoundIsToldAndAFixedDiscountAboveThePriceStillAsksForAMethod)
{
    // No answer is set up for this offer id. The wizard tells the client and goes on as a plain
    // training booking without the banner.
    ASSERT_TRUE(open("missing"));
    ASSERT_TRUE(listed());
    EXPECT_EQ(snack(), "Offerta non disponibile");
    EXPECT_FALSE(wizard->offerBanner()->isVisible());
    EXPECT_EQ(wizard->titleLabel()->text(), "Personal Training");
    EXPECT_EQ(names(), (QStringList{"Marco Bianchi", "luca.pt"}));
    // The first tap returns to the choice of type, the second closes the wizard from there.
    QTest::mouseClick(wizard->backButton(), Qt::LeftButton);
    QTest::mouseClick(wizard->backButton(), Qt::LeftButton);
    ASSERT_TRUE(closed());

    backend().on("GET", "/api/client/offer/of-9",
                 Reply::json(QJsonObject{{"title", "Prova estate"}, {"discount_type", "FIXED"}, {"discount_value", 50},
                                         {"trainers", QJsonArray{QJsonObject{{"trainer_id", "t1"}, {"role", "trainer"}},
                                                                 QJsonObject{{"trainer_id", "n1"}, {"role", "nutritionist"}}}}}));
    // The offer's answer was registered just before, since opening with an id is what requests it.
    ASSERT_TRUE(open("of-9"));
    ASSERT_TRUE(listed());
    EXPECT_EQ(wizard->titleLabel()->text(), "Personal Training");
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingOfferChip")->text(), "-€50.00");
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingOfferTitle")->text(), "Prova estate");
    // Two offer professionals, one of them listed for training: he is chosen at once.
    EXPECT_EQ(names(), QStringList{"Marco Bianchi"});
    ASSERT_TRUE(waitUntil([&] { return wizard->sessionRate() == 40.0; }));
    EXPECT_EQ(wizard->selectedName(), "Marco Bianchi");
    // 30 minutes at 40 an hour cost 20, and the discount of 50 brings that to 0, not below.
    QTest::mouseClick(wizard->durationSegment(30), Qt::LeftButton);
    // A price discounted to 0 is not treated like a free session: the payment section stays and a
    // method is still required.
    EXPECT_TRUE(wizard->paymentSection()->isVisible());
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingPriceFull")->text(), "€20.00");
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingPrice")->text(), "€0.00");
    pickThroughCalendar(today());
    ASSERT_TRUE(waitUntil([&] { return !chips().isEmpty(); }));
    tapChip("11:30");
    QTest::mouseClick(wizard->submitButton(), Qt::LeftButton);
    // Read without waiting, because the missing method is found before anything is sent; the
    // wizard stays open so the client can choose one.
    EXPECT_EQ(snack(), "Seleziona un metodo di pagamento");
    EXPECT_TRUE(backend().requestsTo("POST", "/api/client/appointments").isEmpty());
    EXPECT_FALSE(wizard.isNull());
}

TEST_F(BookingWizardTest, WithNobodyListedTheEmptyViewLeadsBackOrToTheCommunity)
{
    // Replaces the fixture's list before the wizard opens, so the first request already gets the
    // empty one.
    backend().on("GET", "/api/client/gym-trainers", Reply::json(QJsonArray{}));
    ASSERT_TRUE(open());
    // Looked up once and read for both types, so the wizard has to reuse these two widgets and
    // change their texts.
    auto* text = wizard->findChild<QLabel*>("bookingEmptyText");
    auto* action = wizard->findChild<QPushButton*>("bookingEmptyAction");
    QTest::mouseClick(wizard->typeCard("course"), Qt::LeftButton);
    ASSERT_TRUE(listed());
    EXPECT_EQ(text->text(), "Nessun corso disponibile");
    EXPECT_EQ(action->text(), "Indietro");
    // For a course the action goes back a step: the type is cleared and the first title returns,
    // with the wizard still open.
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_FALSE(wizard->sessionType().has_value());
    EXPECT_EQ(wizard->titleLabel()->text(), "Prenota Appuntamento");

    QTest::mouseClick(wizard->typeCard("nutrition"), Qt::LeftButton);
    ASSERT_TRUE(listed());
    EXPECT_EQ(text->text(), "Nessun nutrizionista disponibile");
    EXPECT_EQ(action->text(), "Cerca nella Community");
    // For nutrition the same button leaves the booking, so the wizard closes instead of going
    // back.
    QTest::mouseClick(action, Qt::LeftButton);
    ASSERT_TRUE(closed());
}
