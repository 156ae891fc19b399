#include "core/platform/clock.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/agenda/agenda_requests.h"
#include "workspaces/trainer/agenda/trainer_schedule_screen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// payment decides whether declining shows the refund notice; the tests use "card" for a request
// that does and "cash" for one that does not.
QJsonObject requestsAppointment(const QString& id, const QString& name, const QString& payment)
{
    return {{"id", id},           {"client_name", name}, {"date", "2026-03-04"}, {"time", "18:00"},
            {"end_time", "19:00"}, {"price", 30},        {"payment_method", payment}};
}

// The agenda with requests waiting, in a window with its overlay host.
struct RequestsDesk {
    // Declared before the window, so the container outlives the screen that was built with it.
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    TrainerScheduleScreen* screen = nullptr;

    // The default width of 800 gives the narrow layout. The routes are set before the screen is
    // built, so its first reads find their answers.
    RequestsDesk(const QJsonArray& pending, const QJsonArray& changes, int width = 800)
    {
        app.backend().on("GET", "/api/trainer/data", Reply::json(QJsonObject{{"name", "Luca"}}));
        app.backend().on("GET", "/api/trainer/appointments/pending", Reply::json(pending));
        app.backend().on("GET", "/api/trainer/plan-change-requests", Reply::json(changes));
        window.resize(width, 900);
        // The clock stands at 2 March 2026, 09:00 UTC, so the appointments of 4 March stay in the
        // future whatever day the tests run.
        screen = new TrainerScheduleScreen(
            app.container(), std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)),
            &window);
        // The window has no layout, so the screen does not follow its size; a test that resizes
        // the window must set this again.
        screen->setGeometry(window.rect());
        // Created after the screen, so that sheets and messages lie above it.
        host = new OverlayHost(&window);
        window.show();
        // Waits until the screen has moved on to page index 2 or beyond before a test touches it.
        EXPECT_TRUE(waitUntil([this] { return screen->pages()->currentIndex() >= 2; }));
    }
    // The screen has one section per layout, and this gives the one for the current width. Ask
    // again after a resize rather than keeping the pointer.
    TrainerPendingSection* pending() const { return screen->pendingSection(screen->isWide()); }
    // Searches the current section on each call, so tests do not hold on to a card across a
    // reload. Gives nullptr when the request is not listed.
    PendingAppointmentCard* card(const QString& id) const
    {
        for (PendingAppointmentCard* c : pending()->cards())
            if (c->requestId() == id)
                return c;
        return nullptr;
    }
    int posts(const QString& path) { return int(app.backend().requestsTo("POST", path).size()); }
    int pendingReads()
    {
        return int(app.backend().requestsTo("GET", "/api/trainer/appointments/pending").size());
    }
    // A tap on a button of the decline dialog once it is laid out where the user sees it.
    void clickInDialog(const char* name)
    {
        auto* b = declineDialog() ? declineDialog()->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
        // ASSERT leaves just this helper, not the test that called it, so a missing button is
        // reported here and the test carries on.
        ASSERT_NE(b, nullptr);
        // The dialog grows into place: wait until it and the button have their size.
        AppSheet* sheet = declineDialog();
        // mouseClick aims at the button's middle, which is not a useful point until the panel and
        // the button have reached their size.
        ASSERT_TRUE(waitUntil([&] { return sheet->panelGeometry().width() >= 320 && b->height() >= 20; }));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Recognises the dialog by a named child, since other sheets could be open on the same host.
    AppSheet* declineDialog() const
    {
        for (AppSheet* s : host->sheets())
            if (s->findChild<QWidget*>("declineDialog"))
                return s;
        return nullptr;
    }
};

} // namespace

