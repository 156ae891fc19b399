/*
 * Provides the shared ground for the wizard's tests: a signed-in app, default answers for the
 * booking routes, a window with its overlay, and helpers that act on the wizard as a client would.
 * A test may replace an answer by registering its route again, then calls open(), moves on with
 * choose(), pickThroughCalendar() and tapChip(), or with fillForm() for all three, and ends with
 * closed() or a look at the recorded requests. The helpers share the wizard pointer, which open()
 * sets, so open() comes first. Answers arrive asynchronously, hence the helpers that wait before
 * they return.
 */
#pragma once

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/url_opener_provider.h"
#include "features/live/intent_sheets.h"
#include "features/profiles/consent_dialog.h"
#include "kit/app_overlay.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/booking_pro_list.h"
#include "workspaces/client/booking_sheet.h"
#include "workspaces/client/booking_wizard.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QCalendarWidget>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// A signed-in client, the wizard installed into the intent sheets, the clock on 5 January 2026
// and the stand-in answering the gym's four professionals: Marco (trainer, 40 €/h), Luca
// (trainer, no rate), Elena (trainer working as nutritionist, 35 €/h), Sara (nutritionist, 50 €/h).
class BookingWizardTest : public ::testing::Test {
protected:
    // Overrides go in before the wizard is installed or opened, so what it reads from these
    // providers is the test's own opener and clock.
    BookingWizardTest()
    {
        app.storeSession("tok-1", testutil::TestApp::storedUser("u1", "giulia", "tok-1"));
        opener = std::make_shared<RecordingUrlOpener>();
        c().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        c().overrideWith<Clock>(clockProvider, clock);
        installBookAppointmentSheet(c(), *c().read(intentSheetsProvider));
        using standin::Reply;
        backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"name", "Giulia"}}));
        backend().on("GET", "/api/client/appointments", Reply::json(QJsonArray{}));
        backend().on("GET", "/api/client/gym-trainers", Reply::json(professionals()));
        backend().on("GET", "/api/client/gym-info", Reply::json(QJsonObject{{"payment_mode", "stripe"}}));
        // These rates come from a separate route, not from the professionals' list. Elena's list
        // entry says 42.5 and her route says 35, so a check can tell which of the two is on
        // screen.
        rate("trainers", "t1", 40);
        rate("trainers", "t2", QJsonValue());
        rate("trainers", "t3", 35);
        rate("nutritionists", "n1", 50);
        for (const char* who : {"trainers/t1", "trainers/t2", "trainers/t3", "nutritionists/n1"})
            backend().on("GET", QStringLiteral("/api/client/%1/available-slots").arg(who), Reply::json(daySlots()));
        // The :id part matches whichever professional is asked about. With consent already given,
        // a default booking goes through without the consent sheet.
        backend().on("GET", "/api/client/consent/check/:id", Reply::json(QJsonObject{{"has_consent", true}}));
        backend().on("POST", "/api/client/consent", Reply::json(QJsonObject{{"ok", true}}));
        backend().on("POST", "/api/client/appointments", Reply::json(QJsonObject{{"id", "a1"}}));
        backend().on("POST", "/api/client/nutrition-appointments", Reply::json(QJsonObject{{"id", "a2"}}));
        const QJsonObject checkout{{"checkout_url", "https://pay.corvanta.invalid/s/1"}};
        backend().on("POST", "/api/client/appointment-checkout-session", Reply::json(checkout));
        backend().on("POST", "/api/client/nutrition-checkout-session", Reply::json(checkout));
        window.resize(1280, 800);
        overlay = new OverlayHost(&window);
        window.show();
    }
    ~BookingWizardTest() override
    {
        // Delayed replies are sent now, while the app, the window and the wizard still exist,
        // since the members are destroyed after this body.
        backend().answerDelayedNow();
        for (AppSheet* s : overlay->sheets())
            s->close();
        // A test that closed its wizard may have no host left, so finding none is normal here.
        if (BookingWizardHost* host = window.findChild<BookingWizardHost*>())
            delete host;
        QCoreApplication::processEvents();
    }

    // Luca has a username but no name, which makes "luca.pt" the name shown for him, and his rate
    // is null. Elena is a trainer by role and a nutritionist by sub_role, so she tests the rules
    // for both.
    static QJsonArray professionals()
    {
        return QJsonArray{
            QJsonObject{{"id", "t1"}, {"name", "Marco Bianchi"}, {"role", "trainer"}, {"session_rate", 40}},
            QJsonObject{{"id", "t2"}, {"username", "luca.pt"}, {"role", "trainer"}, {"session_rate", QJsonValue()}},
            QJsonObject{{"id", "t3"}, {"name", "Elena Conti"}, {"role", "trainer"}, {"sub_role", "nutritionist"},
                        {"session_rate", 42.5}},
            QJsonObject{{"id", "n1"}, {"name", "Sara Romano"}, {"role", "nutritionist"}, {"session_rate", 50}},
        };
    }
    // The 10:00 slot is taken, so the default day offers two chips, 09:00 and 11:30. A different
    // first hour marks an answer, letting a test recognise which reply reached the screen.
    static QJsonArray daySlots(const QString& first = QStringLiteral("09:00"))
    {
        return QJsonArray{QJsonObject{{"start_time", first}, {"available", true}},
                          QJsonObject{{"start_time", "10:00"}, {"available", false}},
                          QJsonObject{{"start_time", "11:30"}, {"available", true}}};
    }
    // The kind is the plural path segment, "trainers" or "nutritionists". A null value answers for
    // a professional who has no rate.
    void rate(const char* kind, const char* id, const QJsonValue& value)
    {
        backend().on("GET", QStringLiteral("/api/client/%1/%2/session-rate").arg(kind, id),
                     standin::Reply::json(QJsonObject{{"session_rate", value}}));
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    // Must stay the same day as the manual clock below, because the calendar's range is checked
    // against it.
    QDate today() const { return QDate(2026, 1, 5); }

    // Opens the wizard at the given window size and returns it once it can be clicked, or null if
    // none appeared. An empty offer id starts at the choice of type; any other id is passed on as
    // the offer to book.
    BookingWizard* open(const QString& offerId = {}, QSize size = QSize(1280, 800))
    {
        window.resize(size);
        // Delivers the resize before opening, since the window's width decides between panel and
        // page.
        QCoreApplication::processEvents();
        const auto sheets = c().read(intentSheetsProvider);
        EXPECT_TRUE(bool(sheets->bookAppointment));
        sheets->bookAppointment(&window, c(), offerId);
        wizard = window.findChild<BookingWizard*>();
        if (wizard) {
            // Tests the pointer first, because the QPointer may turn null while events are being
            // handled.
            EXPECT_TRUE(testutil::waitUntil([&] { return wizard && wizard->paymentModeLoaded(); }));
            // The entrance ends and the faces have their sizes before anything is tapped.
            testutil::finishAnimations(&window);
            EXPECT_TRUE(testutil::waitUntil([&] { return wizard->backButton()->width() > 0; }));
        }
        return wizard;
    }
    bool listed()
    {
        return testutil::waitUntil([&] { return wizard && !wizard->loadingProfessionals(); });
    }
    QStringList names()
    {
        QStringList out;
        for (const QJsonObject& p : wizard->professionals())
            out << bookingProfessionalName(p);
        return out;
    }
    // Opens the list and taps the professional's row.
    void choose(const QString& name)
    {
        if (!wizard->listOpen())
            QTest::mouseClick(wizard->professionalSelector(), Qt::LeftButton);
        BookingProList* list = wizard->professionalList();
        ASSERT_TRUE(list->isVisible());
        // Rows are reached through the list's viewport, so the click goes to the centre of the
        // row's rectangle. Nothing scrolls here, so the row has to be in view.
        for (int r = 0; r < list->count(); ++r)
            if (list->nameAt(r) == name) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(r).center());
                return;
            }
        // FAIL and ASSERT return from the current function, which is why these helpers are void.
        // They end the helper, not the test that called it.
        FAIL() << "no row " << name.toStdString();
    }
    // The held answers are sent and the client has taken every answer in.
    bool releaseHeld()
    {
        backend().answerDelayedNow();
        // Waiting for no requests in flight gives meaning to a later check that nothing changed:
        // the late answers have really come in by then. The result is false if they did not in
        // time.
        const bool idle = testutil::waitUntil([&] { return app.api()->requestsInFlight() == 0; });
        QCoreApplication::processEvents();
        return idle;
    }
    // The one shown (a closed sheet's widgets may wait for their deletion).
    template <typename T> T* shown(const char* name = nullptr)
    {
        // Hidden matches are passed over, and null comes back when none is visible. Without a
        // name, widgets of the type match whatever they are called.
        for (T* w : window.findChildren<T*>(name ? QString::fromLatin1(name) : QString()))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    ConsentSheet* consentShown()
    {
        ConsentSheet* sheet = nullptr;
        // After a timeout the pointer is still null, so the caller has to check it before
        // clicking.
        testutil::waitUntil([&] { return (sheet = shown<ConsentSheet>()) != nullptr; });
        return sheet;
    }
    // Through the picker: the field, the calendar's day, OK.
    void pickThroughCalendar(const QDate& day)
    {
        QTest::mouseClick(wizard->dateField(), Qt::LeftButton);
        QCalendarWidget* calendar = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (calendar = shown<QCalendarWidget>()) != nullptr; }));
        EXPECT_EQ(calendar->minimumDate(), today());
        // The range covers today and the fourteen days after it, here 5 to 19 January.
        EXPECT_EQ(calendar->maximumDate(), today().addDays(14));
        // The days before the range read alike, whichever month they fall in (29 December in
        // the first row, 1 January four cells on).
        auto* view = calendar->findChild<QAbstractItemView*>();
        ASSERT_NE(view, nullptr);
        // Row 0 of the calendar's model holds the weekday names, so row 1 is the first week. 1
        // January 2026 is a Thursday, column 3 when weeks begin on Monday.
        const QModelIndex december = view->model()->index(1, 0);
        const QModelIndex january = view->model()->index(1, 3);
        EXPECT_EQ(december.data().toInt(), 29);
        EXPECT_EQ(january.data().toInt(), 1);
        EXPECT_EQ(december.data(Qt::ForegroundRole).value<QBrush>().color(),
                  january.data(Qt::ForegroundRole).value<QBrush>().color());
        // Selecting in the calendar is not enough: the wizard takes the day over after OK. The day
        // must lie within the range checked above, or the wait below fails.
        calendar->setSelectedDate(day);
        QTest::mouseClick(shown<QPushButton>("bookingCalendarOk"), Qt::LeftButton);
        ASSERT_TRUE(testutil::waitUntil([&] { return wizard->selectedDate() == day; }));
    }
    QStringList chips()
    {
        QStringList out;
        for (QPushButton* b : wizard->slotChips())
            out << b->text();
        return out;
    }
    void tapChip(const QString& text)
    {
        for (QPushButton* b : wizard->slotChips())
            if (b->text() == text) {
                // The loop ends right after the click, so it does not touch the chips again once
                // the click's handlers have run.
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        FAIL() << "no chip " << text.toStdString();
    }
    // A professional, a day and the first slot, ready to submit.
    void fillForm(const QString& name)
    {
        // Needs a session type chosen and its list loaded. Duration and payment are left alone, so
        // a test sets them itself if it needs them.
        choose(name);
        // The rate has its own request after the choice, so the name alone does not show that the
        // price is ready.
        ASSERT_TRUE(testutil::waitUntil([&] { return wizard->selectedName() == name && !wizard->rateLoading(); }));
        pickThroughCalendar(today().addDays(2));
        ASSERT_TRUE(testutil::waitUntil([&] { return !chips().isEmpty(); }));
        tapChip(chips().first());
    }
    QString snack() const { return overlay->currentSnackText(); }
    bool closed() { return testutil::waitUntil([&] { return wizard.isNull(); }); }
    // Returns the raw bytes of the latest POST to the path, so key order can be compared too. It
    // is empty if there was none.
    QByteArray lastBody(const char* path)
    {
        const QList<standin::RecordedRequest> r = backend().requestsTo("POST", QLatin1String(path));
        return r.isEmpty() ? QByteArray() : r.last().body;
    }

    // Members are destroyed in reverse order, so the window and its widgets go before the app
    // whose container and backend they use.
    testutil::TestApp app;
    std::shared_ptr<RecordingUrlOpener> opener;
    // Nine in the morning local time, converted to UTC, so the local date is 5 January whatever
    // the machine's time zone.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::LocalTime).toUTC());
    QWidget window;
    OverlayHost* overlay = nullptr;
    // Turns null by itself when the wizard is destroyed; closed() waits for exactly that.
    QPointer<BookingWizard> wizard;
};
