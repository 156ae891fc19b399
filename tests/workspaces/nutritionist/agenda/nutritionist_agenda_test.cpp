/*
 * Runs the nutritionist's agenda screen and its booking sheet against a scripted test backend,
 * with the agenda's plain text and date rules checked first without widgets. The other tests build
 * a rig that fixes the clock, stores a session, scripts the replies and shows the screen in a
 * window with an overlay host. A test then drives the real widgets, waits for the asynchronous
 * result and reads both the screen and the requests the backend recorded. Replies may be replaced
 * halfway through a test, so the order of scripting, acting and waiting matters. The time picker's
 * answer is shared by the whole process, and the rig clears it when it is destroyed.
 */
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/workspace_registry.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/pull_refresh_area.h"
#include "kit/time_picker_dialog.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/nutritionist/agenda/nutritionist_agenda_rules.h"
#include "workspaces/nutritionist/agenda/nutritionist_booking_sheet.h"
#include "workspaces/nutritionist/agenda/nutritionist_schedule_screen.h"
#include "workspaces/nutritionist/nutritionist_provider.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;
using namespace nutriagenda;

namespace {

// Noon UTC: the same calendar day in every zone a test machine runs in.
QDateTime agendaNoon(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC);
}

// A signed-in nutritionist on a fixed clock, the agenda in a window with its overlay layer.
struct AgendaRig {
    // Declared before the window so that it is destroyed after it: the widgets are built from this
    // app's container and must go first.
    testutil::TestApp app;
    std::shared_ptr<ManualClock> clock;
    QWidget window;
    NutritionistScheduleScreen* screen = nullptr;

    // Prepares everything the screen depends on before building it. A status other than 200
    // replaces the appointment list with an error body, so the first read fails.
    explicit AgendaRig(const QDateTime& now, const QJsonArray& appointments = {}, int appointmentsStatus = 200,
                       const QJsonArray& clients = {})
        : clock(std::make_shared<ManualClock>(now))
    {
        // The override comes before the screen is built, because the screen picks its first week
        // and selected day from this clock.
        app.container().overrideWith(clockProvider, std::static_pointer_cast<Clock>(clock));
        // The session has to be stored before the auth provider is read, since the wait below is
        // for that provider to finish restoring it.
        app.storeSession("tok-n", testutil::TestApp::storedUser("N1", "sara", "tok-n", "nutritionist"));
        auto& b = app.backend();
        b.on("GET", "/api/nutritionist/appointments",
             appointmentsStatus == 200 ? Reply::json(appointments)
                                       : Reply::json(QJsonObject{{"detail", "boom"}}, appointmentsStatus));
        b.on("GET", "/api/nutritionist/data", Reply::json(QJsonObject{{"name", "Sara"}, {"clients", clients}}));
        b.on("POST", "/api/nutritionist/book-appointment", Reply::json(QJsonObject{{"id", "ap9"}}));
        auto auth = app.container().read(authProvider);
        // EXPECT rather than ASSERT: the fatal form returns from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(800, 760);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        // The window owns the host through the parent link; sheets and snack messages are later
        // found through OverlayHost::of.
        new OverlayHost(&window);
        screen = new NutritionistScheduleScreen(app.container());
        col->addWidget(screen);
        window.show();
        QApplication::processEvents();
    }
    // An answer left in place would be picked up by the next test that opens a time picker.
    ~AgendaRig() { setTimePickerAnswer({}); }
    // Any state other than the shimmer counts, so an error or an empty day also ends the wait.
    bool loaded() { return screen->shownState() != QLatin1String("shimmer"); }
    void loadData()
    {
        // Asking for the state gets the provider going; the wait then lasts until it holds a
        // value. Tests that need clients in the sheet call this before opening it.
        app.container().state(nutritionistDataProvider);
        EXPECT_TRUE(waitUntil([&] { return loadedValue(app.container(), nutritionistDataProvider).has_value(); }));
    }
    QList<standin::RecordedRequest> bookings()
    {
        return app.backend().requestsTo("POST", "/api/nutritionist/book-appointment");
    }
};

