/*
 * Walks an owner through the team zone on the demo data, once in a wide and once in a narrow
 * window: the rows, an approval, a rate change and both kinds of invitation. The test itself
 * watches the dashboard bundle and passes its data to the zone, doing the work the dashboard
 * screen does elsewhere. Each step clicks, then waits until the overlay host holds the expected
 * sheet or dialog before touching it. Lookups go by content type, so a sheet still open does not
 * hide the next one. Pictures are saved along the way when an environment variable names a folder.
 */
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/demo_backend.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/team/owner_commissions_sheet.h"
#include "workspaces/owner/team/owner_team_invite.h"
#include "workspaces/owner/team/owner_team_model.h"
#include "workspaces/owner/team/owner_team_sheets.h"
#include "workspaces/owner/team/owner_team_zone.h"

#include <QDir>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Writes a picture of the window when TEAM_ZONE_SHOTS names a folder.
void teamDemoShot(QWidget& window, const QString& name)
{
    // Unset and empty are treated alike, and the return comes before the wait below, so an
    // ordinary run does not wait for entrances to finish.
    const QString dir = qEnvironmentVariable("TEAM_ZONE_SHOTS");
    if (dir.isEmpty())
        return;
    // A dialog's entrance (zoom and fade) ends with its effect taken off.
    EXPECT_TRUE(waitUntil([&] {
        for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("sheetDialog")))
            if (w->graphicsEffect())
                return false;
        return true;
    }));
    window.grab().save(QDir(dir).filePath(name));
}

// Gives the first sheet whose content is a T, or null, so it works both as a condition to wait on
// and as access to the dialog afterwards.
template <typename T> T* teamDemoSheet(OverlayHost* host)
{
    for (AppSheet* s : host->sheets())
        if (auto* c = qobject_cast<T*>(s->content()))
            return c;
    return nullptr;
}

} // namespace

