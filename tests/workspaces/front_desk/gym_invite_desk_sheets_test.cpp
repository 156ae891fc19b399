#include "workspaces/front_desk/gym_invite_desk_sheets.h"

#include "core/net/api_client.h"
#include "core/state/core_providers.h"
#include "features/live/live_providers.h"
#include "features/live/websocket_service.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/front_desk/registration/registration_invite_sheet.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

const QString kDeskInvites = QStringLiteral("/api/staff/gym-invites");
const QString kDeskConfirm = QStringLiteral("/api/staff/gym-invite/inv-9/confirm-paperwork");
const QString kDeskCancel = QStringLiteral("/api/staff/gym-invite/inv-9/cancel");

QJsonObject deskInvites(const QJsonArray& rows) { return QJsonObject{{"invites", rows}}; }

// A signed-in desk, a window with its overlay, the waiting sheet's poll on a manual clock.
class GymInviteDeskTest : public ::testing::Test {
protected:
    GymInviteDeskTest()
    {
        const QString token = QStringLiteral("tok-desk");
        app.storeSession(token, testutil::TestApp::storedUser("S1", "paolo.reception", token, "staff"));
        // The override is in place before a test opens a sheet, so the poll is armed on the manual
        // clock and no real time has to pass.
        app.container().overrideWith<TimerSource>(staffInviteTimersProvider, timers);
        app.backend().on("GET", kDeskInvites, Reply::json(deskInvites({})));
        window.resize(1280, 800);
        host = new OverlayHost(&window);
        window.show();
    }
    ~GymInviteDeskTest() override
    {
        // Closed sheets may be waiting for deferred deletion. Delivering those events here
        // destroys them while the window, the timers and the app still exist.
        for (AppSheet* s : host->sheets())
            s->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ProviderContainer& c() { return app.container(); }
    int count(const char* method, const QString& path) { return int(app.backend().requestsTo(method, path).size()); }
    QString snack() { return host->currentSnackText(); }
    static QString label(QWidget* root, const char* name)
    {
        auto* l = root ? root->findChild<QLabel*>(QLatin1String(name)) : nullptr;
        // A missing label gives a text of its own, so a comparison fails with a readable value and
        // cannot be mistaken for an empty label.
        return l ? l->text() : QStringLiteral("<none>");
    }
    // The QPointer turns null when the object is destroyed. No event loop is running to return to,
    // so each pass delivers the deferred deletions itself; otherwise the wait could run out with
    // the object still alive.
    template <typename T> static bool waitGone(const QPointer<T>& object)
    {
        return waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !object;
        });
    }
    StaffInviteWaitingSheet* openWaiting()
    {
        // The sheet is looked up straight after the call, with no wait, so the coroutine must
        // build it before it first suspends. The result is null if it did not, and callers assert
        // on that.
        fireAndForget(showStaffInviteWaitingSheet(&window, c(), QStringLiteral("inv-9"), QStringLiteral("giulia")),
                      "[Test]");
        return window.findChild<StaffInviteWaitingSheet*>();
    }
    // One tick of the poll, answered with that row.
    void pollWith(const QJsonObject& row)
    {
        // The reply is registered before the clock moves, since the tick sends the read that picks
        // it up.
        app.backend().on("GET", kDeskInvites, Reply::json(deskInvites({row})));
        // Reads add up over the test, so the tick is measured from the count just before it.
        const int before = count("GET", kDeskInvites);
        timers->advance(StaffInviteWaitingSheet::kPollInterval.count());
        // The read has arrived and its answer has been handed back.
        auto api = c().read(apiClientProvider);
        // The count rises when the request arrives, which is before its answer is back, so the
        // wait also needs no request in flight. The exact count makes a tick that reads twice
        // fail.
        ASSERT_TRUE(waitUntil([&] { return count("GET", kDeskInvites) == before + 1 && api->requestsInFlight() == 0; }));
        QCoreApplication::processEvents();
    }
    QPushButton* dialogButton(const char* name)
    {
        QPushButton* b = nullptr;
        waitUntil([&] {
            // A dialog already answered can linger until its deferred deletion, and findChild
            // could return its button in place of the new one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the last one asked
            QWidget* d = window.findChild<QWidget*>(QStringLiteral("confirmDialog"));
            b = d ? d->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
            return b != nullptr;
        });
        return b;
    }

    // Members are destroyed in reverse order, so the window goes before the timers and the app
    // that its sheets use.
    testutil::TestApp app;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    QWidget window;
    OverlayHost* host = nullptr;
};

} // namespace