// The date is inserted last, so it wins over a "date" already present in the extra fields.
QJsonObject appointment(const char* date, const QJsonObject& extra)
{
    QJsonObject a = extra;
    a.insert("date", QString::fromLatin1(date));
    return a;
}

} // namespace

// Covers the pure functions behind the screen: Italian labels, date keys, filtering and sorting of
// one day, fallback texts and lenient time parsing.
TEST(NutritionistAgendaRules, WeekLabelsKeysAndTheDayList)
{
    // A week across two months names both and leaves the year out, even over New Year; a week
    // inside one month names it once and adds the year.
    EXPECT_EQ(weekLabel(QDate(2025, 4, 28)), QString::fromUtf8("28 Apr – 4 Mag"));
    EXPECT_EQ(weekLabel(QDate(2025, 12, 29)), QString::fromUtf8("29 Dic – 4 Gen"));
    EXPECT_EQ(weekLabel(QDate(2025, 3, 3)), QString::fromUtf8("3 – 9 Mar 2025"));
    EXPECT_EQ(dateKey(QDate(2025, 3, 7)), "2025-03-07");
    EXPECT_EQ(dayHeading(QDate(2025, 3, 7)), QString::fromUtf8("Venerdì 7 Mar"));
    EXPECT_EQ(bookingDateText(QDate(2025, 3, 7)), QString::fromUtf8("Venerdì 7 Mar 2025"));
    // Weeks begin on Monday. 4 May 2025 is a Sunday, so its week starts six days earlier, on 28
    // April, and its index is 6.
    EXPECT_EQ(weekStartOf(QDate(2025, 5, 4)), QDate(2025, 4, 28));
    EXPECT_EQ(dayIndexOf(QDate(2025, 5, 4)), 6);

    // Dates are matched as text against the key "2025-03-07", so "2025-3-7" does not belong to the
    // day. Both spellings of the canceled status are dropped.
    const QJsonArray all{
        appointment("2025-03-07", {{"start_time", "10:00"}, {"client_name", "B"}}),
        appointment("2025-03-07", {{"start_time", "9:30"}, {"client_name", "C"}}),
        appointment("2025-03-07", {{"client_name", "A"}}),
        appointment("2025-03-07", {{"start_time", "08:00"}, {"status", "canceled"}}),
        appointment("2025-03-07", {{"start_time", "08:00"}, {"status", "cancelled"}}),
        appointment("2025-3-7", {{"start_time", "07:00"}}),
        appointment("2025-03-08", {{"start_time", "07:00"}}),
    };
    QStringList order;
    for (const QJsonObject& a : dayAppointments(all, QDate(2025, 3, 7)))
        order << a.value("client_name").toString();
    // Start times sort as text: the missing one is empty and comes first, and "10:00" precedes
    // "9:30" because '1' sorts before '9'.
    EXPECT_EQ(order, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(statusWord(QJsonObject{{"status", "completed"}}), "Completato");
    EXPECT_EQ(statusWord(QJsonObject{{"status", "pending"}}), "Prenotato");
    EXPECT_EQ(statusWord(QJsonObject{}), "Prenotato");
    // The fallback name is for display; the search checks below show that an entry without names
    // does not match "a", although "Consulenza" contains that letter.
    EXPECT_EQ(clientName(QJsonObject{}), "Consulenza");
    EXPECT_EQ(initialOf(""), "?");

    struct Time {
        const char* text;
        int hour, minute;
    };
    // Hour and minute fall back separately: an unreadable hour gives 9 and an unreadable or
    // missing minute gives 0, so "10:xx" becomes 10:00 and "ab" becomes 9:00. Seconds are ignored.
    for (const Time& c : {Time{"09:00:00", 9, 0}, Time{"18", 18, 0}, Time{"ab", 9, 0}, Time{"7:45", 7, 45},
                          Time{"10:xx", 10, 0}}) {
        const PickerTime t = pickerTimeOf(QString::fromLatin1(c.text));
        EXPECT_EQ(t.hour, c.hour) << c.text;
        EXPECT_EQ(t.minute, c.minute) << c.text;
    }
    // The search ignores case and looks for a part of the name or the username; an empty search
    // matches even an entry with neither.
    EXPECT_TRUE(clientMatches(QJsonObject{{"name", "anna rossi"}}, "ROSS"));
    EXPECT_TRUE(clientMatches(QJsonObject{{"name", "Anna"}, {"username", "ann.bianchi"}}, "bianchi"));
    EXPECT_FALSE(clientMatches(QJsonObject{}, "a"));
    EXPECT_TRUE(clientMatches(QJsonObject{}, ""));
}

// Moves through the weeks with the strip, the arrows and the label, and checks that moving around
// causes no further read of the appointments.
TEST(NutritionistAgenda, TodayFromTheClockWeeksAndTheLabel)
{
    // A Sunday: the seventh cell.
    AgendaRig rig(agendaNoon(2025, 5, 4));
    EXPECT_EQ(rig.screen->weekStart(), QDate(2025, 4, 28));
    EXPECT_EQ(rig.screen->selectedIndex(), 6);
    EXPECT_EQ(rig.screen->weekLabelText(), QString::fromUtf8("28 Apr – 4 Mag"));
    EXPECT_EQ(rig.screen->headingText(), "Domenica 4 Mag");
    EXPECT_EQ(rig.screen->dayStrip()->todayCell(), 6);
    // Wednesday, then a week forward: Wednesday again; no today mark there.
    QTest::mouseClick(rig.screen->dayStrip(), Qt::LeftButton, {}, rig.screen->dayStrip()->cellCenter(2));
    EXPECT_EQ(rig.screen->selectedIndex(), 2);
    // Changing the week keeps the weekday: index 2 was 30 April and is now 7 May.
    rig.screen->findChild<QPushButton*>("nutriAgendaNext")->click();
    EXPECT_EQ(rig.screen->weekStart(), QDate(2025, 5, 5));
    EXPECT_EQ(rig.screen->selectedIndex(), 2);
    EXPECT_EQ(rig.screen->headingText(), QString::fromUtf8("Mercoledì 7 Mag"));
    // -1 means that today lies outside the shown week, so no cell carries the mark.
    EXPECT_EQ(rig.screen->dayStrip()->todayCell(), -1);
    rig.screen->findChild<QPushButton*>("nutriAgendaPrev")->click();
    rig.screen->findChild<QPushButton*>("nutriAgendaPrev")->click();
    // Two steps back from 5 May pass 28 April and end on 21 April.
    EXPECT_EQ(rig.screen->weekStart(), QDate(2025, 4, 21));
    // The label returns to today.
    rig.screen->weekLabelButton()->click();
    // The label resets the selected day along with the week: the index goes from 2 back to 6.
    EXPECT_EQ(rig.screen->weekStart(), QDate(2025, 4, 28));
    EXPECT_EQ(rig.screen->selectedIndex(), 6);
    // No request beyond the one read.
    ASSERT_TRUE(waitUntil([&] { return rig.loaded(); }));
    // Counted after the load has ended, so the one request is the initial read and the week
    // changes worked on the same list.
    EXPECT_EQ(rig.app.backend().requestsTo("GET", "/api/nutritionist/appointments").size(), 1);
}

// Checks the cards of one day as text, in the order time, duration, initial, name and status,
// separated by bars.
TEST(NutritionistAgenda, TheDaysCardsSortedAndFiltered)
{
    const QJsonArray list{
        appointment("2025-03-07", {{"start_time", "10:00"}, {"duration", 60}, {"client_name", "Bruno"}}),
        appointment("2025-03-07", {{"start_time", "9:30"}, {"client_name", "carla"}, {"status", "completed"}}),
        appointment("2025-03-07", {{"duration", 30}}),
        appointment("2025-03-07", {{"start_time", "08:00"}, {"client_name", "Gianni"}, {"status", "cancelled"}}),
        appointment("2025-3-7", {{"start_time", "07:00"}, {"client_name", "Mai"}}),
    };
    AgendaRig rig(agendaNoon(2025, 3, 7), list);
    // Has to be checked before any wait, while the reply is still pending.
    EXPECT_EQ(rig.screen->shownState(), "shimmer");
    ASSERT_TRUE(waitUntil([&] { return rig.screen->shownState() == QLatin1String("cards"); }));
    // The entry without a start comes first and takes the fallback name, whose initial is C. A
    // missing duration leaves its field empty, and "carla" keeps its lower case while her initial
    // is a capital.
    EXPECT_EQ(rig.screen->cardTexts(), (QStringList{"|30 min|C|Consulenza|Prenotato", "10:00|60 min|B|Bruno|Prenotato",
                                                    "9:30||C|carla|Completato"}));
    // A day with only a canceled one is free.
    rig.screen->selectDay(3);
    EXPECT_EQ(rig.screen->shownState(), "empty");
}

// A failed read must show as an error and not as a free day, and a refresh must be able to leave
// that state.
TEST(NutritionistAgenda, AFailedReadSaysSoAndARefreshReadsAgain)
{
    AgendaRig rig(agendaNoon(2025, 3, 7), {}, 500);
    ASSERT_TRUE(waitUntil([&] { return rig.screen->shownState() == QLatin1String("error"); }));
    EXPECT_EQ(rig.screen->errorText(), "Errore nel caricamento");
    // Replaces the failing reply for the same path, so the next read succeeds.
    rig.app.backend().on("GET", "/api/nutritionist/appointments",
                         Reply::json(QJsonArray{appointment("2025-03-07", {{"start_time", "11:00"}})}));
    // Emits the area's signal directly, which tests the reaction to a refresh without imitating
    // the pull gesture.
    Q_EMIT rig.screen->refreshArea()->refreshRequested();
    ASSERT_TRUE(waitUntil([&] { return rig.screen->shownState() == QLatin1String("cards"); }));
    EXPECT_EQ(rig.screen->cardTexts().size(), 1);
}

// Takes one booking through to success and a second one into a server error. The first checks the
// exact body, the guard against double clicks and the re-read; the second checks that the open
// sheet loses nothing.
TEST(NutritionistBooking, TheBodyInItsOrderOnceAndAFailureKeepsEverything)
{
    const QJsonArray clients{QJsonObject{{"id", "c1"}, {"name", "Anna Rossi"}, {"username", "anna"}},
                             QJsonObject{{"id", "c2"}, {"username", "marco.b"}}};
    AgendaRig rig(agendaNoon(2025, 3, 7), {}, 200, clients);
    rig.loadData();
    // The delay keeps the first request in flight while the second click arrives; an immediate
    // reply could finish the save before the guard is exercised.
    rig.app.backend().on("POST", "/api/nutritionist/book-appointment",
                         Reply::json(QJsonObject{{"id", "ap9"}}).withDelay(150));
    auto* sheet = qobject_cast<NutritionistBookingSheet*>(rig.screen->showNewAppointmentSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->dateLabel()->text(), QString::fromUtf8("Venerdì 7 Mar 2025"));
    // A booking needs a client, and date, time, duration and type already have defaults, so
    // choosing the client is what enables the button.
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    // The picker: a text only in the username matches.
    auto* picker = qobject_cast<NutriClientPicker*>(sheet->showClientPicker());
    ASSERT_TRUE(picker);
    // The second client has no name and is listed by username.
    EXPECT_EQ(picker->shownNames(), (QStringList{"Anna Rossi", "marco.b"}));
    picker->searchField()->setText("MARCO");
    EXPECT_EQ(picker->shownNames(), QStringList{"marco.b"});
    picker->searchField()->setText("anna");
    ASSERT_EQ(picker->shownNames(), QStringList{"Anna Rossi"}); // in the name and the username: once
    picker->choose(0);
    EXPECT_EQ(sheet->client()->value("id").toString(), "c1");
    EXPECT_TRUE(sheet->createButton()->isEnabled());

    sheet->durationChips()[1]->click(); // 45m
    EXPECT_EQ(sheet->durationChips()[1]->text(), "45m");
    sheet->typeChips()[2]->click();
    EXPECT_EQ(sheet->typeChips()[2]->text(), "Revisione dieta");
    // Answers in place of the dialog. The sheet must offer its current start, 10:00 by default,
    // and 9:05 must come back padded as "09:05".
    setTimePickerAnswer([](QTime initial) -> std::optional<QTime> {
        EXPECT_EQ(initial, QTime(10, 0));
        return QTime(9, 5);
    });
    // Runs the asynchronous pick to its end, so the row already shows the new time on the next
    // line.
    testutil::run(sheet->pickTime());
    EXPECT_TRUE(sheet->timeRow()->text().contains("09:05"));
    sheet->notesField()->setPlainText(" prima visita ");
    // A double click: one request.
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isSaving());
    // The sheet is deleted after a successful booking; the QPointer turns null at that moment,
    // where the raw pointer would dangle.
    QPointer<NutritionistBookingSheet> alive = sheet;
    ASSERT_TRUE(waitUntil([&] { return !alive; }));
    ASSERT_EQ(rig.bookings().size(), 1);
    const QByteArray body = rig.bookings().first().body;
    // Compared as raw bytes because the key order is part of the check, and QJsonObject keeps its
    // keys sorted, which would hide it. The notes arrive trimmed.
    EXPECT_EQ(body, QByteArray(R"({"client_id":"c1","date":"2025-03-07","start_time":"09:05","duration":45,)"
                               R"("session_type":"diet_review","notes":"prima visita"})"));
    // The message belongs to the overlay host, so it can still be read after the sheet has gone.
    EXPECT_EQ(OverlayHost::of(rig.screen)->currentSnackText(), "Appuntamento creato!");
    // The agenda reads again.
    ASSERT_TRUE(waitUntil([&] { return rig.app.backend().requestsTo("GET", "/api/nutritionist/appointments").size() == 2; }));

    // Blank notes: no key; a failure keeps every value and enables "Crea" again.
    rig.app.backend().on("POST", "/api/nutritionist/book-appointment", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    auto* again = qobject_cast<NutritionistBookingSheet*>(rig.screen->showNewAppointmentSheet());
    // Sets the client directly, since the picker was covered above.
    again->chooseClient(clients[1].toObject());
    again->typeChips()[3]->click();
    again->notesField()->setPlainText("   ");
    again->createButton()->click();
    // Both conditions are needed: the count shows that the request went out, the flag that its
    // failure has been handled.
    ASSERT_TRUE(waitUntil([&] { return rig.bookings().size() == 2 && !again->isSaving(); }));
    EXPECT_FALSE(rig.bookings().last().json().toObject().contains("notes"));
    // This sheet starts from the defaults, 60 minutes at 10:00, and not from the 45 minutes and
    // 09:05 of the previous booking.
    EXPECT_EQ(rig.bookings().last().json()["duration"].toInt(), 60);
    EXPECT_EQ(rig.bookings().last().json()["start_time"].toString(), "10:00");
    EXPECT_TRUE(again->createButton()->isEnabled());
    EXPECT_EQ(again->client()->value("id").toString(), "c2");
    EXPECT_EQ(again->sessionType(), "follow_up");
    // Trimming applies to what is sent; the field keeps the three spaces as typed.
    EXPECT_EQ(again->notesField()->toPlainText(), "   ");
    EXPECT_TRUE(OverlayHost::of(rig.screen)->currentSnackText().startsWith("Errore: "));
}

// Opens the sheet without loading the nutritionist's data first, so there is nobody to choose.
TEST(NutritionistBooking, BeforeTheDataNoClientAndNoBooking)
{
    AgendaRig rig(agendaNoon(2025, 3, 7));
    auto* sheet = qobject_cast<NutritionistBookingSheet*>(rig.screen->showNewAppointmentSheet());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->clients().isEmpty());
    auto* picker = qobject_cast<NutriClientPicker*>(sheet->showClientPicker());
    // isVisibleTo asks whether the label would show with its picker, so the result does not depend
    // on the picker being on screen yet.
    EXPECT_TRUE(picker->emptyLabel()->isVisibleTo(picker));
    EXPECT_EQ(picker->emptyLabel()->text(), "Nessun cliente trovato");
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    // Calls the booking directly, past the disabled button: the method itself must refuse to send
    // without a client.
    testutil::run(sheet->book());
    EXPECT_TRUE(rig.bookings().isEmpty());
}

