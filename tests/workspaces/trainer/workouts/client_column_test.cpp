/*
 * Tests the client column of the trainer's workouts page: status lines and search, dropping splits
 * and workouts on a card, the client modal and the sheets it leads to. Each test builds a
 * ColumnDesk, which sets up the backend answers, records chats that would open, and waits until
 * the page shows its content. Its helpers send drag events and clicks straight to the list's
 * viewport, so a test reads as user steps followed by checks on the requests sent, the snack text
 * and the open sheets. Routes a test needs beyond the desk's two are added before the step that
 * calls them.
 */
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/trainer_workouts_palette.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "support/scoped_time_zone.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/workouts/client_drop_list.h"
#include "workspaces/trainer/workouts/client_metrics_sheet.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Gives a client with the three basic fields, to which a test adds what it is about.
QJsonObject columnClient(const QString& id, const QString& name, const QJsonObject& extra = {})
{
    QJsonObject o{{"id", id}, {"name", name}, {"status", "active"}};
    // Inserted after the base fields, so an extra with the same key wins: {"status", "at_risk"}
    // replaces "active".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// The four clients stand for the four forms of the status line: split with expiry, one workout,
// several workouts behind an empty split name, and nothing at all. Tests refer to them by row, so
// their order matters. The splits can be swapped, which the test without splits uses.
QJsonObject columnData(const QJsonArray& splits = {QJsonObject{{"id", 31}, {"name", "PPL"}, {"days_per_week", 3}}})
{
    return {{"name", "Marco"},
            {"clients", QJsonArray{columnClient("c1", "Anna Bianchi",
                                                {{"assigned_split", "PPL"}, {"plan_expiry", "2026-06-30"},
                                                 {"upcoming_workouts", 3}}),
                                   columnClient("c2", "bruno verdi", {{"upcoming_workouts", 1}}),
                                   columnClient("c3", "Carla Neri", {{"assigned_split", ""}, {"upcoming_workouts", 3}}),
                                   columnClient("c4", "Dario", {})}},
            {"workouts", QJsonArray{QJsonObject{{"id", 7}, {"title", "Forza A"}}}},
            {"splits", splits}};
}

// The workouts page at 1440 wide on the stand-in, its chats recorded.
struct ColumnDesk {
    // First member, so it is destroyed last, after the window and the widgets in it that use its
    // container.
    TestApp app;
    QWidget window;
    // The host and the screen are children of the window, which deletes them; these pointers own
    // nothing.
    OverlayHost* host = nullptr;
    TrainerWorkoutsScreen* screen = nullptr;
    // Filled by the replaced chat function in place of opening a chat, one entry per request to
    // open one.
    QList<QJsonObject> chats;

    // The order matters: the routes and the chat recorder have to be in place before the screen is
    // built, because the screen starts loading on its own. Passing other data gives a test its own
    // clients or splits.
    explicit ColumnDesk(const QJsonObject& data = columnData())
    {
        app.backend().on("GET", "/api/trainer/data", Reply::json(data));
        app.backend().on("GET", "/api/trainer/exercises", Reply::json(QJsonArray{}));
        IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        // Captures this, so the recorder writes into the desk's own list and the desk must stay
        // where it was built.
        sheets.chat = [this](QWidget*, const QJsonObject& c) { chats << c; };
        window.resize(1440, 900);
        screen = new TrainerWorkoutsScreen(app.container(), &window);
        screen->setGeometry(window.rect());
        host = new OverlayHost(&window);
        window.show();
        // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(waitUntil([this] { return screen->pages()->currentIndex() == TrainerWorkoutsScreen::contentPage; }));
        // Lets pending layout events run, since cardCentre below reads the rectangles of rows that
        // have been laid out.
        QCoreApplication::processEvents();
    }
    ClientDropList* column() const { return screen->clientColumn(); }
    QWidget* viewport() const { return column()->view()->viewport(); }
    // In viewport coordinates and computed at each call, so it follows the list when rows change.
    QPoint cardCentre(int row) const { return column()->view()->visualRect(column()->model()->index(row)).center(); }
    // A drag entering the card and moving over it; true when the card took it.
    bool hover(int row, const QMimeData* data)
    {
        // sendEvent delivers at once, so the accepted flag can be read on the next line. As in a
        // real drag, the move is sent only when the enter was taken.
        QDragEnterEvent enter(cardCentre(row), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(cardCentre(row), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport(), &move);
        return move.isAccepted();
    }
    bool drop(int row, const QJsonObject& payload)
    {
        // Owned here until the function ends, because the events only point to the data.
        std::unique_ptr<QMimeData> data(PayloadListView::mimeFor(payload));
        // A card that refuses the drag never gets its drop.
        if (!hover(row, data.get()))
            return false;
        QDropEvent dropped(QPointF(cardCentre(row)), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport(), &dropped);
        // True says that the card took the payload, not that the assignment worked: the drop that
        // meets a 404 further down also returns true.
        return dropped.isAccepted();
    }
    // Returns the sheet the click opened, or null if the number of sheets did not grow, so a sheet
    // that was already open is not mistaken for a new one.
    AppSheet* tapCard(int row)
    {
        const int before = int(host->sheets().size());
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, cardCentre(row));
        return host->sheets().size() > before ? host->sheets().last() : nullptr;
    }
    static QPushButton* button(AppSheet* sheet, const char* name)
    {
        // Accepts a null sheet and passes the null on, which allows button(d.tapCard(1),
        // "modalChat") in one expression.
        return sheet ? sheet->content()->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    }
    bool sheetsGone()
    {
        // Polls because a sheet may stay in the host for a while after it was told to close.
        return waitUntil([this] { return host->sheets().isEmpty(); });
    }
};

} // namespace