TEST(TrainerAgendaPending, SectionsShowCountsOnlyWhenThereIsSomething)
{
    const QJsonArray three{requestsAppointment("1", "Anna", "cash"), requestsAppointment("2", "Bruno", "card"),
                           requestsAppointment("3", "Carla", "cash")};
    // At the default width the long title is expected; the wide layout below shortens it but keeps
    // the count.
    RequestsDesk d(three, QJsonArray{});
    ASSERT_TRUE(waitUntil([&] { return d.pending()->isVisible(); }));
    EXPECT_EQ(d.pending()->title()->text(), "In attesa di conferma (3)");
    EXPECT_EQ(d.pending()->cards().size(), 3);
    d.window.resize(1280, 900);
    // Without this the screen would keep its 800 pixels and never turn wide.
    d.screen->setGeometry(d.window.rect());
    QCoreApplication::processEvents();
    ASSERT_TRUE(d.screen->isWide());
    EXPECT_EQ(d.pending()->title()->text(), "In attesa (3)");

    // Empty and failed reads leave no trace in either layout.
    for (const Reply& r : {Reply::json(QJsonArray{}), Reply::json(QJsonObject{{"detail", "x"}}, 500)}) {
        RequestsDesk e(QJsonArray{}, QJsonArray{});
        e.app.backend().on("GET", "/api/trainer/appointments/pending", r);
        ASSERT_TRUE(waitUntil([&] { return e.pendingReads() >= 1; }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(e.screen->pendingSection(false)->isVisible());
        // isVisibleTo() leaves aside whether the screen itself is on show and asks whether the
        // section would appear with it.
        EXPECT_FALSE(e.screen->pendingSection(true)->isVisibleTo(e.screen));
    }
}

TEST(TrainerAgendaPending, AcceptPostsOnceReloadsAndConfirms)
{
    RequestsDesk d(QJsonArray{requestsAppointment("a7", "Anna", "cash")}, QJsonArray{});
    ASSERT_TRUE(waitUntil([&] { return d.card("a7") != nullptr; }));
    // The delay keeps the request open long enough to check the disabled buttons and try further
    // taps.
    d.app.backend().on("POST", "/api/trainer/appointments/a7/accept",
                       Reply::json(QJsonObject{{"status", "confirmed"}}).withDelay(300));
    // Taken before the tap, so a later read can be put down to the accept.
    const int readsBefore = d.pendingReads();
    QTest::mouseClick(d.card("a7")->acceptButton(), Qt::LeftButton);
    // While the answer runs both buttons are off: a second tap sends nothing.
    EXPECT_FALSE(d.card("a7")->acceptButton()->isEnabled());
    EXPECT_FALSE(d.card("a7")->declineButton()->isEnabled());
    QTest::mouseClick(d.card("a7")->acceptButton(), Qt::LeftButton);
    QTest::mouseClick(d.card("a7")->declineButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "Appuntamento confermato"; }));
    EXPECT_EQ(d.posts("/api/trainer/appointments/a7/accept"), 1);
    // The tap on the disabled decline button must not have opened its dialog either.
    EXPECT_EQ(d.declineDialog(), nullptr);
    const QJsonValue body = d.app.backend().requestsTo("POST", "/api/trainer/appointments/a7/accept").first().json();
    // The accept carries no data; both a missing body and an empty object are accepted here.
    EXPECT_TRUE(body.isNull() || (body.isObject() && body.toObject().isEmpty()));
    ASSERT_TRUE(waitUntil([&] { return d.pendingReads() > readsBefore; }));
}

TEST(TrainerAgendaPending, FailedAcceptSaysWhyAndKeepsTheRequest)
{
    RequestsDesk d(QJsonArray{requestsAppointment("a8", "Anna", "cash")}, QJsonArray{});
    ASSERT_TRUE(waitUntil([&] { return d.card("a8") != nullptr; }));
    // The message shown is built from the answer's detail, with "Errore: " in front.
    d.app.backend().on("POST", "/api/trainer/appointments/a8/accept",
                       Reply::json(QJsonObject{{"detail", "Slot già occupato"}}, 409));
    const int readsBefore = d.pendingReads();
    QTest::mouseClick(d.card("a8")->acceptButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "Errore: Slot già occupato"; }));
    // After a failure the list is not read again; the card stays and its button works again, so
    // the trainer can retry.
    EXPECT_EQ(d.pendingReads(), readsBefore);
    ASSERT_NE(d.card("a8"), nullptr);
    EXPECT_TRUE(d.card("a8")->acceptButton()->isEnabled());
}