// A short window: the sections scroll under the header instead of being squeezed.
TEST(NutritionistBooking, AShortWindowScrollsTheSectionsWhole)
{
    AgendaRig rig(agendaNoon(2025, 3, 7));
    rig.loadData();
    // Made shorter before the sheet opens, so the sheet is laid out for this height from the
    // start.
    rig.window.resize(800, 560);
    auto* sheet = qobject_cast<NutritionistBookingSheet*>(rig.screen->showNewAppointmentSheet());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->typeChips().last()->isVisible() && sheet->notesField()->height() > 0; }));
    // Delivers the layout requests still queued, so the geometry read below is final.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Each chip whole inside the row that holds it.
    for (const auto& chips : {sheet->typeChips(), sheet->durationChips()})
        for (QAbstractButton* chip : chips) {
            // A squeezed layout would give a chip less height than its size hint or push it beyond
            // its row.
            EXPECT_GE(chip->height(), chip->sizeHint().height()) << chip->text().toStdString();
            EXPECT_TRUE(chip->parentWidget()->rect().contains(chip->geometry())) << chip->text().toStdString();
        }
    // At its minimum height the notes field has taken no spare space, yet has not been pressed
    // below what it needs.
    EXPECT_EQ(sheet->notesField()->height(), sheet->notesField()->minimumHeight());
    auto* scroll = sheet->findChild<QScrollArea*>("nutriBookingScroll");
    ASSERT_NE(scroll, nullptr);
    // Scrolled to the end, the last section is whole on screen.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // The field's rectangle in viewport coordinates, so that containment means wholly visible and
    // not merely scrolled near.
    const QRect notes(sheet->notesField()->mapTo(scroll->viewport(), QPoint(0, 0)), sheet->notesField()->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(notes));
}