// Fixes which fact wins on a card: a split comes before the workout count, and the count before
// "Nessun programma".
TEST(ClientColumn, CardsShowTheirStatusLineAndTheSearchFilters)
{
    ColumnDesk d;
    ClientColumnModel* m = d.column()->model();
    ASSERT_EQ(m->rowCount(), 4);
    const auto line = [m](int row) { return m->data(m->index(row), ClientColumnModel::statusTextRole).toString(); };
    // Anna also has 3 upcoming workouts, but her split takes the line. The date 2026-06-30 is
    // written out with the Italian short month.
    EXPECT_EQ(line(0), "PPL · scade 30 giu 2026");
    // One workout takes the singular; the next row, with 3, takes the plural. Its assigned_split
    // is an empty string, which has to count as no split.
    EXPECT_EQ(line(1), "1 allenamento");
    EXPECT_EQ(line(2), "3 allenamenti");
    EXPECT_EQ(line(3), "Nessun programma");
    // The name is "bruno verdi", so the letter is put in upper case.
    EXPECT_EQ(m->data(m->index(1), ClientColumnModel::letterRole).toString(), "B");

    // The search ignores case and finds text inside the name: "VERDI" matches "bruno verdi".
    QTest::keyClicks(d.screen->clientSearchField(), "VERDI");
    EXPECT_EQ(d.screen->clientSearch(), "VERDI");
    EXPECT_EQ(d.screen->clientNames(), QStringList({"bruno verdi"}));
    d.screen->clientSearchField()->clear();
    QTest::keyClicks(d.screen->clientSearchField(), "zz");
    EXPECT_TRUE(d.column()->showsEmpty());
    EXPECT_EQ(d.column()->emptyText()->text(), "Nessun cliente");
    d.screen->clientSearchField()->clear();
    // Clearing the field has to bring back all four rows, not only hide the empty text.
    EXPECT_FALSE(d.column()->showsEmpty());
    EXPECT_EQ(m->rowCount(), 4);
}

