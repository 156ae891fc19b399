/*
 * Drives the renewals-due sheet through its real widgets against a scripted backend and checks
 * both the screen and the requests sent. Each test registers its answers first, then opens the
 * sheet, because opening starts the first load at once. A click on a row leads to a method picker,
 * then a confirmation, and a yes there sends a POST. The tests tell outcomes apart by the snackbar
 * text, the row's busy flag and the number of GETs: a recorded or unanswered renewal reads the
 * list again, a refused or failed one does not.
 */
#include "features/payments/renewals/renewals_due_sheet.h"

#include "core/theme/renewal_palette.h"
#include "support/renewal_fixture.h"
#include "core/net/write_once.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

const QString kDuePath = QStringLiteral("/api/owner/renewals-due");
const QString kDueRenew = QStringLiteral("/api/owner/subscription/renew");

// The rows differ on purpose: the first is complete, the second lacks plan name and price and has
// a date that cannot be parsed, the third carries a time with its date, and the fourth has no
// client_id and an unknown bucket. Tests address them by position, so adding or reordering rows
// breaks the indexes used below.
QJsonObject dueAnswer()
{
    return QJsonObject{
        {"buckets", QJsonObject{{"overdue", 1}, {"today", 1}, {"due_soon", 2}}},
        {"renewals",
         QJsonArray{
             QJsonObject{{"client_id", "u-1"}, {"client_name", "Giulia Rossi"}, {"plan_id", 7},
                         {"plan_name", "Mensile Open"}, {"plan_price", 49.9},
                         {"current_period_end", "2025-03-05"}, {"bucket", "overdue"}},
             QJsonObject{{"client_id", "u-2"}, {"client_name", "Luca Bianchi"}, {"plan_id", 8},
                         {"current_period_end", "presto"}, {"bucket", "today"}},
             QJsonObject{{"client_id", "u-3"}, {"client_name", "Anna Verdi"}, {"plan_id", 9},
                         {"plan_name", "Trimestrale"}, {"plan_price", 120},
                         {"current_period_end", "2025-03-12T00:00:00Z"}, {"bucket", "due_soon"}},
             QJsonObject{{"client_name", "Senza Id"}, {"plan_id", 9}, {"bucket", "weird"}},
         }}};
}

class RenewalsDueTest : public RenewalSheetsFixture {
protected:
    explicit RenewalsDueTest(ApiTimeouts timeouts = testutil::TestApp::steadyTimeouts())
        : RenewalSheetsFixture(timeouts)
    {
    }
    // Starts the sheet without awaiting it, since its task may run as long as the sheet is open,
    // then spins until the first load has ended. The GET answer must be registered before this
    // call. EXPECT is used because ASSERT cannot return from a function with a result.
    RenewalsDueSheet* open()
    {
        fireAndForget(showRenewalsDueSheet(&window, c()), "[test]");
        RenewalsDueSheet* sheet = sheetContent<RenewalsDueSheet>();
        EXPECT_TRUE(sheet);
        EXPECT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
        return sheet;
    }
    // Reads the number from the label's count property, so the checks do not depend on how the
    // chip words its text.
    int chip(RenewalsDueSheet* sheet, const char* name)
    {
        return sheet->findChild<QLabel*>(name)->property("count").toInt();
    }
    // The button's place comes from the delegate's own geometry, so the click follows a layout
    // change. It goes to the viewport because visualRect answers in viewport coordinates. The row
    // must be scrolled into view.
    void clickRegistra(RenewalsDueSheet* sheet, int row)
    {
        QListView* list = sheet->list();
        const QRect item = list->visualRect(sheet->model()->index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          RenewalsDueDelegate::buttonRect(item).center());
    }
    // Looks past hidden widgets of the same name, such as a dialog that is closed but not yet
    // destroyed. Null means none is showing, which lets callers use the result directly as a wait
    // condition.
    QWidget* visible(const char* name)
    {
        for (QWidget* w : window.findChildren<QWidget*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Picks the method, then answers the confirmation.
    void pickAndConfirm(const char* method, bool yes)
    {
        QWidget* picker = nullptr;
        // The single = is intended: the lambda stores the widget and its null test ends the wait.
        // A failed ASSERT here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return (picker = visible("renewalMethodPicker")); }));
        picker->findChild<QPushButton*>(method)->click();
        QWidget* confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (confirm = visible("manualPaymentConfirmation")); }));
        // The texts are copied before the click, because answering closes the dialog they are read
        // from.
        confirmLabels = labels(confirm);
        confirm->findChild<QPushButton*>(yes ? "confirmYes" : "confirmNo")->click();
    }
    QStringList confirmLabels;
};