// Follows an invitation to the accepted stage, then has the server refuse the confirmation twice.
// A refusal must leave the stage and both buttons as they were, so that the desk can try again.
TEST_F(GymInviteDeskTest, AFailedConfirmationKeepsTheAcceptedStageWithItsButtons)
{
    StaffInviteWaitingSheet* sheet = openWaiting();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(label(sheet, "staffInviteStageTitle"), QStringLiteral("Invito inviato"));
    pollWith(QJsonObject{{"id", "inv-7"}, {"status", "completed"}}); // another invitation
    EXPECT_EQ(sheet->stage(), QStringLiteral("pending"));
    // An empty signing time counts as unsigned: the title stays at accepted and the confirm button
    // is offered.
    pollWith(QJsonObject{{"id", "inv-9"}, {"status", "accepted"}, {"paperwork_signed_at", ""}});
    ASSERT_EQ(label(sheet, "staffInviteStageTitle"), QStringLiteral("Invito accettato"));
    app.backend().on("POST", kDeskConfirm, Reply::json(QJsonObject{{"detail", "Firma mancante"}}, 400));
    ASSERT_TRUE(sheet->confirmButton());
    sheet->confirmButton()->click();
    QPushButton* yes = dialogButton("confirmButton");
    ASSERT_TRUE(yes);
    EXPECT_EQ(yes->text(), QStringLiteral("Sì, confermo"));
    yes->click();
    // The request is counted before its answer is handled. Waiting for the sheet to be idle as
    // well ensures the snack below belongs to this reply.
    ASSERT_TRUE(waitUntil([&] { return count("POST", kDeskConfirm) == 1 && !sheet->isBusy(); }));
    EXPECT_EQ(snack(), QStringLiteral("Firma mancante"));
    EXPECT_EQ(label(sheet, "staffInviteStageTitle"), QStringLiteral("Invito accettato"));
    ASSERT_TRUE(sheet->confirmButton() && sheet->cancelButton());
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());

    // A body without detail: the sheet's own sentence.
    app.backend().on("POST", kDeskConfirm, Reply::json(QJsonObject{}, 500));
    sheet->confirmButton()->click();
    // The count of confirmations runs on from the first attempt, hence 2 in the next wait.
    dialogButton("confirmButton")->click();
    ASSERT_TRUE(waitUntil([&] { return count("POST", kDeskConfirm) == 2 && !sheet->isBusy(); }));
    EXPECT_EQ(snack(), QStringLiteral("Errore nella conferma"));
}

// The signing time matters only together with the accepted status: the same time on a pending row
// leaves the stage at pending.
TEST_F(GymInviteDeskTest, APollFindingItAcceptedWithASigningTimeShowsThePapersConfirmed)
{
    StaffInviteWaitingSheet* sheet = openWaiting();
    ASSERT_TRUE(sheet);
    pollWith(QJsonObject{{"id", "inv-9"}, {"status", "pending"}, {"paperwork_signed_at", "2026-12-16T10:00:00Z"}});
    EXPECT_EQ(sheet->stage(), QStringLiteral("pending"));
    pollWith(QJsonObject{{"id", "inv-9"}, {"status", "accepted"}, {"paperwork_signed_at", "2026-12-16T10:00:00Z"}});
    EXPECT_EQ(label(sheet, "staffInviteStageTitle"), QStringLiteral("Documenti confermati"));
    EXPECT_TRUE(sheet->isPolling()); // for as long as it is open
    // The status is applied directly, without a poll. The third argument is the reason, shown
    // after "Motivo: ".
    sheet->applyStatus(QString(), QStringLiteral("rejected"), QStringLiteral("Troppo caro"));
    EXPECT_EQ(label(sheet, "staffInviteStageText"), QStringLiteral("Motivo: Troppo caro"));
}