// While an assignment to a card is running, that card must refuse further drops, or a repeated
// gesture would assign twice.
TEST(ClientColumn, ASplitDroppedAssignsOnceWhileItsRequestRuns)
{
    ColumnDesk d;
    // The long delay keeps the request open until answerDelayedNow releases it, so the test
    // decides when the answer arrives and never waits the full minute.
    d.app.backend().on("POST", "/api/trainer/assign_split", Reply::json(QJsonObject{}).withDelay(60000));
    const QJsonObject split{{"type", "split"}, {"id", 31}, {"name", "PPL"}};
    // Lit while the drag hovers it, "Rilascia per assegnare" in its line.
    {
        std::unique_ptr<QMimeData> data(PayloadListView::mimeFor(split));
        EXPECT_TRUE(d.hover(1, data.get()));
        EXPECT_EQ(d.column()->model()->litRow(), 1);
        // Leaving without a drop must put the card out and send nothing; the count of one request
        // further down would show a stray one.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(d.viewport(), &leave);
        EXPECT_EQ(d.column()->model()->litRow(), -1);
    }
    EXPECT_TRUE(d.drop(1, split));
    EXPECT_EQ(d.column()->model()->litRow(), -1);
    ASSERT_TRUE(waitUntil([&] { return d.app.backend().requestsTo("POST", "/api/trainer/assign_split").size() == 1; }));
    const QJsonObject sent = d.app.backend().requestsTo("POST", "/api/trainer/assign_split").at(0).json().toObject();
    // The split id stays the number 31 from the payload and the client id stays a string.
    // Comparing the whole object also rules out extra keys.
    EXPECT_EQ(sent, (QJsonObject{{"split_id", 31}, {"client_id", "c2"}}));

    // A second drop on the card while the first runs is refused and sends nothing.
    std::unique_ptr<QMimeData> again(PayloadListView::mimeFor(split));
    // Refused at the enter event already, so the card does not light and no drop can follow.
    EXPECT_FALSE(d.hover(1, again.get()));
    EXPECT_EQ(d.column()->model()->litRow(), -1);
    EXPECT_FALSE(d.drop(1, split));

    // Releases the held answer; the notice, the refresh and the freed card all depend on it.
    d.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "PPL assegnato a bruno verdi"; }));
    // The refresh reads the trainer data again.
    EXPECT_TRUE(waitUntil([&] { return d.app.backend().requestsTo("GET", "/api/trainer/data").size() == 2; }));
    // Still one, so the refused drop was not queued and sent after the answer.
    EXPECT_EQ(d.app.backend().requestsTo("POST", "/api/trainer/assign_split").size(), 1);
    // Free again: the card takes the next drop.
    std::unique_ptr<QMimeData> later(PayloadListView::mimeFor(split));
    // The guard must end with the request, otherwise the card would stay closed to drops.
    EXPECT_TRUE(d.hover(1, later.get()));
}

// One payload has a type the column does not take, the other has no type at all. Both have to be
// refused on hover, before a drop can happen.
TEST(ClientColumn, OnlyWorkoutAndSplitPayloadsLightACard)
{
    ColumnDesk d;
    const QList<QJsonObject> foreign{QJsonObject{{"type", "course"}, {"id", 4}, {"name", "Yoga"}},
                                     QJsonObject{{"id", 9}, {"name", "Squat"}, {"muscle", "Gambe"}}};
    for (const QJsonObject& payload : foreign) {
        std::unique_ptr<QMimeData> data(PayloadListView::mimeFor(payload));
        EXPECT_FALSE(d.hover(0, data.get()));
        EXPECT_EQ(d.column()->model()->litRow(), -1);
        EXPECT_FALSE(d.drop(0, payload));
    }
    // Lets queued events run, so a request sent with a short detour through the event loop would
    // still be seen below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.app.backend().requestsTo("POST", "/api/trainer/assign_split").isEmpty());
    EXPECT_TRUE(d.app.backend().requestsTo("POST", "/api/trainer/assign_workout").isEmpty());
}

