// The team zone in the dashboard's slot: fed by the screen, its chip in the section's header,
// the pending banner's approvals carried out, reloads forced through the screen.
#include "core/platform/provider_container.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/team/owner_team_model.h"
#include "workspaces/owner/team/owner_team_zone.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Two trainers, but a commission row for t1 only. The flag decides whether "p1" is waiting;
// without it the pending list is present and empty, which is what takes the banner away.
QJsonObject teamPlugBundle(bool withPending)
{
    QJsonArray pending;
    if (withPending)
        pending.append(QJsonObject{{"id", "p1"}, {"username", "sara"}, {"sub_role", "trainer"}});
    return QJsonObject{
        {"trainers", QJsonArray{QJsonObject{{"id", "t1"}, {"username", "marco"}, {"commission_rate", 30}},
                                QJsonObject{{"id", "t2"}, {"username", "luca"}}}},
        {"pending_trainers", pending},
        {"commissions", QJsonArray{QJsonObject{{"trainer_id", "t1"}, {"total_revenue", 99.6}, {"client_count", 3}}}}};
}

// Unlike a test that calls setData() itself, this rig leaves the feeding to the screen: the bundle
// comes from the backend and reaches the zone through the dashboard.
struct TeamPlugRig {
    TestApp app;
    QWidget window;
    OwnerDashboardScreen* screen = nullptr;
    OverlayHost* host = nullptr;

    TeamPlugRig(const QJsonObject& bundle, QSize size)
    {
        app.storeSession("tok-o", TestApp::storedUser("O1", "laura", "tok-o", "owner"));
        // Registered before the screen is built, so that its first load of the bundle finds an
        // answer.
        app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(bundle));
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(size);
        host = new OverlayHost(&window);
        screen = new OwnerDashboardScreen(app.container(), &window);
        // The window has no layout, so the screen is given its size by hand; the width decides
        // between the wide and the narrow dashboard.
        screen->setGeometry(QRect(QPoint(0, 0), size));
        window.show();
        // The section and the zone are looked up only after the content has replaced the loading
        // view.
        EXPECT_TRUE(waitUntil([&] { return screen->shownView() == "content"; }));
    }
    OwnerZoneSection* section() const { return screen->zoneSection(OwnerDashboardZone::team); }
    // Null when the slot holds some other widget, so the assertion on it in a test proves that the
    // team zone was plugged in.
    OwnerTeamZone* zone() const { return qobject_cast<OwnerTeamZone*>(section()->body()); }
    // Includes the load made while the rig was built, so tests note the count first and compare
    // with it.
    int bundleGets() { return int(app.backend().requestsTo("GET", "/api/owner/dashboard-bundle").size()); }
};

} // namespace

TEST(OwnerTeamPlug, TheZoneFillsTheTeamSlotAndTheBannerApprovesThroughIt)
{
    TeamPlugRig rig(teamPlugBundle(true), QSize(1280, 800));
    OwnerTeamZone* zone = rig.zone();
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(waitUntil([&] { return zone->model()->rows().size() == 2; }));
    // The commission row's 99.6 is shown rounded to whole euros.
    EXPECT_EQ(zone->model()->rows()[0].revenueText(), "€100");
    // The section's header carries the chip; the zone shows no header of its own.
    EXPECT_EQ(rig.section()->header()->trailing(), zone->newChipAnchor());
    EXPECT_EQ(qobject_cast<QPushButton*>(zone->newChipAnchor())->text(), "+ Nuovo");
    // With its own header hidden, the zone has to point to the section's header as its anchor.
    EXPECT_EQ(zone->headerAnchor(), rig.section()->header());
    EXPECT_FALSE(zone->findChild<QWidget*>("ownerTeamHeader")->isVisible());

    // The banner's approve: the POST, then the bundle read again, forced; the new bundle
    // takes the banner away.
    rig.app.backend().on("POST", "/api/owner/approve-trainer/:id", Reply::json(QJsonObject{}));
    ASSERT_NE(rig.screen->pendingBanner(), nullptr);
    const int before = rig.bundleGets();
    // Swapped before the tap, so the reload that follows the approval already reads a bundle with
    // nobody waiting.
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(teamPlugBundle(false)));
    QWidget* approve = rig.screen->pendingBanner()->cards().first().approve;
    QTest::mouseClick(approve, Qt::LeftButton, {}, approve->rect().center());
    ASSERT_TRUE(waitUntil([&] { return rig.screen->pendingBanner() == nullptr; }));
    const auto posts = rig.app.backend().requestsTo("POST", "/api/owner/approve-trainer/p1");
    ASSERT_EQ(posts.size(), 1);
    // The professional is named by the path alone; the request carries no body.
    EXPECT_TRUE(posts.first().body.isEmpty());
    // The banner goes at the answer; the forced reload follows.
    EXPECT_TRUE(waitUntil([&] { return rig.bundleGets() == before + 1; }));
    EXPECT_TRUE(zone->data().pendingTrainers.isEmpty());
}