// laura.titolare on the shipped demo: three professionals with their month, one waiting for
// approval, the gym code, the commission periods and both ways of inviting.
TEST(OwnerTeamDemo, TheDemoShowsThePopulatedTeamAndAnswersItsWrites)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    // The account is picked by role and not by name; the first owner in the demo is used.
    const auto account = std::find_if(demo.accounts().cbegin(), demo.accounts().cend(),
                                      [](const standin::DemoAccount& a) { return a.role() == QLatin1String("owner"); });
    // Stops here when the demo has no owner, since the loop below dereferences the iterator.
    ASSERT_NE(account, demo.accounts().cend());
    // Each size gets its own app and backend. Both rounds expect the same 30% rate and one
    // approval waiting, so the writes of the first must not show in the second.
    for (QSize size : {QSize(1280, 800), QSize(800, 1000)}) {
        SCOPED_TRACE(size.width());
        TestApp app;
        demo.install(app.backend());
        // Token, name and role are those of the demo's account, so the session is one that the
        // demo data knows.
        app.storeSession(account->accessToken(), TestApp::storedUser(account->user.value("user_id").toString(),
                                                                     account->username(), account->accessToken(),
                                                                     account->role()));
        auto auth = app.container().read(authProvider);
        ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        QWidget window;
        window.resize(size);
        // The dashboard's page colour behind the zone, as the application paints it.
        QPalette page = window.palette();
        page.setColor(QPalette::Window, AppColors::background);
        window.setPalette(page);
        window.setAutoFillBackground(true);
        auto* col = new QVBoxLayout(&window);
        // The second argument follows the width: 800 is at most 1024 and gives true, 1280 gives
        // false.
        auto* zone = new OwnerTeamZone(app.container(), size.width() <= 1024, &window);
        col->addWidget(zone);
        col->addStretch(1);
        auto* host = new OverlayHost(&window);
        int commits = 0;
        app.container().watch(ownerDashboardBundleProvider, &window,
                              std::function<void(const AsyncValue<QJsonObject>&)>([&](const AsyncValue<QJsonObject>& v) {
                                  // A new state for each value, so nothing is carried over from an
                                  // earlier bundle.
                                  OwnerDashboardState state;
                                  // A value still loading or refreshing is passed over, and only a
                                  // bundle that commitBundle accepts reaches the zone and the
                                  // counter.
                                  if (v.hasValue() && !v.isLoading() && !v.isRefreshing && state.commitBundle(*v.value)) {
                                      zone->setData(state.data());
                                      ++commits;
                                  }
                              }));
        window.show();
        // At least one, not exactly one: a later reload may commit again.
        ASSERT_TRUE(waitUntil([&] { return commits >= 1; }));
        // For the first size this gives "_1280x800.png", which keeps the pictures of the two
        // rounds apart.
        const QString tag = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());

        ASSERT_EQ(zone->model()->rows().size(), 3);
        EXPECT_EQ(zone->model()->rows()[0].revenueText(), "€1836");
        EXPECT_EQ(zone->model()->rows()[0].rateText(), "30%");
        teamDemoShot(window, "team_zone" + tag);

        zone->seeAllLink()->click();
        ASSERT_TRUE(waitUntil([&] { return teamDemoSheet<OwnerTeamManageSheet>(host) != nullptr; }));
        auto* manage = teamDemoSheet<OwnerTeamManageSheet>(host);
        EXPECT_EQ(manage->codeLabel()->text(), "PDC-7K4Q");
        EXPECT_EQ(manage->approveButtons().size(), 1);
        teamDemoShot(window, "team_manage" + tag);
        manage->approveButtons().first()->click();
        ASSERT_TRUE(waitUntil([&] {
            const auto posts = app.backend().requestsTo("POST", "/api/owner/approve-trainer/t-9");
            // Being in the log is not enough: the status shows that the demo has answered the
            // approval, and answered it with success.
            return posts.size() == 1 && posts.first().answeredStatus == 200;
        }));

        zone->commissionsLink()->click();
        ASSERT_TRUE(waitUntil([&] { return teamDemoSheet<OwnerCommissionsSheet>(host) != nullptr; }));
        auto* commissions = teamDemoSheet<OwnerCommissionsSheet>(host);
        EXPECT_EQ(commissions->cardNames(),
                  QStringList({"Marco Bianchi", "Sara Romano", "Chiara Ferri"}));
        // Read before the rate is edited below, so this is the total of the demo's own rates.
        EXPECT_EQ(commissions->totalLabel()->text(), "€838.30");
        teamDemoShot(window, "team_commissions" + tag);
        commissions->rateFields().at(0)->setText("32");
        QTest::keyClick(commissions->rateFields().at(0), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return host->currentSnackText() == "Commissione aggiornata"; }));
        // Takes the commissions sheet away before the invitation starts.
        AppSheet::of(commissions)->close();

        zone->openInviteDialog();
        ASSERT_TRUE(waitUntil([&] { return teamDemoSheet<OwnerInviteStaffDialog>(host) != nullptr; }));
        auto* form = teamDemoSheet<OwnerInviteStaffDialog>(host);
        form->nameField()->setText("Anna");
        teamDemoShot(window, "team_invite" + tag);
        form->createButton()->click();
        ASSERT_TRUE(waitUntil([&] { return teamDemoSheet<OwnerStaffCredentialsDialog>(host) != nullptr; }));
        // No role pill was tapped, so the title shows the form's initial role, Staff.
        EXPECT_EQ(teamDemoSheet<OwnerStaffCredentialsDialog>(host)->title(), "Account Staff creato");
        teamDemoShot(window, "team_credentials" + tag);
        teamDemoSheet<OwnerStaffCredentialsDialog>(host)->doneButton()->click();

        zone->openInviteDialog();
        // The first form gave way to the credentials dialog, so the one found here belongs to the
        // second invitation.
        ASSERT_TRUE(waitUntil([&] { return teamDemoSheet<OwnerInviteStaffDialog>(host) != nullptr; }));
        // The name is left blank on purpose of the path taken: a code, unlike an account, can be
        // made without one.
        teamDemoSheet<OwnerInviteStaffDialog>(host)->codeButton()->click();
        ASSERT_TRUE(waitUntil([&] { return teamDemoSheet<OwnerInviteCodeDialog>(host) != nullptr; }));
        EXPECT_EQ(teamDemoSheet<OwnerInviteCodeDialog>(host)->codeLabel()->text(), "TR-5XK29Q");
        teamDemoShot(window, "team_code" + tag);
    }
}
