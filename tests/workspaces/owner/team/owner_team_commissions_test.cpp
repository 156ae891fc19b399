/*
 * Opens the commissions sheet from the team zone's link against a scripted HTTP backend and checks
 * what is asked, what the cards and footer show, and what a failure says. Each test builds one
 * CommissionsDesk, registers the replies it needs and clicks the link; the sheet appears only once
 * its first load has ended. Replies are registered again in mid-test to change what the next load
 * gets. The backend's request log and the zone's own data are read beside the sheet, which tells a
 * period's rows from the bundle's rows.
 */
#include "core/platform/provider_container.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/dashboard/owner_dashboard_data.h"
#include "workspaces/owner/team/owner_commissions_sheet.h"
#include "workspaces/owner/team/owner_team_model.h"
#include "workspaces/owner/team/owner_team_zone.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The rate is fixed because the tests using this row look at names and dues; those that check card
// figures or the rate field write their own JSON.
QJsonObject commissionRowJson(const QString& id, const QString& name, double due)
{
    return QJsonObject{{"trainer_id", id}, {"trainer_name", name}, {"commission_due", due}, {"commission_rate", 20}};
}

// The zone fed with a bundle whose commissions are the bundle's own rows.
struct CommissionsDesk {
    // Declared before the window, so it is destroyed after it: the zone inside the window is built
    // on this app's container.
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    OwnerTeamZone* zone = nullptr;

    CommissionsDesk()
    {
        // The session is stored before authProvider is first read, so the restore has something to
        // find.
        app.storeSession("tok-o", TestApp::storedUser("O1", "laura", "tok-o", "owner"));
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        auto auth = app.container().read(authProvider);
        // EXPECT rather than ASSERT, here and below: a fatal assertion returns from the function,
        // which a constructor does not allow.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(1280, 800);
        auto* col = new QVBoxLayout(&window);
        zone = new OwnerTeamZone(app.container(), false, &window);
        col->addWidget(zone);
        host = new OverlayHost(&window);
        OwnerDashboardState state;
        // The commission row has no trainer name, so a card named "" comes from the bundle and one
        // with a name from a load. Its due of 8 reads "€8" in the zone and "€8.00" in the sheet's
        // footer.
        EXPECT_TRUE(state.commitBundle(QJsonObject{
            {"trainers", QJsonArray{QJsonObject{{"id", "t1"}, {"username", "marco"}}}},
            {"commissions", QJsonArray{QJsonObject{{"trainer_id", "t1"}, {"total_revenue", 80}, {"commission_due", 8}}}}}));
        zone->setData(state.data());
        window.show();
    }
    // Searches the host afresh on each call, so null means "not open" and the same call serves to
    // wait for opening and for closing.
    OwnerCommissionsSheet* sheet() const
    {
        for (AppSheet* s : host->sheets())
            if (auto* c = qobject_cast<OwnerCommissionsSheet*>(s->content()))
                return c;
        return nullptr;
    }
    // Returns null when the wait runs out: the EXPECT records the failure but does not stop the
    // caller. The reply to the commissions GET has to be registered before the call.
    OwnerCommissionsSheet* open()
    {
        zone->commissionsLink()->click();
        EXPECT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
        return sheet();
    }
    // Needs an open sheet, as the result of sheet() is used directly. The text must match the
    // chip's label exactly; null when none does.
    QPushButton* chip(const QString& text) const
    {
        for (QPushButton* c : sheet()->periodChips())
            if (c->text() == text)
                return c;
        return nullptr;
    }
    // The log covers the whole life of the desk, so the list grows with each load: opening,
    // "Sempre" and opening again give month, all, month.
    QStringList periodsAsked()
    {
        QStringList out;
        for (const auto& r : app.backend().requestsTo("GET", "/api/owner/commissions"))
            out << r.queryItem("period");
        return out;
    }
};

} // namespace

