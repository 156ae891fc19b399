/*
 * Walks one offer booking from end to end through real widgets, with the demo folder loaded into
 * the test app's backend. Data flows from that backend into the wizard and comes back as recorded
 * requests, so the checks cover both what the client sees and what it posts. The order is fixed:
 * load and install the demo, restore the account's session, install the wizard's opener, then open
 * it on an offer. Network answers arrive later than the clicks that cause them, so the test waits
 * for the wizard's state before reading a value that depends on one.
 */
#include "workspaces/client/booking_sheet.h"

#include "features/live/intent_sheets.h"
#include "features/profiles/consent_dialog.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/demo_backend.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "core/state/url_opener_provider.h"
#include "workspaces/client/booking_pro_list.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Writes a picture of the window when BOOKING_SHOTS names a folder.
void bookingDemoShot(QWidget& window, const char* name)
{
    const QString dir = qEnvironmentVariable("BOOKING_SHOTS");
    // Pictures are optional: with the variable unset nothing is written, and no check depends on
    // them.
    if (dir.isEmpty())
        return;
    // Lets pending layout and paint events run first, so the picture shows the result of the last
    // click.
    QCoreApplication::processEvents();
    window.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

} // namespace

// giulia.cliente on the shipped demo, through the summer offer: its banner and discount, Marco
// chosen at once, the day's slots, the consent sheet, then the booking in cash.
TEST(BookingDemoTest, TheDemoOfferBooksMarcoAfterTheConsent)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed("giulia.cliente");
    ASSERT_NE(account, nullptr);
    TestApp app;
    demo.install(app.backend());
    ASSERT_TRUE(app.restoreSessionOf(*account));
    // Replaces the opener that would hand links to the system with one that records them.
    app.container().overrideWith<UrlOpener>(urlOpenerProvider, std::make_shared<RecordingUrlOpener>());
    // Fills in the bookAppointment entry that is called below, so it has to come before that call.
    installBookAppointmentSheet(app.container(), *app.container().read(intentSheetsProvider));
    QWidget window;
    window.resize(1280, 800);
    auto* overlay = new OverlayHost(&window);
    window.show();

    app.container().read(intentSheetsProvider)->bookAppointment(&window, app.container(), "o-3");
    // The QPointer becomes null when the wizard is destroyed, which is how the end of the test
    // sees that the booking closed it.
    QPointer<BookingWizard> wizard = window.findChild<BookingWizard*>();
    ASSERT_TRUE(wizard);
    // No row has been tapped: the rate of 40 arrives because the offer already chose its
    // professional.
    ASSERT_TRUE(waitUntil([&] { return wizard->sessionRate() == 40.0 && !wizard->rateLoading(); }));
    testutil::finishAnimations(&window);
    EXPECT_EQ(wizard->selectedName(), "Marco Bianchi");
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingOfferTitle")->text(), "Estate con il personal trainer");
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingOfferChip")->text(), "-€40.00");
    QTest::mouseClick(wizard->durationSegment(90), Qt::LeftButton);
    // 40 an hour for 90 minutes is 60, and the fixed discount of 40 leaves 20.
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingPriceFull")->text(), "€60.00");
    EXPECT_EQ(wizard->findChild<QLabel*>("bookingPrice")->text(), "€20.00");
    wizard->pickDate(wizard->firstDay().addDays(2));
    // An empty chip list is also the state before an answer, so the wait asks for the end of
    // loading and for chips.
    ASSERT_TRUE(waitUntil([&] { return !wizard->loadingSlots() && !wizard->slotChips().isEmpty(); }));
    QStringList chips;
    for (QPushButton* b : wizard->slotChips())
        chips << b->text();
    EXPECT_EQ(chips, (QStringList{"08:30", "10:00", "14:00", "17:30", "19:00"}));
    wizard->chooseStartTime("17:30");
    QTest::mouseClick(wizard->cashButton(), Qt::LeftButton);
    bookingDemoShot(window, "booking_offer.png");

    QTest::mouseClick(wizard->submitButton(), Qt::LeftButton);
    ConsentSheet* sheet = nullptr;
    // The sheet does not exist right after the click, so the lookup repeats and keeps the pointer
    // it finds for the clicks below.
    ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<ConsentSheet*>()) != nullptr; }));
    QTest::mouseClick(sheet->selectAllButton(), Qt::LeftButton);
    bookingDemoShot(window, "booking_consent.png");
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return wizard.isNull(); }));
    const QList<standin::RecordedRequest> booked = app.backend().requestsTo("POST", "/api/client/appointments");
    // One request exactly, which rules out a double booking and makes first() below valid.
    ASSERT_EQ(booked.size(), 1);
    EXPECT_EQ(booked.first().json().toObject().value("payment_method"), "cash");
    EXPECT_EQ(booked.first().answeredStatus, 200);
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/client/consent").first().answeredStatus, 200);
    EXPECT_EQ(overlay->currentSnackText(), "Prenotazione inviata. In attesa di conferma da Marco Bianchi.");
}