TEST_F(RenewalsDueTest, CountsRowsAndLabels)
{
    backend().on("GET", kDuePath, Reply::json(dueAnswer()));
    RenewalsDueSheet* sheet = open();
    EXPECT_EQ(backend().requestsTo("GET", kDuePath).first().queryItem("horizon_days"), QStringLiteral("14"));
    EXPECT_EQ(sheet->bodyState(), QStringLiteral("list"));
    EXPECT_EQ(chip(sheet, "chip_overdue"), 1);
    EXPECT_EQ(chip(sheet, "chip_today"), 1);
    EXPECT_EQ(chip(sheet, "chip_due_soon"), 2);
    RenewalsDueModel* m = sheet->model();
    ASSERT_EQ(m->rowCount(), 4);
    auto at = [&](int row, int role) { return m->data(m->index(row), role); };
    EXPECT_EQ(at(0, RenewalsDueModel::LineRole).toString(),
              QString::fromUtf8("Mensile Open · €49,90 · scade 5 mar 2025"));
    EXPECT_EQ(at(0, RenewalsDueModel::TagRole).toString(), QStringLiteral("SCADUTO"));
    EXPECT_EQ(at(0, RenewalsDueModel::ColorRole).value<QColor>(), RenewalPalette::overdue);
    // Row 1 shows the fallbacks: no plan name gives "Piano", no price gives zero, and the
    // unreadable date "presto" gives a dash.
    EXPECT_EQ(at(1, RenewalsDueModel::LineRole).toString(), QString::fromUtf8("Piano · €0,00 · scade —"));
    EXPECT_EQ(at(1, RenewalsDueModel::TagRole).toString(), QStringLiteral("OGGI"));
    EXPECT_EQ(at(2, RenewalsDueModel::TagRole).toString(), QStringLiteral("IN ARRIVO"));
    // The unknown bucket "weird" is shown as due soon, in tag and in colour, and the row is not
    // dropped.
    EXPECT_EQ(at(3, RenewalsDueModel::TagRole).toString(), QStringLiteral("IN ARRIVO"));
    EXPECT_EQ(at(3, RenewalsDueModel::ColorRole).value<QColor>(), RenewalPalette::dueSoon);

    // A row without client_id shows, but its button opens nothing.
    clickRegistra(sheet, 3);
    // Lets queued events run first, so that a picker opened late would still be caught by the
    // check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(visible("renewalMethodPicker"));
}

// Here buckets is a string where an object is expected and renewals is absent. Both must read as
// empty and end in the "empty" state, not in "error".
TEST_F(RenewalsDueTest, NoBucketsAndNoRowsShowZerosAndTheEmptyText)
{
    backend().on("GET", kDuePath, Reply::json(QJsonObject{{"buckets", "n/a"}}));
    RenewalsDueSheet* sheet = open();
    for (const char* name : {"chip_overdue", "chip_today", "chip_due_soon"})
        EXPECT_EQ(chip(sheet, name), 0) << name;
    EXPECT_EQ(sheet->bodyState(), QStringLiteral("empty"));
    EXPECT_TRUE(shows(sheet, "Nessun rinnovo in arrivo nei prossimi 14 giorni."));
}