// The day sent is the trainer's local day, not the UTC day. At 23:30 UTC on 9 March 2026 Rome is
// one hour ahead, so it is 00:30 on the 10th there and the request must carry 2026-03-10.
TEST(ClientColumn, AWorkoutDroppedSendsTodaysLocalDateAndAFailureShowsItsText)
{
    // Set before the desk is built and held to the end of the test, so the local date is worked
    // out in Rome whatever the machine's own zone.
    const testutil::ScopedTimeZone rome("Europe/Rome");
    ColumnDesk d;
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 9), QTime(23, 30), Qt::UTC));
    // The override comes after the screen was built, and the date sent still has to follow it.
    d.app.container().overrideWith(clockProvider, std::static_pointer_cast<Clock>(clock));
    d.app.backend().on("POST", "/api/trainer/assign_workout",
                       Reply::json(QJsonObject{{"detail", "Cliente non trovato"}}, 404));
    // The card accepts the drop although the backend will answer 404; the failure is reported
    // later by the snack.
    EXPECT_TRUE(d.drop(0, QJsonObject{{"type", "workout"}, {"id", 7}, {"title", "Forza A"}}));
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText().startsWith("Errore: "); }));
    const auto sent = d.app.backend().requestsTo("POST", "/api/trainer/assign_workout");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).json().toObject(),
              (QJsonObject{{"workout_id", 7}, {"client_id", "c1"}, {"date", "2026-03-10"}}));
    // No refresh after a failure.
    EXPECT_EQ(d.app.backend().requestsTo("GET", "/api/trainer/data").size(), 1);
}

// The date field is free text here: what the user types is sent without being parsed, and a
// refusal by the backend comes back as a notice.
TEST(ClientColumn, TheAssignSheetSendsTheDateAsTypedAndReportsAFailure)
{
    ColumnDesk d;
    d.app.backend().on("POST", "/api/trainer/assign_workout", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    AppSheet* sheet = d.screen->showAssignModal(QJsonObject{{"id", 7}, {"title", "Forza A"}});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->content()->findChild<QLabel*>("assignWorkoutTitle")->text(), "Assegna \"Forza A\"");
    auto* date = sheet->content()->findChild<QLineEdit*>("assignStartDate");
    ASSERT_TRUE(date);
    // Ten characters, the length of a date such as 2026-03-10, so the field must come filled in.
    EXPECT_EQ(date->text().size(), 10);
    // Selects the preset date so that the typing replaces it instead of adding to it.
    date->selectAll();
    QTest::keyClicks(date, "domani");
    const QList<QPushButton*> rows = sheet->content()->findChildren<QPushButton*>("assignClientRow");
    ASSERT_EQ(rows.size(), 4);
    // The buttons follow the order of the clients, so index 2 is Carla Neri, c3.
    QTest::mouseClick(rows.at(2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.app.backend().requestsTo("POST", "/api/trainer/assign_workout").size() == 1; }));
    // The sheet sends its day as start_date, while a drop on a card sends it as date to the same
    // address. The two keys are not interchangeable.
    EXPECT_EQ(d.app.backend().requestsTo("POST", "/api/trainer/assign_workout").at(0).json().toObject(),
              (QJsonObject{{"workout_id", 7}, {"client_id", "c3"}, {"start_date", "domani"}}));
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText().startsWith("Errore: "); }));
    // Longer than the bare prefix, so some error text has to follow it.
    EXPECT_GT(d.host->currentSnackText().size(), QString("Errore: ").size());
    // One read, the one at start: a failed assignment must not refresh the page.
    EXPECT_EQ(d.app.backend().requestsTo("GET", "/api/trainer/data").size(), 1);
}

TEST(ClientColumn, TheWorkoutActionsOpenTheAssignSheetOnBothLayouts)
{
    ColumnDesk d;
    for (bool mobile : {false, true}) {
        AppSheet* actions = d.screen->showWorkoutActions(QJsonObject{{"id", 7}, {"title", "Forza A"}}, mobile);
        ASSERT_TRUE(actions);
        QTest::mouseClick(ColumnDesk::button(actions, "action_assign"), Qt::LeftButton);
        // The actions sheet may still be in the host while the assign sheet arrives, so the wait
        // looks at the name of the topmost content and not at the count.
        ASSERT_TRUE(waitUntil([&] {
            return !d.host->sheets().isEmpty() && d.host->sheets().last()->content()->objectName() == "assignWorkoutSheet";
        })) << mobile;
        EXPECT_EQ(d.host->sheets().last()->content()->findChildren<QPushButton*>("assignClientRow").size(), 4);
        d.host->sheets().last()->close();
        // The second layout has to start without sheets, or the wait above could find the old one.
        ASSERT_TRUE(d.sheetsGone());
    }
}