TEST(OwnerTeamCommissions, TheSheetOpensOnTheMonthOnceItsLoadEnds)
{
    CommissionsDesk d;
    // The 60-second delay holds the answer until answerDelayedNow() releases it, so the state in
    // between can be checked without racing a timer.
    d.app.backend().on("GET", "/api/owner/commissions",
                       Reply::json(QJsonArray{commissionRowJson("t1", "marco", 12.5)}).withDelay(60000));
    d.zone->commissionsLink()->click();
    // Waiting for the request proves that the click has been handled; without it, a missing sheet
    // on the next line would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return d.periodsAsked().size() == 1; }));
    EXPECT_EQ(d.sheet(), nullptr); // not before the answer, held until now
    d.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return d.sheet() != nullptr; }));
    EXPECT_EQ(d.periodsAsked(), QStringList({"month"}));
    EXPECT_EQ(d.sheet()->currentChipText(), "Questo mese");
    EXPECT_EQ(d.sheet()->cardNames(), QStringList({"marco"}));
    EXPECT_EQ(d.sheet()->totalLabel()->text(), "€12.50");

    // "Sempre", closed, opened again: the month again, asked anew.
    d.app.backend().on("GET", "/api/owner/commissions", Reply::json(QJsonArray{commissionRowJson("t1", "marco", 99)}));
    d.chip("Sempre")->click();
    ASSERT_TRUE(waitUntil([&] { return d.sheet()->totalLabel()->text() == "€99.00"; }));
    EXPECT_EQ(d.sheet()->currentChipText(), "Sempre");
    d.sheet()->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return d.sheet() == nullptr; }));
    // A third figure, so that €3.00 can come only from this new request and not from the 12.50 or
    // 99 loaded earlier.
    d.app.backend().on("GET", "/api/owner/commissions", Reply::json(QJsonArray{commissionRowJson("t1", "marco", 3)}));
    OwnerCommissionsSheet* again = d.open();
    EXPECT_EQ(again->currentChipText(), "Questo mese");
    EXPECT_EQ(again->totalLabel()->text(), "€3.00");
    EXPECT_EQ(d.periodsAsked(), QStringList({"month", "all", "month"}));
    // The zone keeps the bundle's rows.
    EXPECT_EQ(d.zone->model()->rows().first().dueText(), "€8");
    EXPECT_EQ(d.zone->data().commissions.size(), 1);
}

TEST(OwnerTeamCommissions, OnlyTheAnswerOfTheChipOnScreenFillsTheRows)
{
    CommissionsDesk d;
    d.app.backend().on("GET", "/api/owner/commissions", Reply::json(QJsonArray{commissionRowJson("m", "mese", 1)}));
    OwnerCommissionsSheet* sheet = d.open();
    ASSERT_NE(sheet, nullptr);
    // "year" answers late, after "all".
    d.app.backend().on("GET", "/api/owner/commissions", [](const standin::RecordedRequest& r) {
        if (r.queryItem("period") == "year")
            return Reply::json(QJsonArray{commissionRowJson("y", "anno", 2)}).withDelay(60000);
        return Reply::json(QJsonArray{commissionRowJson("a", "sempre", 3)});
    });
    // Taken after the opening load, so the two taps below account for exactly two more answers.
    const int answers = d.zone->commissionLoads()->answers();
    d.chip("Quest'anno")->click();
    d.chip("Sempre")->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->cardNames() == QStringList({"sempre"}); }));
    d.app.backend().answerDelayedNow();
    // Counting answers shows that the late "year" answer has really arrived; otherwise the rows
    // could be checked before it had a chance to overwrite them.
    ASSERT_TRUE(waitUntil([&] { return d.zone->commissionLoads()->answers() == answers + 2; }));
    // Lets queued events run, so a late refill of the cards would show up in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->cardNames(), QStringList({"sempre"}));
    EXPECT_EQ(sheet->currentChipText(), "Sempre");

    // A failed load of the chip on screen says so; the rows stay.
    d.app.backend().on("GET", "/api/owner/commissions", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    d.chip("Mese scorso")->click();
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText().startsWith("Errore: "); }));
    // The chip moves with the tap and does not go back on failure, so it names a period whose rows
    // are not the ones shown.
    EXPECT_EQ(sheet->currentChipText(), "Mese scorso");
    EXPECT_EQ(sheet->cardNames(), QStringList({"sempre"}));
}

TEST(OwnerTeamCommissions, CardsShowTheirFiguresAndTheFooterSumsMissingDuesAsZero)
{
    CommissionsDesk d;
    // The first row names its trainer through "id" and "username" instead of "trainer_id" and
    // "trainer_name"; the second has nothing but an id, to exercise the missing fields.
    d.app.backend().on("GET", "/api/owner/commissions",
                       Reply::json(QJsonArray{
                           QJsonObject{{"id", "t1"}, {"username", "marco"}, {"commission_rate", 12.6},
                                       {"appt_revenue", 99.6}, {"appt_count", 4}, {"sub_revenue", 10}, {"sub_count", 1},
                                       {"total_revenue", 109.6}, {"commission_due", 12.344}},
                           QJsonObject{{"trainer_id", "t2"}},
                       }));
    OwnerCommissionsSheet* sheet = d.open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->cardNames(), QStringList({"marco", ""}));
    // Revenues are rounded to whole euros, 99.6 to €100 and 109.6 to €110, while the due keeps two
    // decimals, 12.344 to 12.34. The rate field rounds as well, 12.6 to "13".
    EXPECT_EQ(sheet->cardText(0, "commissionAppt"), "€100");
    EXPECT_EQ(sheet->cardText(0, "commissionApptCount"), "(4)");
    EXPECT_EQ(sheet->cardText(0, "commissionDue"), "Commissione: €12.34");
    EXPECT_EQ(sheet->cardText(0, "commissionTotal"), "Totale: €110");
    EXPECT_EQ(sheet->cardText(1, "commissionAvatar"), "?");
    EXPECT_EQ(sheet->rateFields().at(0)->text(), "13");
    // The second row has no due and counts as 0: 12.344 + 0 is shown as €12.34.
    EXPECT_EQ(sheet->totalLabel()->text(), "€12.34");
    EXPECT_FALSE(sheet->isShowingEmpty());

    // An empty list is a successful answer: it replaces the cards with the empty state and hides
    // the total, unlike a failed load, which leaves the rows.
    d.app.backend().on("GET", "/api/owner/commissions", Reply::json(QJsonArray{}));
    d.chip("Sempre")->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->isShowingEmpty(); }));
    EXPECT_FALSE(sheet->totalLabel()->isVisible());
}

