#include "core/theme/theme.h"
#include "features/chat/chat_list_paint.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/appointments_sheet.h"
#include "workspaces/client/client_provider.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// A null id leaves the key out of the record altogether, which is how the row without an id is
// made. The default of 3 days is what later reads "3 giorni rimasti per annullare".
QJsonObject apptRow(const char* id, const char* status, bool canCancel, int days = 3)
{
    QJsonObject o{{"status", status}, {"can_cancel", canCancel}, {"cancel_days_remaining", days},
                  {"date", "2026-01-12"}, {"time", "10:00"}, {"trainer_name", "Marco"},
                  {"session_type", "Personal training"}};
    if (id)
        o.insert("id", id);
    return o;
}

// A signed-in client with the appointments sheet open over a window.
class AppointmentsSheetTest : public ::testing::Test {
protected:
    AppointmentsSheetTest()
    {
        // The session and the default replies are in place before a sheet can ask for data. A test
        // that needs another cancel answer registers the same route again before it taps.
        app.storeSession("tok-1", testutil::TestApp::storedUser("u1", "giulia", "tok-1"));
        app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"name", "Giulia"}}));
        app.backend().on("POST", "/api/appointments/:id/cancel", Reply::json(QJsonObject{{"ok", true}}));
        window.resize(900, 800);
        overlay = new OverlayHost(&window);
        window.show();
    }
    // Runs while the members are still alive, so held replies, closing sheets and pending events
    // are dealt with before the window and the app go away.
    ~AppointmentsSheetTest() override
    {
        app.backend().answerDelayedNow();
        for (AppSheet* s : overlay->sheets())
            s->close();
        QCoreApplication::processEvents();
    }
    // Registers the list reply before showing the sheet, since showing it starts the load. Returns
    // null when no content was found, so callers wrap it in ASSERT_TRUE.
    AppointmentsContent* open(const QJsonArray& rows)
    {
        app.backend().on("GET", "/api/client/appointments", Reply::json(rows));
        showAppointmentsSheet(&window, app.container());
        content = window.findChild<AppointmentsContent*>();
        // EXPECT is needed here: a fatal ASSERT returns without a value, which does not compile in
        // a function that returns a pointer.
        EXPECT_TRUE(content);
        if (content) {
            EXPECT_TRUE(waitUntil([&] { return !content->isLoading(); }));
            testutil::finishAnimations(&window);
            // tapCancel() works from visualRect(), which gives no usable position until the list
            // has been laid out with a real width.
            EXPECT_TRUE(waitUntil([&] { return content->list()->viewport()->width() > 0; }));
        }
        return content;
    }
    // Built afresh from the model's current record on every call, so the same index shows the
    // change after a cancel.
    AppointmentRowView row(int i) const { return AppointmentRowView::of(content->model()->record(i)); }
    // The cancel control is an area worked out by the delegate, not a child widget, so there is no
    // button to find. visualRect() is in viewport coordinates, hence the click goes to the
    // viewport.
    void tapCancel(int i)
    {
        QListView* list = content->list();
        const QRect r = AppointmentsDelegate::cancelRect(list->visualRect(content->model()->index(i)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    QWidget* dialog(const char* name) const { return window.findChild<QWidget*>(QLatin1String(name)); }
    void answer(const char* button)
    {
        // A fatal failure in here ends this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return window.findChild<QPushButton*>(QLatin1String(button)) != nullptr; }));
        testutil::finishAnimations(&window);
        auto* b = window.findChild<QPushButton*>(QLatin1String(button));
        // The click lands on the button's centre, so the button must have a size and be visible
        // first.
        ASSERT_TRUE(waitUntil([&] { return b->width() > 0 && b->isVisible(); }));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Counts posts for the id a1, so a test that relies on this has to give its row that id.
    int cancels() { return app.backend().requestsTo("POST", "/api/appointments/a1/cancel").size(); }

    // Declared before the window, so it is destroyed after it and the widgets go while the app
    // still exists.
    testutil::TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
    // Set by open(). It is a plain pointer and does not turn null when the sheet is deleted, so
    // call open() again before using it after that.
    AppointmentsContent* content = nullptr;
};

TEST_F(AppointmentsSheetTest, BadgesAndControlsFollowTheStatus)
{
    struct Row {
        const char* status;
        const char* badge;
        QColor colour;
        bool known;
        bool control;
    };
    // Statuses outside the known set still get a badge and keep the cancel control. no_show has a
    // label of its own but counts as not known, just like the invented rescheduled_twice.
    const Row rows[] = {
        {"pending_trainer", "In attesa del trainer", QColor::fromRgba(0xFFEAB308), true, true},
        {"pending", "In attesa", QColor::fromRgba(0xFFEAB308), true, true},
        {"confirmed", "Confermato", AppColors::success, true, true},
        {"no_show", "Assente", AppColors::textSecondary, false, true},
        {"rescheduled_twice", "Sconosciuto", AppColors::textSecondary, false, true},
        {"cancelled", "Annullato", AppColors::error, true, false},
        {"canceled", "Annullato", AppColors::error, true, false},
        {"completed", "Completato", QColor::fromRgba(0xFF60A5FA), true, false},
    };
    QJsonArray list;
    for (const Row& r : rows)
        list.append(apptRow("a1", r.status, true));
    ASSERT_TRUE(open(list));
    ASSERT_EQ(content->model()->rowCount(), int(std::size(rows)));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const AppointmentRowView v = row(i);
        EXPECT_EQ(v.badge, QString::fromUtf8(rows[i].badge)) << rows[i].status;
        EXPECT_EQ(v.badgeColour, rows[i].colour) << rows[i].status;
        EXPECT_EQ(v.badgeKnown, rows[i].known) << rows[i].status;
        EXPECT_EQ(v.cancelOffered, rows[i].control) << rows[i].status;
        EXPECT_EQ(v.windowLine.isEmpty(), !rows[i].control) << rows[i].status;
    }
    EXPECT_EQ(row(0).windowLine, QStringLiteral("3 giorni rimasti per annullare"));
    EXPECT_EQ(row(0).with, QStringLiteral("con Marco"));
}

TEST_F(AppointmentsSheetTest, CancelDialogTextsFollowPaymentAndWindow)
{
    struct Row {
        QJsonObject record;
        const char* window;
        const char* refund; // nullptr: no orange box
    };
    // One day left checks the singular "1 giorno", and the price 35 has to appear as €35.00.
    QJsonObject paid = apptRow("a1", "confirmed", true, 1);
    paid.insert("payment_status", "paid");
    paid.insert("price", 35);
    // Paid but with price 0: there is nothing to give back, so no refund text is expected. Zero
    // days left picks the sentence without a number.
    QJsonObject free = apptRow("a1", "confirmed", true, 0);
    free.insert("payment_status", "paid");
    free.insert("price", 0);
    // An authorized payment gets its text even at price 0, so here the payment status decides and
    // not the amount.
    QJsonObject held = apptRow("a1", "confirmed", true, 5);
    held.insert("payment_status", "authorized");
    held.insert("price", 0);
    held.remove("trainer_name");
    const Row rows[] = {
        {paid, "Hai ancora 1 giorno per annullare e ricevere un rimborso completo.",
         "L'importo di €35.00 verrà rimborsato sulla tua carta entro 5-10 giorni lavorativi."},
        {free, "Stai annullando proprio entro la finestra consentita.", nullptr},
        {held, "Hai ancora 5 giorni per annullare e ricevere un rimborso completo.",
         "La pre-autorizzazione verrà annullata. Nessun importo è stato addebitato sulla tua carta."},
    };
    for (const Row& r : rows) {
        const AppointmentCancelTexts t = AppointmentCancelTexts::of(r.record);
        EXPECT_EQ(t.window, QString::fromUtf8(r.window));
        EXPECT_EQ(t.refund.has_value(), r.refund != nullptr);
        // Both sides are tested before the dereference, so a mismatch is reported by the check
        // above instead of reading an empty optional.
        if (r.refund && t.refund) {
            EXPECT_EQ(*t.refund, QString::fromUtf8(r.refund));
        }
    }
    EXPECT_EQ(AppointmentCancelTexts::of(held).question,
              QStringLiteral("Sei sicuro di voler annullare l'appuntamento del 2026-01-12?"));

    // The dialog shown for the free row has the window box and no refund box.
    ASSERT_TRUE(open(QJsonArray{free}));
    tapCancel(0);
    ASSERT_TRUE(waitUntil([&] { return dialog("appointmentCancelDialog") != nullptr; }));
    EXPECT_EQ(static_cast<QLabel*>(dialog("appointmentWindowBox"))->text(),
              QStringLiteral("Stai annullando proprio entro la finestra consentita."));
    // findChild() also finds hidden widgets, so null means the box was not created at all.
    EXPECT_EQ(dialog("appointmentRefundBox"), nullptr);
    answer("appointmentCancelNo");
    // A closed dialog may still be a child of the window for a while, so hidden counts as closed
    // too.
    ASSERT_TRUE(waitUntil([&] { return !dialog("appointmentCancelDialog") || !dialog("appointmentCancelDialog")->isVisible(); }));
    EXPECT_EQ(cancels(), 0);
    EXPECT_EQ(row(0).badge, QStringLiteral("Confermato"));
}

TEST_F(AppointmentsSheetTest, ConfirmedCancelShowsTheRowCancelledAndTheSnackAfterTheAnswer)
{
    // The 200 ms delay leaves a gap between the request and its answer, in which the next checks
    // look at the row.
    app.backend().on("POST", "/api/appointments/:id/cancel", Reply::json(QJsonObject{{"ok", true}}).withDelay(200));
    ASSERT_TRUE(open(QJsonArray{apptRow("a1", "confirmed", true)}));
    const int appointmentReads = app.backend().requestsTo("GET", "/api/client/appointments").size();
    tapCancel(0);
    answer("appointmentCancelYes");
    ASSERT_TRUE(waitUntil([&] { return cancels() == 1; }));
    // The request has arrived but its answer is still held back: the row already reads cancelled,
    // while the snack has to wait for the answer.
    EXPECT_EQ(row(0).badge, QStringLiteral("Annullato"));
    EXPECT_FALSE(row(0).cancelOffered);
    EXPECT_NE(overlay->currentSnackText(), QStringLiteral("Appuntamento annullato"));
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Appuntamento annullato"); }));
    // A default QJsonValue is null, so the reason key must be sent with null and not left out.
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/appointments/a1/cancel").first().json(),
              QJsonValue(QJsonObject{{"cancellation_reason", QJsonValue()}}));
    EXPECT_TRUE(waitUntil(
        [&] { return app.backend().requestsTo("GET", "/api/client/appointments").size() > appointmentReads; }));
}

TEST_F(AppointmentsSheetTest, FailedCancelPutsTheRowBack)
{
    app.backend().on("POST", "/api/appointments/:id/cancel",
                     Reply::json(QJsonObject{{"detail", "Finestra chiusa"}}, 409));
    ASSERT_TRUE(open(QJsonArray{apptRow("a1", "pending", true)}));
    tapCancel(0);
    answer("appointmentCancelYes");
    // Waits for the prefix alone, so a wrong message fails in the next check with its full text
    // instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText().startsWith(QStringLiteral("Errore: ")); }));
    EXPECT_EQ(overlay->currentSnackText(), QStringLiteral("Errore: Finestra chiusa"));
    // The row is back to its pending label and can be cancelled again.
    EXPECT_EQ(row(0).badge, QStringLiteral("In attesa"));
    EXPECT_TRUE(row(0).cancelOffered);
}

TEST_F(AppointmentsSheetTest, BlockedRowShowsTheReasonAndSendsNothing)
{
    QJsonObject blocked = apptRow("a1", "confirmed", false);
    blocked.insert("cancel_blocked_reason", "Mancano meno di 24 ore");
    ASSERT_TRUE(open(QJsonArray{blocked}));
    // The record still says 3 days remaining, but can_cancel false wins and replaces the
    // countdown.
    EXPECT_EQ(row(0).windowLine, QStringLiteral("Cancellazione non più disponibile"));
    tapCancel(0);
    ASSERT_TRUE(waitUntil([&] { return dialog("appointmentBlockedDialog") != nullptr; }));
    EXPECT_EQ(static_cast<QLabel*>(dialog("appointmentBlockedReason"))->text(), QStringLiteral("Mancano meno di 24 ore"));
    answer("appointmentBlockedOk");
    // Lets a request started by closing the dialog reach the backend before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(cancels(), 0);
}

TEST_F(AppointmentsSheetTest, RowWithoutIdOffersNoCancelAndEmptyListShowsTheBlock)
{
    ASSERT_TRUE(open(QJsonArray{apptRow(nullptr, "confirmed", true)}));
    EXPECT_FALSE(row(0).cancelOffered);
    tapCancel(0);
    // The tap goes through the view and this call goes round it, so the refusal must hold in
    // cancelRow() as well.
    testutil::run(content->cancelRow(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog("appointmentCancelDialog"), nullptr);
    EXPECT_TRUE(app.backend().requestsTo("POST", "/api/appointments//cancel").isEmpty());
    for (AppSheet* s : overlay->sheets())
        s->close();
    testutil::finishAnimations(&window);
    ASSERT_TRUE(waitUntil([&] {
        // processEvents() does not deliver deferred deletes, so they are sent by hand. The old
        // content must be gone, or findChild() in open() could return it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.findChild<AppointmentsContent*>() == nullptr;
    }));

    // Without this the second open() could show the list kept from the first one instead of
    // reading the new empty reply.
    app.container().invalidate(appointmentsProvider);
    ASSERT_TRUE(open(QJsonArray{}));
    EXPECT_TRUE(content->emptyState()->isVisible());
    EXPECT_EQ(content->emptyState()->text(), QStringLiteral("Nessun appuntamento"));
}

} // namespace