TEST(OwnerTeamPlug, AnApprovedOrRejectedProfessionalLeavesTheBannerEvenWhenTheReloadStillListsHim)
{
    for (const bool approve : {true, false}) {
        SCOPED_TRACE(approve ? "approve" : "reject");
        // The backend keeps answering the bundle it had (a read before the answer was written).
        TeamPlugRig rig(teamPlugBundle(true), QSize(1280, 800));
        // The bundle's reply is deliberately not replaced here, so the reload after either answer
        // lists p1 once more.
        rig.app.backend().on("POST", "/api/owner/approve-trainer/:id", Reply::json(QJsonObject{}));
        rig.app.backend().on("POST", "/api/owner/reject-trainer/:id", Reply::json(QJsonObject{}));
        ASSERT_NE(rig.screen->pendingBanner(), nullptr);
        const int before = rig.bundleGets();
        QWidget* button = approve ? rig.screen->pendingBanner()->cards().first().approve
                                  : rig.screen->pendingBanner()->cards().first().reject;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // Rejecting goes through a confirmation on the overlay, approving does not, so only this
        // branch has a dialog to accept.
        if (!approve) {
            ASSERT_TRUE(waitUntil([&] { return !rig.host->sheets().isEmpty(); }));
            rig.host->sheets().last()->findChild<QPushButton*>("confirmButton")->click();
        }
        ASSERT_TRUE(waitUntil([&] { return rig.screen->pendingBanner() == nullptr; }));
        EXPECT_TRUE(rig.zone()->data().pendingTrainers.isEmpty());
        // The forced reload came back with him listed: he stays out.
        ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() == before + 1 && rig.screen->state().commits() >= 2; }));
        // Gives the screen time to rebuild from the second commit, when a banner coming back would
        // appear.
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.screen->pendingBanner(), nullptr);
        // Checked in the state as well as in the zone: he is left out of the data itself, not
        // merely hidden from the banner.
        EXPECT_TRUE(rig.screen->state().data().pendingTrainers.isEmpty());
        EXPECT_TRUE(rig.zone()->data().pendingTrainers.isEmpty());
    }
}

TEST(OwnerTeamPlug, AFailedApprovalSaysWhyAndKeepsTheProfessionalPending)
{
    TeamPlugRig rig(teamPlugBundle(true), QSize(1280, 800));
    // The request reaches the backend and is refused, so the screen must not take him away before
    // it knows the outcome.
    rig.app.backend().on("POST", "/api/owner/approve-trainer/:id", Reply::json(QJsonObject{{"detail", "Non trovato"}}, 404));
    QWidget* approve = rig.screen->pendingBanner()->cards().first().approve;
    QTest::mouseClick(approve, Qt::LeftButton, {}, approve->rect().center());
    ASSERT_TRUE(waitUntil([&] { return rig.host->currentSnackText().startsWith("Errore: "); }));
    ASSERT_NE(rig.screen->pendingBanner(), nullptr);
    EXPECT_EQ(rig.screen->pendingBanner()->cards().size(), 1);
    // The zone's data agrees with the banner, so the approval can be tried again from either
    // place.
    EXPECT_EQ(rig.zone()->data().pendingTrainers.size(), 1);
}

TEST(OwnerTeamPlug, TheBannersRejectAsksFirst)
{
    TeamPlugRig rig(teamPlugBundle(true), QSize(1280, 800));
    rig.app.backend().on("POST", "/api/owner/reject-trainer/:id", Reply::json(QJsonObject{}));
    QWidget* reject = rig.screen->pendingBanner()->cards().first().reject;
    QTest::mouseClick(reject, Qt::LeftButton, {}, reject->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !rig.host->sheets().isEmpty(); }));
    AppSheet* dialog = rig.host->sheets().last();
    // The name in the question is the username from the bundle's pending row.
    EXPECT_EQ(dialog->findChild<QLabel*>("confirmMessage")->text(), "Sei sicuro di voler rifiutare sara?");
    // Counted with the dialog already open, so the one further read can be put down to the
    // confirmation.
    const int before = rig.bundleGets();
    dialog->findChild<QPushButton*>("confirmButton")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.app.backend().requestsTo("POST", "/api/owner/reject-trainer/p1").size() == 1; }));
    // A rejection changes the team's data just as an approval does, and is followed by one new
    // read of the bundle.
    ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() == before + 1; }));
}

TEST(OwnerTeamPlug, OpeningTheNarrowSectionMovesTheCoachToTheChip)
{
    // At 800 wide the section can be collapsed, which the test asserts before relying on it;
    // nobody is pending, so the banner plays no part.
    TeamPlugRig rig(teamPlugBundle(false), QSize(800, 1000));
    OwnerTeamZone* zone = rig.zone();
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(rig.section()->isCollapsible());
    // The step is set by hand to start from a known place. The section begins open, so the first
    // toggle closes it.
    zone->setCoachStep(0);
    rig.section()->toggle(); // closed: the coach stays
    EXPECT_EQ(zone->coachStep(), 0);
    // The closing must finish before the second toggle, so that it opens a section at rest instead
    // of reversing a running animation.
    ASSERT_TRUE(waitUntil([&] { return !rig.section()->isAnimating(); }));
    rig.section()->toggle(); // open: on to the chip
    EXPECT_EQ(zone->coachStep(), 1);
}