TEST(OwnerTeamCommissions, ARateOutsideZeroToHundredSendsNothingAndAFailedPutSaysSo)
{
    CommissionsDesk d;
    d.app.backend().on("GET", "/api/owner/commissions",
                       Reply::json(QJsonArray{QJsonObject{{"trainer_id", "t1"}, {"trainer_name", "marco"}}}));
    d.app.backend().on("PUT", "/api/owner/trainers/:id/commission", Reply::json(QJsonObject{{"ok", true}}));
    OwnerCommissionsSheet* sheet = d.open();
    ASSERT_NE(sheet, nullptr);
    QLineEdit* field = sheet->rateFields().at(0);
    // "150" and "-1" are numbers outside the range; the decimal comma and the empty text do not
    // count as numbers. The second of each pair is a fragment of the expected message.
    const QList<std::pair<const char*, const char*>> refused{
        {"150", "tra 0 e 100"}, {"-1", "tra 0 e 100"}, {"12,5", "numero"}, {"", "numero"}};
    for (const auto& [text, why] : refused) {
        SCOPED_TRACE(text);
        // A neutral snack first: "150" and "-1" expect the same words, so a message left over from
        // the previous input would otherwise pass.
        d.host->showSnack("-", false, 4000);
        field->setText(QString::fromUtf8(text));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(d.host->currentSnackText().contains(QString::fromUtf8(why))) << d.host->currentSnackText().toStdString();
    }
    // Gives a request that was only queued the time to reach the log before its absence is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.app.backend().requestsTo("PUT", "/api/owner/trainers/t1/commission").isEmpty());

    // The blanks around the number are dropped, and the body carries the number 15, not a string.
    field->setText(" 15 ");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "Commissione aggiornata"; }));
    const auto puts = d.app.backend().requestsTo("PUT", "/api/owner/trainers/t1/commission");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().json(), QJsonValue(QJsonObject{{"commission_rate", 15}}));

    d.app.backend().on("PUT", "/api/owner/trainers/:id/commission", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    field->setText("12.5");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText().startsWith("Errore: "); }));
    // The log still holds the first PUT, so two in all means that this input sent exactly one; the
    // last is the one with the decimal point, which is accepted where "12,5" was refused.
    const auto all = d.app.backend().requestsTo("PUT", "/api/owner/trainers/t1/commission");
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.last().json(), QJsonValue(QJsonObject{{"commission_rate", 12.5}}));
}

TEST(OwnerTeamCommissions, AFailedFirstLoadStillOpensOnTheMonthWithTheRowsHeld)
{
    CommissionsDesk d;
    d.app.backend().on("GET", "/api/owner/commissions", Reply::json(QJsonObject{{"detail", "x"}}, 503));
    OwnerCommissionsSheet* sheet = d.open();
    ASSERT_NE(sheet, nullptr);
    // Nothing loaded yet: the bundle's row (no name), and the failure said.
    EXPECT_EQ(sheet->currentChipText(), "Questo mese");
    EXPECT_EQ(sheet->cardNames(), QStringList({""}));
    EXPECT_EQ(sheet->totalLabel()->text(), "€8.00");
    EXPECT_TRUE(d.host->currentSnackText().startsWith("Errore: ")) << d.host->currentSnackText().toStdString();

    // Once "year" has loaded, a failed reopening keeps the year's rows under "Questo mese".
    d.app.backend().on("GET", "/api/owner/commissions", Reply::json(QJsonArray{commissionRowJson("t1", "anno", 5)}));
    d.chip("Quest'anno")->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->cardNames() == QStringList({"anno"}); }));
    sheet->closeButton()->click();
    // The old sheet must be gone first: open() accepts a commissions sheet already on the host and
    // would hand back the closing one.
    ASSERT_TRUE(waitUntil([&] { return d.sheet() == nullptr; }));
    d.app.backend().on("GET", "/api/owner/commissions", Reply::json(QJsonObject{{"detail", "x"}}, 503));
    sheet = d.open();
    EXPECT_EQ(sheet->currentChipText(), "Questo mese");
    EXPECT_EQ(sheet->cardNames(), QStringList({"anno"}));
}