// The cases vary the client's fields and compare the status tile and the body values. at_risk and
// "A Rischio" both give the red status, while active and inactive both read "Attivo" in green.
// Values come in the order goal, weight, height, gender.
TEST(ClientColumn, TheModalShowsStatusAndBodyData)
{
    struct Case {
        QJsonObject extra;
        QString status;
        bool red;
        QStringList values;
    };
    // Weight gets one decimal (72 gives "72.0 kg") and height is rounded (165.4 gives 165, 179.6
    // gives 180). build_muscle and female are translated, while the unknown "yoga" and "nb" appear
    // as they are. The third case has height and gender but neither weight nor goal, and shows no
    // body data at all.
    const QList<Case> cases{
        {{{"status", "at_risk"}, {"weight", 72}, {"height_cm", 165.4}}, "A Rischio", true, {"72.0 kg", "165 cm"}},
        {{{"status", "A Rischio"}, {"fitness_goal", "build_muscle"}, {"gender", "female"}}, "A Rischio", true, {"Massa", "F"}},
        {{{"status", "active"}, {"height_cm", 180}, {"gender", "male"}}, "Attivo", false, {}},
        {{{"status", "inactive"}, {"weight", 80}, {"height_cm", 179.6}, {"fitness_goal", "yoga"}, {"gender", "nb"}},
         "Attivo",
         false,
         {"yoga", "80.0 kg", "180 cm", "nb"}},
    };
    for (const Case& c : cases) {
        // A fresh desk for each case, with one client and neither workouts nor splits in the
        // answer, so the page also has to cope with those keys being absent.
        ColumnDesk d(QJsonObject{{"clients", QJsonArray{columnClient("c9", "Zoe", c.extra)}}});
        AppSheet* modal = d.tapCard(0);
        ASSERT_TRUE(modal);
        auto* status = modal->content()->findChild<QLabel*>("clientStatusText");
        ASSERT_TRUE(status);
        EXPECT_EQ(status->text(), c.status);
        EXPECT_EQ(status->property("colour").toString(),
                  (c.red ? TrainerWorkoutsPalette::red : TrainerWorkoutsPalette::green).name());
        QWidget* box = modal->content()->findChild<QWidget*>("clientBodyData");
        // Without values the whole box must be missing, not just empty.
        EXPECT_EQ(box != nullptr, !c.values.isEmpty());
        QStringList values;
        if (box)
            for (QLabel* v : box->findChildren<QLabel*>("clientStatValue"))
                values << v->text();
        EXPECT_EQ(values, c.values);
    }
}

// Each action has to close the modal it was chosen from, which is why the sheets are waited for
// between the steps.
TEST(ClientColumn, ModalActionsLeadToTheAgendaTheDietNoticeAndTheSplitPicker)
{
    ColumnDesk d;
    AppSheet* modal = d.tapCard(0);
    QTest::mouseClick(ColumnDesk::button(modal, "modalBook"), Qt::LeftButton);
    EXPECT_EQ(d.app.container().read(appNavigatorProvider)->lastLocation(), "/trainer/schedule");
    ASSERT_TRUE(d.sheetsGone());

    modal = d.tapCard(0);
    QTest::mouseClick(ColumnDesk::button(modal, "modalDiet"), Qt::LeftButton);
    EXPECT_EQ(d.host->currentSnackText(), "Gestione dieta - Prossimamente");
    ASSERT_TRUE(d.sheetsGone());

    d.app.backend().on("POST", "/api/trainer/assign_split", Reply::json(QJsonObject{}));
    modal = d.tapCard(3);
    QTest::mouseClick(ColumnDesk::button(modal, "modalSplit"), Qt::LeftButton);
    // The picker takes the modal's place; waiting for its name avoids catching the modal while it
    // closes.
    ASSERT_TRUE(waitUntil([&] {
        return !d.host->sheets().isEmpty() && d.host->sheets().last()->content()->objectName() == "assignSplitSheet";
    }));
    AppSheet* picker = d.host->sheets().last();
    EXPECT_EQ(picker->content()->findChild<QLabel*>("assignSplitTitle")->text(), "Assegna Split a Dario");
    const QList<QPushButton*> rows = picker->content()->findChildren<QPushButton*>("splitPickerRow");
    // The default data holds a single split, so the picker has one row.
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(rows.at(0), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "PPL assegnato a Dario"; }));
    // Row 3 is Dario, so the client id has to be c4: the picker must keep the client whose modal
    // opened it.
    EXPECT_EQ(d.app.backend().requestsTo("POST", "/api/trainer/assign_split").at(0).json().toObject(),
              (QJsonObject{{"split_id", 31}, {"client_id", "c4"}}));
}