TEST_F(GymInviteDeskTest, ChiudiOnEveryStageClosesWithoutSendingAndEndsThePoll)
{
    for (const QString& status : {QStringLiteral("pending"), QStringLiteral("accepted"), QStringLiteral("completed"),
                                  QStringLiteral("cancelled")}) {
        StaffInviteWaitingSheet* sheet = openWaiting();
        ASSERT_TRUE(sheet);
        // The sheet is destroyed after the click, so its end is watched through a guarded pointer
        // and not the raw one.
        QPointer<StaffInviteWaitingSheet> guard = sheet;
        sheet->applyStatus(QString(), status);
        // The poll stays armed on the final stages too; it is closing the sheet that ends it.
        EXPECT_EQ(timers->armedCount(true), 1);
        QAbstractButton* close = sheet->findChild<QAbstractButton*>(QStringLiteral("staffInviteClose"));
        ASSERT_TRUE(close) << status.toStdString();
        close->click();
        ASSERT_TRUE(waitGone(guard)) << status.toStdString();
        EXPECT_EQ(timers->armedCount(true), 0);
    }
    // Checked after the loop, so the zero covers all four stages.
    EXPECT_EQ(count("POST", kDeskCancel), 0);
    EXPECT_EQ(count("POST", kDeskConfirm), 0);
}

// Checks both sides of the width limit: 900 still gives the bottom sheet, 901 is the first width
// with the dialog.
TEST_F(GymInviteDeskTest, AWindowOf900ShowsTheBottomSheetAnd901TheDialog)
{
    for (const int width : {900, 901}) {
        window.resize(width, 800);
        StaffInviteWaitingSheet* sheet = openWaiting();
        ASSERT_TRUE(sheet);
        QPointer<StaffInviteWaitingSheet> guard = sheet;
        EXPECT_EQ(sheet->asBottomSheet(), width == 900);
        EXPECT_EQ(AppSheet::of(sheet)->isDialog(), width == 901);
        AppSheet::of(sheet)->close();
        // The old sheet must be gone before the next round, or openWaiting could find it instead
        // of the new one.
        ASSERT_TRUE(waitGone(guard));
    }
}

TEST_F(GymInviteDeskTest, TheListLabelsEachRowAndAWithdrawalReadsItAgain)
{
    // The four rows cover the label rules. A signing time on a pending row changes nothing. An
    // accepted row without one still needs its papers signed, and its id may be a number. Any
    // non-empty text, even "ieri", counts as signed, which leaves the payment. A row with neither
    // id nor status reads as pending and has no cancel button.
    app.backend().on("GET", kDeskInvites,
                     Reply::json(deskInvites({QJsonObject{{"id", "inv-9"}, {"invitee_username", "giulia"}, {"status", "pending"},
                                                          {"paperwork_signed_at", "2026-12-16T10:00:00Z"}},
                                              QJsonObject{{"id", 12}, {"status", "accepted"}},
                                              QJsonObject{{"id", "inv-3"}, {"invitee_username", "marco"},
                                                          {"status", "accepted"}, {"paperwork_signed_at", "ieri"}},
                                              QJsonObject{{"invitee_username", "anna"}}})));
    app.backend().on("POST", kDeskCancel, Reply::json(QJsonObject{}));
    fireAndForget(showOutgoingInvitesSheet(&window, c()), "[Test]");
    OutgoingInvitesSheet* list = window.findChild<OutgoingInvitesSheet*>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 4; }));
    struct Row {
        QString label;
        bool confirm;
        QString cancel; // "" when none
    };
    const QList<Row> expected = {{QStringLiteral("In attesa"), false, QStringLiteral("Annulla")},
                                 {QStringLiteral("Documenti da firmare"), true, QStringLiteral("✕")},
                                 {QStringLiteral("In attesa di pagamento"), false, QStringLiteral("✕")},
                                 {QStringLiteral("In attesa"), false, QString()}};
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* row = list->rows().at(i);
        EXPECT_EQ(label(row, "outgoingInviteLabel"), expected[i].label) << i;
        EXPECT_EQ(bool(row->findChild<PrimaryButton*>("outgoingInviteConfirm")), expected[i].confirm) << i;
        auto* cancel = row->findChild<QPushButton*>("outgoingInviteCancel");
        EXPECT_EQ(cancel ? cancel->text() : QString(), expected[i].cancel) << i;
    }
    // The second row carries no username, so a general word stands in for it.
    EXPECT_EQ(label(list->rows().at(1), "outgoingInviteName"), QStringLiteral("Utente"));
    // Taken before the click, so that reads + 1 proves the withdrawal itself caused the list to be
    // read again.
    const int reads = count("GET", kDeskInvites);
    list->rows().at(0)->findChild<QPushButton*>("outgoingInviteCancel")->click();
    ASSERT_TRUE(waitUntil([&] { return count("POST", kDeskCancel) == 1 && count("GET", kDeskInvites) == reads + 1; }));
    EXPECT_EQ(snack(), QStringLiteral("Invito annullato"));
}