TEST_F(RenewalsDueTest, BankTransferConfirmedIsRecordedAndTheListReloads)
{
    backend().on("GET", kDuePath, Reply::json(dueAnswer()));
    backend().on("POST", kDueRenew, [](const RecordedRequest&) {
        // The delay keeps the POST open long enough for the busy flag to be seen; an immediate
        // answer could clear it between two polls.
        return Reply::json(QJsonObject{{"subscription_id", "s1"}}).withDelay(300);
    });
    RenewalsDueSheet* sheet = open();
    clickRegistra(sheet, 0);
    pickAndConfirm("pick_bank", true);
    EXPECT_TRUE(confirmLabels.contains(QString::fromUtf8("€49,90")));
    EXPECT_TRUE(confirmLabels.contains("Bonifico"));
    EXPECT_TRUE(confirmLabels.contains(QString::fromUtf8("Rinnovo · Mensile Open")));
    EXPECT_TRUE(confirmLabels.contains("Giulia Rossi"));
    // The row shows its spinner; the others stay usable.
    ASSERT_TRUE(waitUntil([&] { return sheet->model()->data(sheet->model()->index(0), RenewalsDueModel::BusyRole).toBool(); }));
    EXPECT_FALSE(sheet->model()->data(sheet->model()->index(2), RenewalsDueModel::BusyRole).toBool());
    // Two GETs are the first load and the reload. The request is counted before its answer is
    // applied, so the loading flag has to be down as well.
    ASSERT_TRUE(waitUntil([&] { return count("GET", kDuePath) == 2 && !sheet->isLoading(); }));
    const QList<RecordedRequest> sent = backend().requestsTo("POST", kDueRenew);
    ASSERT_EQ(sent.size(), 1);
    // The numeric plan_id 7 of the list goes out as the string "7", and the method is sent as
    // "bank" although the user reads "Bonifico".
    EXPECT_EQ(sent.first().json().toObject(),
              (QJsonObject{{"client_id", "u-1"}, {"plan_id", "7"}, {"payment_method", "bank"}}));
    EXPECT_EQ(overlay->currentSnackText(), QStringLiteral("Rinnovo registrato per Giulia Rossi"));
    EXPECT_FALSE(sheet->model()->data(sheet->model()->index(0), RenewalsDueModel::BusyRole).toBool());
}

// Covers both ways out, cancelling the picker and answering no at the confirmation. Neither may
// send a POST or reload the list.
TEST_F(RenewalsDueTest, RefusalsSendNothing)
{
    backend().on("GET", kDuePath, Reply::json(dueAnswer()));
    RenewalsDueSheet* sheet = open();
    clickRegistra(sheet, 2);
    QWidget* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = visible("renewalMethodPicker")); }));
    picker->findChild<QPushButton*>("pickCancel")->click();
    // The first picker must be gone before the row is clicked again, or the next wait would find
    // the old one.
    ASSERT_TRUE(waitUntil([&] { return !visible("renewalMethodPicker"); }));
    clickRegistra(sheet, 2);
    pickAndConfirm("pick_cash", false);
    ASSERT_TRUE(waitUntil([&] { return !visible("manualPaymentConfirmation"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(count("POST", kDueRenew), 0);
    EXPECT_EQ(count("GET", kDuePath), 1);
}

TEST_F(RenewalsDueTest, FailedRegistrationShowsRedErrorAndKeepsTheRow)
{
    backend().on("GET", kDuePath, Reply::json(dueAnswer()));
    backend().on("POST", kDueRenew, Reply::json(QJsonObject{{"detail", "Piano disattivato"}}, 409));
    RenewalsDueSheet* sheet = open();
    clickRegistra(sheet, 1);
    pickAndConfirm("pick_pos", true);
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText().startsWith(QStringLiteral("Errore: ")); }));
    // Red: the snackbar's own surface beside its text.
    const QImage snack = overlay->currentSnack()->grab().toImage();
    EXPECT_EQ(snack.pixelColor(6, snack.height() / 2).rgb(), RenewalPalette::refuseRed.rgb());
    EXPECT_EQ(backend().requestsTo("POST", kDueRenew).first().json().toObject().value("payment_method").toString(),
              QStringLiteral("pos"));
    EXPECT_EQ(sheet->model()->rowCount(), 4);
    EXPECT_EQ(sheet->model()->data(sheet->model()->index(1), RenewalsDueModel::NameRole).toString(),
              QStringLiteral("Luca Bianchi"));
    EXPECT_FALSE(sheet->model()->data(sheet->model()->index(1), RenewalsDueModel::BusyRole).toBool());
    // Still one GET: a clear refusal by the server changes nothing, so the list is not read again.
    EXPECT_EQ(count("GET", kDuePath), 1);
}