// With nothing to choose from, the button must give a notice at once and leave no sheet open.
TEST(ClientColumn, NoSplitsGivesTheNoticeAndNoPicker)
{
    ColumnDesk d(columnData(QJsonArray{}));
    AppSheet* modal = d.tapCard(0);
    QTest::mouseClick(ColumnDesk::button(modal, "modalSplit"), Qt::LeftButton);
    EXPECT_EQ(d.host->currentSnackText(), "Nessuno split disponibile. Creane uno prima.");
    EXPECT_TRUE(d.sheetsGone());
}

TEST(ClientColumn, TheChatOpensOnTheExistingConversationOrReportsTheFailure)
{
    ColumnDesk d;
    // The first conversation belongs to another user, so taking the first entry would open k1
    // instead of Bruno's k7. The match has to go by other_user_id.
    d.app.backend().on("GET", "/api/messages/conversations",
                       Reply::json(QJsonArray{QJsonObject{{"id", "k1"}, {"other_user_id", "zz"}},
                                              QJsonObject{{"id", "k7"}, {"other_user_id", "c2"}, {"other_user_name", "Bruno"}}}));
    QTest::mouseClick(ColumnDesk::button(d.tapCard(1), "modalChat"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.chats.size() == 1; }));
    EXPECT_EQ(d.chats.at(0).value("id").toString(), "k7");

    QTest::mouseClick(ColumnDesk::button(d.tapCard(3), "modalChat"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.chats.size() == 2; }));
    // Dario has no conversation, so the chat opens without an id but with his name. A missing id
    // and an empty one both read as "" here.
    EXPECT_EQ(d.chats.at(1).value("id").toString(), "");
    EXPECT_EQ(d.chats.at(1).value("other_user_name").toString(), "Dario");

    // Registers the same route again, so from here on the list of conversations fails.
    d.app.backend().on("GET", "/api/messages/conversations", Reply::json(QJsonObject{{"detail", "down"}}, 500));
    QTest::mouseClick(ColumnDesk::button(d.tapCard(0), "modalChat"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText().startsWith("Errore apertura chat: "); }));
    // Still two: a failed lookup must not open a chat.
    EXPECT_EQ(d.chats.size(), 2);
}

TEST(ClientColumn, TheStatusTileOpensTheMetricsSheet)
{
    ColumnDesk d;
    AppSheet* modal = d.tapCard(1);
    QTest::mouseClick(ColumnDesk::button(modal, "clientStatusTile"), Qt::LeftButton);
    // The cast gives null for any other content, so the wait ends only when the topmost sheet is
    // the metrics sheet.
    ASSERT_TRUE(waitUntil([&] {
        return !d.host->sheets().isEmpty() && qobject_cast<ClientMetricsSheet*>(d.host->sheets().last()->content());
    }));
    auto* sheet = qobject_cast<ClientMetricsSheet*>(d.host->sheets().last()->content());
    EXPECT_EQ(sheet->findChild<QLabel*>("metricsSubtitle")->text(), "Analisi Prestazioni per bruno verdi");
    // The desk sets no answers for the metrics routes, so loading has to come to an end without
    // them.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
    // c2 belongs to row 1, the card that was tapped, and its streak has to be asked for exactly
    // once.
    EXPECT_EQ(d.app.backend().requestsTo("GET", "/api/trainer/client/c2/week-streak").size(), 1);
    QTest::mouseClick(sheet->findChild<QPushButton*>("metricsClose"), Qt::LeftButton);
    EXPECT_TRUE(d.sheetsGone());
    // Opens the modal again, since moving on to the metrics closed the first one, to test its own
    // close button.
    QTest::mouseClick(ColumnDesk::button(d.tapCard(1), "clientModalClose"), Qt::LeftButton);
    EXPECT_TRUE(d.sheetsGone());
}