TEST_F(GymInviteDeskTest, OnlyTheNewestSearchIsShownAndASendOpensTheWaitingSheet)
{
    app.backend().on("GET", "/api/staff/subscription-plans", Reply::json(QJsonArray{QJsonObject{{"id", "p-1"}, {"name", "Mensile"}, {"price", 39.9}}}));
    app.backend().on("GET", "/api/staff/search-users-to-invite", [](const RecordedRequest& r) {
        // The answer for "primo" is held back while "secondo" is answered at once, so the two
        // arrive in the reverse of the order they were asked.
        const bool slow = r.query.contains(QStringLiteral("q=primo"));
        const QJsonArray results{QJsonObject{{"user_id", slow ? "u-old" : "u-new"},
                                             {"username", slow ? "primo" : "secondo.utente"}}};
        return Reply::json(QJsonObject{{"results", results}}).withDelay(slow ? 5000 : 0);
    });
    app.backend().on("POST", "/api/staff/gym-invite", Reply::json(QJsonObject{{"invite_id", "inv-9"}}));
    fireAndForget(showInviteExistingUserSheet(&window, c()), "[Test]");
    auto* sheet = window.findChild<InviteExistingUserSheet*>();
    ASSERT_TRUE(sheet);
    sheet->searchField()->setText(QStringLiteral("primo"));
    fireAndForget(sheet->search(), "[Test]");
    sheet->searchField()->setText(QStringLiteral("secondo"));
    fireAndForget(sheet->search(), "[Test]");
    ASSERT_TRUE(waitUntil([&] { return sheet->resultTiles().size() == 1 && !sheet->isSearching(); }));
    // Both queries reached the server, so the older one is really outstanding and was not merely
    // replaced before being sent.
    ASSERT_EQ(app.backend().requestsTo("GET", "/api/staff/search-users-to-invite").size(), 2);
    // The first query's answer now arrives, last.
    auto api = c().read(apiClientProvider);
    app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return api->requestsInFlight() == 0; }));
    QCoreApplication::processEvents();
    // Had the late answer been accepted, the single tile would now read "primo".
    ASSERT_EQ(sheet->resultTiles().size(), 1);
    EXPECT_TRUE(sheet->resultTiles().at(0)->findChildren<QLabel*>().at(0)->text() == QStringLiteral("secondo.utente"));

    // The plans load separately from the search, and the plan expected below can be chosen only
    // once they are there.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingPlans(); }));
    // The tile reacts to the release of the button, so the release alone is sent, at a point near
    // its top left corner.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(sheet->resultTiles().at(0), &press);
    ASSERT_TRUE(sheet->selectedUser().has_value());
    EXPECT_EQ(sheet->selectedPlanId(), QStringLiteral("p-1")); // the only plan is chosen
    sheet->sendButton()->click();
    StaffInviteWaitingSheet* waiting = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (waiting = window.findChild<StaffInviteWaitingSheet*>()) != nullptr; }));
    EXPECT_EQ(label(waiting, "staffInviteStageText"),
              QStringLiteral("secondo.utente riceverà la notifica.\nQuesta finestra si aggiornerà appena risponde."));
    // The result's user_id travels as invitee_id, next to the plan chosen without a click.
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/staff/gym-invite").last().json().toObject(),
              (QJsonObject{{"invitee_id", "u-new"}, {"plan_id", "p-1"}}));
}