TEST(TrainerAgendaPending, DeclineSendsTheReasonAsTypedOrNoBody)
{
    // One request paid by card and one in cash, to see the dialog with and without the refund
    // notice.
    RequestsDesk d(QJsonArray{requestsAppointment("c1", "Carla", "card"), requestsAppointment("c2", "Dario", "cash")},
                   QJsonArray{});
    ASSERT_TRUE(waitUntil([&] { return d.card("c1") && d.card("c2"); }));
    // refunded in the answer, not the payment method, decides the final message: c1 reports the
    // refund, while c2's empty answer gives the short text.
    d.app.backend().on("POST", "/api/trainer/appointments/c1/decline", Reply::json(QJsonObject{{"refunded", true}}));
    d.app.backend().on("POST", "/api/trainer/appointments/c2/decline", Reply::json(QJsonObject{}));

    // "card": the refund notice; the line names client, day and time; "Annulla" sends nothing.
    QTest::mouseClick(d.card("c1")->declineButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.declineDialog() != nullptr; }));
    AppSheet* dialog = d.declineDialog();
    EXPECT_NE(dialog->findChild<QLabel*>("refundNotice"), nullptr);
    auto* refundIcon = dialog->findChild<IconsaxIcon*>("refundNoticeIcon");
    ASSERT_NE(refundIcon, nullptr);
    EXPECT_EQ(refundIcon->name(), "info");
    // A name alone would also pass for an icon the set does not have, which is why isKnown() is
    // checked too.
    EXPECT_TRUE(refundIcon->isKnown());
    bool line = false;
    // Searches all labels, since the line has no object name. 2026-03-04 at 18:00 has to read "4
    // mar 2026 alle 18:00", with the month in Italian and no leading zero.
    for (QLabel* l : dialog->findChildren<QLabel*>())
        line = line || l->text() == QStringLiteral("Carla — 4 mar 2026 alle 18:00");
    EXPECT_TRUE(line);
    d.clickInDialog("declineCancel");
    ASSERT_TRUE(waitUntil([&] { return d.declineDialog() == nullptr; }));
    // The card is locked while its dialog is open, so cancelling has to unlock it or the next tap
    // would do nothing.
    ASSERT_TRUE(waitUntil([&] { return d.card("c1")->declineButton()->isEnabled(); }));
    EXPECT_EQ(d.posts("/api/trainer/appointments/c1/decline"), 0);
    EXPECT_TRUE(d.host->currentSnackText().isEmpty());

    // Two blanks are a reason, sent as they are.
    QTest::mouseClick(d.card("c1")->declineButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.declineDialog() != nullptr; }));
    // Blanks are typed to show that the reason is not trimmed: trimming would turn it into the
    // case without a body.
    QTest::keyClicks(d.declineDialog()->findChild<QPlainTextEdit*>("declineReason"), "  ");
    d.clickInDialog("declineConfirm");
    ASSERT_TRUE(waitUntil([&] { return d.posts("/api/trainer/appointments/c1/decline") == 1; }));
    EXPECT_EQ(d.app.backend().requestsTo("POST", "/api/trainer/appointments/c1/decline").first().json(),
              QJsonValue(QJsonObject{{"reason", "  "}}));
    ASSERT_TRUE(waitUntil(
        [&] { return d.host->currentSnackText() == QStringLiteral("Prenotazione rifiutata — rimborso effettuato"); }));

    // No reason: no body at all; not refunded.
    QTest::mouseClick(d.card("c2")->declineButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.declineDialog() != nullptr; }));
    EXPECT_EQ(d.declineDialog()->findChild<QLabel*>("refundNotice"), nullptr);
    d.clickInDialog("declineConfirm");
    ASSERT_TRUE(waitUntil([&] { return d.posts("/api/trainer/appointments/c2/decline") == 1; }));
    // Looks at the raw body, because an empty reason must not be sent even as an empty object.
    EXPECT_TRUE(d.app.backend().requestsTo("POST", "/api/trainer/appointments/c2/decline").first().body.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "Prenotazione rifiutata"; }));
}