TEST_F(RenewalsDueTest, FailedLoadKeepsTheCountsAndReloads)
{
    backend().on("GET", kDuePath, Reply::json(dueAnswer()));
    RenewalsDueSheet* sheet = open();
    // Registering the same route again replaces its answer, so the first load succeeded and the
    // reload gets the 503.
    backend().on("GET", kDuePath, Reply::json(QJsonObject{{"detail", "giù"}}, 503));
    sheet->findChild<QToolButton*>("dueReload")->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
    EXPECT_EQ(sheet->bodyState(), QStringLiteral("error"));
    EXPECT_TRUE(sheet->findChild<QLabel*>("dueError")->text().startsWith(QStringLiteral("Errore: ")));
    // The 2 comes from the first load; the failed one brought no counts and must not reset the
    // chips to zero.
    EXPECT_EQ(chip(sheet, "chip_due_soon"), 2);
}

} // namespace

// Uses short client timeouts so that a reply held back for seconds counts as unanswered, without
// the test waiting for it.
class RenewalsDueUnansweredTest : public RenewalsDueTest {
protected:
    RenewalsDueUnansweredTest()
        : RenewalsDueTest(testutil::TestApp::fastTimeouts())
    {
    }
    // Releases the reply still held back. This body runs before the base destructors, so the
    // backend is still there to be called.
    ~RenewalsDueUnansweredTest() override { backend().answerDelayedNow(); }
};

TEST_F(RenewalsDueUnansweredTest, AnUnansweredRenewalRereadsTheListAndItsRetrySendsTheSameKey)
{
    backend().on("GET", kDuePath, Reply::json(dueAnswer()));
    // Shared because the handler holds its own copy of the pointer. The count is 0 at the first
    // POST, which is delayed by 4000 ms, and 1 at the second, which is answered at once.
    auto calls = std::make_shared<int>(0);
    backend().on("POST", kDueRenew, [calls](const RecordedRequest&) {
        return Reply::json(QJsonObject{{"subscription_id", "s1"}}).withDelay((*calls)++ == 0 ? 4000 : 0);
    });
    RenewalsDueSheet* sheet = open();
    clickRegistra(sheet, 0);
    pickAndConfirm("pick_cash", true);
    // After a timeout nobody knows whether the renewal was recorded, so the user sees the
    // unknown-outcome text and the list is read again.
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == writeonce::unknownOutcomeText(); }));
    ASSERT_TRUE(waitUntil([&] { return count("GET", kDuePath) == 2 && !sheet->isLoading(); }));
    clickRegistra(sheet, 0);
    pickAndConfirm("pick_cash", true);
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Rinnovo registrato per Giulia Rossi"); }));
    const QList<RecordedRequest> sent = backend().requestsTo("POST", kDueRenew);
    ASSERT_EQ(sent.size(), 2);
    // Checked first, because two absent headers would also compare equal. The same key on both
    // requests lets a server recognise the retry as the same renewal.
    EXPECT_FALSE(sent[0].header("Idempotency-Key").isEmpty());
    EXPECT_EQ(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
}