// With the application's own palette and style sheet: "Seleziona cliente" reads as a hint (grey,
// regular), a chosen client's name as a value.
TEST(NutritionistBooking, TheClientRowIsAGreyHintUntilAClientIsChosen)
{
    // Style sheet and palette belong to the application that all tests share; they are kept here
    // and put back at the end.
    const QString plainSheet = qApp->styleSheet();
    const QPalette plainPalette = QApplication::palette();
    QApplication::setPalette(AppTheme::palette());
    qApp->setStyleSheet(AppTheme::styleSheet());
    const QJsonArray clients{QJsonObject{{"id", "c1"}, {"name", "Anna Rossi"}}};
    {
        // The rig lives in an inner block so that its widgets are gone before the plain style
        // returns.
        AgendaRig rig(agendaNoon(2025, 3, 7), {}, 200, clients);
        rig.loadData();
        auto* sheet =
            qobject_cast<NutritionistBookingSheet*>(rig.screen->showNewAppointmentSheet());
        ASSERT_TRUE(sheet);
        QPushButton* row = sheet->clientRow();
        // The sheet has risen into its place.
        QPoint last(-1, -1);
        int still = 0;
        // The sheet moves while it opens, so the row counts as settled after five polls in a row
        // at an unchanged position. Measuring earlier would sample the wrong pixels.
        ASSERT_TRUE(waitUntil([&] {
            const QPoint at = row->mapTo(&rig.window, QPoint(0, 0));
            still = at == last ? still + 1 : 0;
            last = at;
            return row->isVisible() && still >= 5;
        }));
        // The lightest pixel of the row is its text.
        auto brightest = [&rig, row] {
            const QImage shot = rig.window.grab().toImage();
            // Leaves out 40 pixels at each side and 4 at the top and bottom, so the row's edges do
            // not count. Window coordinates serve as pixel indices, which agree at a device pixel
            // ratio of 1.
            const QRect area(row->mapTo(&rig.window, QPoint(40, 4)), row->size() - QSize(80, 8));
            int best = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    best = std::max(best, shot.pixelColor(x, y).lightness());
            return best;
        };
        EXPECT_TRUE(row->text().startsWith("Seleziona cliente"));
        EXPECT_LE(row->font().weight(), QFont::Normal);
        // Lightness runs from 0 to 255. The gap between the limits 150 and 200 keeps grey and
        // near-white text clearly apart.
        EXPECT_LT(brightest(), 150) << "the hint is drawn white";
        sheet->chooseClient(clients[0].toObject());
        EXPECT_TRUE(row->text().startsWith("Anna Rossi"));
        EXPECT_GT(brightest(), 200);
    }
    qApp->setStyleSheet(plainSheet);
    QApplication::setPalette(plainPalette);
}