TEST(TrainerChangeRequests, ApproveAndRejectLeaveTheListLocally)
{
    // The second request has no target and an empty name, so it goes through the fallbacks:
    // "Allenamento" for both type and title, and "?" for the initial.
    const QJsonArray changes{
        QJsonObject{{"id", 5}, {"client_name", "giulia"}, {"target_type", "split"}, {"target_title", "Push Pull Legs"},
                    {"message", "Posso cambiare?"}},
        QJsonObject{{"id", 6}, {"client_name", ""}}};
    RequestsDesk d(QJsonArray{}, changes);
    TrainerChangeRequestsSection* section = d.screen->changeRequests();
    ASSERT_TRUE(waitUntil([&] { return section->isVisible(); }));
    EXPECT_EQ(section->title()->text(), "Richieste modifica (2)");
    QWidget* first = section->cardFor(5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->findChild<QLabel*>("requestTarget")->text(), "Split · Push Pull Legs");
    EXPECT_EQ(first->findChild<QLabel*>("requestInitial")->text(), "G");
    EXPECT_EQ(section->cardFor(6)->findChild<QLabel*>("requestTarget")->text(), "Allenamento · Allenamento");
    EXPECT_EQ(section->cardFor(6)->findChild<QLabel*>("requestInitial")->text(), "?");

    // Far longer than the test should take: the answer comes when answerDelayedNow() releases it,
    // so the busy checks do not race against a timer.
    d.app.backend().on("POST", "/api/trainer/plan-change-requests/5/respond",
                       Reply::json(QJsonObject{{"ok", true}}).withDelay(60000));
    QTest::mouseClick(first->findChild<QPushButton*>("approveButton"), Qt::LeftButton);
    ASSERT_TRUE(section->isBusy(5));
    // Looked up again after the tap, so the checks do not depend on the earlier card having
    // survived the change to busy.
    QWidget* busyCard = section->cardFor(5);
    EXPECT_FALSE(busyCard->findChild<QPushButton*>("approveButton")->isEnabled());
    EXPECT_FALSE(busyCard->findChild<QPushButton*>("rejectButton")->isEnabled());
    EXPECT_NE(busyCard->findChild<QWidget*>("approveSpinner"), nullptr);
    // Busy is kept per request: answering 5 must not lock 6.
    EXPECT_TRUE(section->cardFor(6)->findChild<QPushButton*>("approveButton")->isEnabled());
    // A tap on the disabled button; had it been sent, a second post to the same path would appear
    // in the count below.
    QTest::mouseClick(busyCard->findChild<QPushButton*>("rejectButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.posts("/api/trainer/plan-change-requests/5/respond") == 1; }));
    EXPECT_TRUE(section->isBusy(5));
    d.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "Richiesta approvata"; }));
    EXPECT_EQ(d.posts("/api/trainer/plan-change-requests/5/respond"), 1);
    EXPECT_EQ(d.app.backend().requestsTo("POST", "/api/trainer/plan-change-requests/5/respond").first().json(),
              QJsonValue(QJsonObject{{"decision", "approved"}}));
    // The count falls from 2 to 1 because the answered request is removed from the list in memory.
    EXPECT_EQ(section->title()->text(), "Richieste modifica (1)");
    EXPECT_EQ(section->cardFor(5), nullptr);

    // A failed answer leaves the request; then a rejection empties and hides the section.
    d.app.backend().on("POST", "/api/trainer/plan-change-requests/6/respond", Reply::json(QJsonObject{}, 500));
    QTest::mouseClick(section->cardFor(6)->findChild<QPushButton*>("rejectButton"), Qt::LeftButton);
    // This answer has no detail, so the message is the bare "Errore".
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "Errore"; }));
    ASSERT_NE(section->cardFor(6), nullptr);
    EXPECT_TRUE(section->cardFor(6)->findChild<QPushButton*>("rejectButton")->isEnabled());
    // The same path now succeeds, so the second tap shows that the request can be answered again
    // after a failure.
    d.app.backend().on("POST", "/api/trainer/plan-change-requests/6/respond", Reply::json(QJsonObject{}));
    QTest::mouseClick(section->cardFor(6)->findChild<QPushButton*>("rejectButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "Richiesta rifiutata"; }));
    // The last request is gone, so the section hides itself instead of showing a count of zero.
    EXPECT_FALSE(section->isVisible());
    // last(), because the failed attempt before it was recorded on the same path.
    EXPECT_EQ(d.app.backend().requestsTo("POST", "/api/trainer/plan-change-requests/6/respond").last().json(),
              QJsonValue(QJsonObject{{"decision", "rejected"}}));
    // Read once: the answers did not reload the list.
    EXPECT_EQ(d.app.backend().requestsTo("GET", "/api/trainer/plan-change-requests").size(), 1);
}

TEST(TrainerChangeRequests, NothingPendingOrAFailedLoadShowsNothing)
{
    // An empty list and a failed read must look the same to the trainer: no section and no error
    // text in it.
    for (const Reply& r : {Reply::json(QJsonArray{}), Reply::json(QJsonObject{{"detail", "x"}}, 500)}) {
        TestApp app;
        app.backend().on("GET", "/api/trainer/plan-change-requests", r);
        QWidget window;
        // Built on its own, without the agenda around it, so a hidden section can only be its own
        // doing.
        auto* section = new TrainerChangeRequestsSection(app.container(), &window);
        window.show();
        // Loading must already be on before events are processed; otherwise the wait below could
        // end before the answer arrived.
        EXPECT_TRUE(section->isLoading());
        ASSERT_TRUE(waitUntil([&] { return !section->isLoading(); }));
        EXPECT_FALSE(section->isVisible());
        EXPECT_TRUE(section->requests().isEmpty());
    }
}
