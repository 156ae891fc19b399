#include "core/platform/provider_container.h"
#include "core/state/url_opener_provider.h"
#include "features/live/intent_sheets.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/log_capture.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/team/owner_commissions_sheet.h"
#include "workspaces/owner/team/owner_team_invite.h"
#include "workspaces/owner/team/owner_team_model.h"
#include "workspaces/owner/team/owner_team_sheets.h"
#include "workspaces/owner/team/owner_team_zone.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The three lists are the parts of the dashboard bundle that these tests vary; an empty array
// stands for a section with nothing in it.
QJsonObject teamZoneBundle(const QJsonArray& trainers, const QJsonArray& pending, const QJsonArray& commissions)
{
    return QJsonObject{{"trainers", trainers}, {"pending_trainers", pending}, {"commissions", commissions}};
}

// The three entries differ where the rules branch: a text id with a rate, a numeric id with a
// picture but no rate, and a staff member with neither name nor sub_role. Tests address them by
// position, so the order must stay.
const QJsonArray kTeamZoneTrainers{
    QJsonObject{{"id", "t1"}, {"username", "marco"}, {"email", "marco@gym.it"}, {"role", "trainer"},
                {"sub_role", "both"}, {"commission_rate", 30}},
    QJsonObject{{"id", 7}, {"username", "giulia"}, {"role", "nutritionist"}, {"sub_role", "nutritionist"},
                {"profile_picture", "http://127.0.0.1:1/g.png"}},
    QJsonObject{{"id", "t3"}, {"role", "staff"}},
};

// There is no row for t3, which makes the third professional the case without figures. The first
// row has sub_count but no client_count, the second the reverse.
const QJsonArray kTeamZoneCommissions{
    // Found by its id: no trainer_id matches marco.
    QJsonObject{{"trainer_id", "x9"}, {"id", "t1"}, {"total_revenue", 1234.6}, {"commission_due", 370.38},
                {"sub_count", 5}, {"appt_count", 3}, {"appt_revenue", 400}, {"sub_revenue", 834.6}},
    QJsonObject{{"trainer_id", 7}, {"client_count", 4}, {"total_revenue", 50}},
};

// The zone in a branch of a window: the branch has its overlay (sheets), the window its root
// one (dialogs); the bundle reaches the zone as the dashboard hands it on.
struct TeamZoneDesk {
    // Declared before the window, so it is destroyed after it: the zone inside the window was
    // given this app's container.
    TestApp app;
    QWidget window;
    OverlayHost* root = nullptr;
    QWidget* branch = nullptr;
    OverlayHost* branchHost = nullptr;
    OwnerTeamZone* zone = nullptr;
    // Conversations that would have been opened, caught by the replaced chat hook instead of
    // showing a chat.
    QList<QJsonObject> chats;
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    // Counts bundles that were accepted and handed to the zone, not requests sent; bundleGets()
    // counts those.
    int commits = 0;

    // The order is session, restored sign-in, bundle route, overrides, widgets, then the watch
    // that starts the feed. gtest's ASSERT macros cannot be used in a constructor, so a failed
    // wait here is reported but the test goes on.
    explicit TeamZoneDesk(const QJsonObject& bundle, QSize size = {1280, 800})
    {
        // Stored before authProvider is first read, so that the restore finds an owner to sign in.
        app.storeSession("tok-o", TestApp::storedUser("O1", "laura", "tok-o", "owner"));
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        // Registered before the watch below, which is what asks for the bundle.
        app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(bundle));
        app.container().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        // The hook captures this desk, so it must not be called after the desk is gone.
        sheets.chat = [this](QWidget*, const QJsonObject& c) { chats << c; };

        window.resize(size);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        branch = new QWidget(&window);
        col->addWidget(branch);
        auto* branchCol = new QVBoxLayout(branch);
        zone = new OwnerTeamZone(app.container(), false, branch);
        branchCol->addWidget(zone);
        branchCol->addStretch(1);
        // Created after the zone, and the root host after the branch, so that each lies above the
        // widgets it has to cover.
        branchHost = new OverlayHost(branch);
        root = new OverlayHost(&window);
        // Stands in for the dashboard: it hands each settled bundle to the zone. The window is
        // passed as the watch's owner.
        app.container().watch(ownerDashboardBundleProvider, &window,
                              std::function<void(const AsyncValue<QJsonObject>&)>([this](const AsyncValue<QJsonObject>& v) {
                                  // A refresh can still carry the previous value; without the two
                                  // extra checks that old bundle would be counted as a new commit.
                                  if (v.hasValue() && !v.isLoading() && !v.isRefreshing) {
                                      OwnerDashboardState state;
                                      // A fresh state for each bundle, so nothing from the
                                      // previous one can linger in the data the zone gets.
                                      if (state.commitBundle(*v.value)) {
                                          zone->setData(state.data());
                                          ++commits;
                                      }
                                  }
                              }));
        window.show();
        // Tests start with exactly one commit behind them, so a single reload brings the count to
        // 2.
        EXPECT_TRUE(waitUntil([this] { return commits == 1; }));
    }
    int bundleGets() { return int(app.backend().requestsTo("GET", "/api/owner/dashboard-bundle").size()); }
    // Finds an open sheet by the type of its content, or gives nullptr. The tests use that nullptr
    // as the sign that a sheet has closed.
    template <typename T> T* branchSheet() const
    {
        for (AppSheet* s : branchHost->sheets())
            if (auto* c = qobject_cast<T*>(s->content()))
                return c;
        return nullptr;
    }
    template <typename T> T* rootDialog() const
    {
        for (AppSheet* s : root->sheets())
            if (auto* c = qobject_cast<T*>(s->content()))
                return c;
        return nullptr;
    }
    // The branch's message wins; the root's is read only when the branch shows none.
    QString snackText() const
    {
        const QString b = branchHost->currentSnackText();
        return b.isEmpty() ? root->currentSnackText() : b;
    }
    // Clicks the middle of the row as it is laid out, on the viewport, because that is where an
    // item view receives its mouse events. The row must be scrolled into view.
    void clickRow(int row)
    {
        QListView* list = zone->listView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(zone->model()->index(row)).center());
    }
    // Opens the sheet as a user would, through the link. The result is nullptr when the wait runs
    // out, so callers assert on it first.
    OwnerTeamManageSheet* openManagement()
    {
        zone->seeAllLink()->click();
        EXPECT_TRUE(waitUntil([this] { return branchSheet<OwnerTeamManageSheet>() != nullptr; }));
        return branchSheet<OwnerTeamManageSheet>();
    }
};

QString teamZoneLabel(QWidget* w, const char* name)
{
    auto* l = w ? w->findChild<QLabel*>(QLatin1String(name)) : nullptr;
    return l ? l->text() : QStringLiteral("<none>");
}

} // namespace

TEST(OwnerTeamZone, RowsShowTheFiguresOfEachCommissionRowAndOpenTheDetailSheet)
{
    // The rows are read from the model, the sheet from its labels; both start from the same bundle
    // but format it differently.
    TeamZoneDesk d(teamZoneBundle(kTeamZoneTrainers, {}, kTeamZoneCommissions));
    const QList<OwnerTeamRow>& rows = d.zone->model()->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(d.zone->emptyLabel()->isVisible());
    // The list may not grow past 440 pixels, however tall the window is.
    EXPECT_LE(d.zone->listView()->height(), 440);
    // marco: found by id; no client_count, so sub_count; rate badge.
    EXPECT_EQ(rows[0].revenueText(), "€1235");
    // 370.38 is rounded to whole euros in the row, while the sheet below keeps the cents.
    EXPECT_EQ(rows[0].dueText(), "€370");
    EXPECT_EQ(rows[0].clientsText(), "5");
    EXPECT_EQ(rows[0].rateText(), "30%");
    // giulia: a numeric id matches a numeric trainer_id.
    EXPECT_EQ(rows[1].clientsText(), "4");
    EXPECT_EQ(rows[1].revenueText(), "€50");
    // the nameless staff member: no row, no rate.
    EXPECT_EQ(rows[2].revenueText(), "€0");
    EXPECT_EQ(rows[2].rateText(), "");

    // The rate comes from the professional, the amounts from the commission row found for it; the
    // sheet must bring both together.
    d.clickRow(0);
    ASSERT_TRUE(waitUntil([&] { return d.branchSheet<OwnerTrainerDetailSheet>() != nullptr; }));
    auto* sheet = d.branchSheet<OwnerTrainerDetailSheet>();
    EXPECT_EQ(d.rootDialog<OwnerTrainerDetailSheet>(), nullptr); // a sheet: on the branch
    EXPECT_EQ(sheet->valueText("trainerDetailRevenue"), "€1234.60");
    EXPECT_EQ(sheet->valueText("trainerDetailDue"), "€370.38");
    EXPECT_EQ(sheet->valueText("trainerDetailClients"), "0"); // no fallback to sub_count here
    EXPECT_EQ(sheet->valueText("trainerDetailAppointments"), "3");
    EXPECT_EQ(sheet->valueText("trainerDetailSubCount"), "5");
    EXPECT_EQ(sheet->valueText("trainerDetailSubAmount"), "€834.60");
    EXPECT_EQ(sheet->valueText("trainerDetailTotal"), "€1234.60");
    EXPECT_EQ(sheet->valueText("trainerDetailRate"), "30% commissione");
    EXPECT_EQ(sheet->valueText("trainerDetailRole"), "Trainer");
    // A centred dialog at this width: no drag handle.
    EXPECT_TRUE(AppSheet::of(sheet)->isDialog());
    EXPECT_FALSE(sheet->findChild<QWidget*>("trainerDetailHandle")->isVisible());
    // Closed before the next click, so that the sheet found after it belongs to the third row.
    AppSheet::of(sheet)->close();

    d.clickRow(2);
    ASSERT_TRUE(waitUntil([&] { return d.branchSheet<OwnerTrainerDetailSheet>() != nullptr; }));
    sheet = d.branchSheet<OwnerTrainerDetailSheet>();
    EXPECT_EQ(sheet->valueText("trainerDetailRole"), "Staff");
    // The row leaves a missing rate blank, but the sheet writes it as 0%, both in the rate and in
    // the commission label.
    EXPECT_EQ(sheet->valueText("trainerDetailRate"), "0% commissione");
    EXPECT_EQ(sheet->valueText("trainerDetailCommissionLabel"), "Commissione (0%)");
    EXPECT_EQ(sheet->valueText("trainerDetailRevenue"), "€0.00");
    EXPECT_EQ(teamZoneLabel(sheet, "teamAvatar"), "?");
}

TEST(OwnerTeamZone, WithoutProfessionalsTheZoneAndTheSheetSayNessunTrainer)
{
    // All three lists are empty, so the label takes the place of the list instead of standing
    // above an empty one.
    TeamZoneDesk d(teamZoneBundle({}, {}, {}));
    EXPECT_TRUE(d.zone->emptyLabel()->isVisible());
    EXPECT_EQ(d.zone->emptyLabel()->text(), "Nessun trainer");
    EXPECT_FALSE(d.zone->listView()->isVisible());
    // Must be registered before the sheet opens, since opening it reads the code.
    d.app.backend().on("GET", "/api/owner/gym-code", Reply::json(QJsonObject{{"gym_code", "GYM-42"}}));
    OwnerTeamManageSheet* sheet = d.openManagement();
    ASSERT_NE(sheet, nullptr);
    // The heading is not created at all when nobody is waiting, hence the test for nullptr rather
    // than for a hidden label.
    EXPECT_EQ(sheet->findChild<QLabel*>("teamPendingHeading"), nullptr);
    EXPECT_EQ(teamZoneLabel(sheet, "teamManageEmpty"), "Nessun trainer");
    EXPECT_EQ(sheet->codeLabel()->text(), "GYM-42");
    sheet->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "GYM-42");
    EXPECT_EQ(d.snackText(), "Codice copiato!");
}

TEST(OwnerTeamZone, GestioneTeamListsPendingAndActiveWithTheirBadges)
{
    // sara has a role but no sub_role, so her badge has to come from role.
    const QJsonArray pending{QJsonObject{{"id", "p1"}, {"username", "sara"}, {"role", "trainer"}}};
    TeamZoneDesk d(teamZoneBundle(kTeamZoneTrainers, pending, kTeamZoneCommissions));
    d.app.backend().on("GET", "/api/owner/gym-code", Reply::json(QJsonObject{{"gym_code", "GYM-42"}}));
    OwnerTeamManageSheet* sheet = d.openManagement();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(teamZoneLabel(sheet, "teamPendingHeading"), "Approvazioni in Attesa");
    EXPECT_EQ(sheet->approveButtons().size(), 1);
    // The check and the cross are strokes across their buttons, in their colours (a fallback
    // face drew the text glyphs a few pixels high).
    const auto strokePixels = [](QWidget* button, QColor colour) {
        // Grabs the button as painted, so the check covers what reaches the screen and not just
        // the icon's name.
        const QImage shot = button->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // A pixel counts when it is mostly opaque and its red, green and blue differ from
                // the wanted colour by less than 90 in total. For the green (74, 222, 128), a
                // blended (90, 210, 120) differs by 16 + 12 + 8 = 36 and counts, so smoothed edges
                // are partly included.
                n += c.alpha() > 160 && std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                                 std::abs(c.blue() - colour.blue()) < 90;
            }
        return n;
    };
    EXPECT_GT(strokePixels(sheet->approveButtons().first(), QColor(0x4A, 0xDE, 0x80)), 35);
    EXPECT_GT(strokePixels(sheet->rejectButtons().first(), QColor(0xF8, 0x71, 0x71)), 35);
    // The nameless member still takes a place in the list, with an empty name.
    EXPECT_EQ(sheet->activeNames(), QStringList({"marco", "giulia", ""}));
    // sara (pending) first, then both, nutritionist and staff.
    EXPECT_EQ(sheet->badgeTexts(), QStringList({"Trainer", "Trainer+Nutri", "Nutrizionista", "Trainer"}));
    // Opening the sheet reads the code once; building its lists must not read it again.
    EXPECT_EQ(d.app.backend().requestsTo("GET", "/api/owner/gym-code").size(), 1);
}

TEST(OwnerTeamZone, AFailedGymCodeReadSaysSoAndLeavesNothingToCopy)
{
    TeamZoneDesk d(teamZoneBundle(kTeamZoneTrainers, {}, {}));
    // The clipboard is shared by the whole process, so a known text is put there first. Otherwise
    // a code copied by another test could hide a wrong copy.
    QGuiApplication::clipboard()->setText("prima");
    // Two ways to end up without a code: an error status, and a successful answer that lacks
    // gym_code. The first shows an error, the second an empty label.
    const QList<std::pair<const char*, Reply>> cases{
        {"a failed read", Reply::json(QJsonObject{{"detail", "boom"}}, 500)},
        {"no code in the answer", Reply::json(QJsonObject{})},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        // Registering the route again changes what the next opening of the sheet receives.
        d.app.backend().on("GET", "/api/owner/gym-code", reply);
        OwnerTeamManageSheet* sheet = d.openManagement();
        ASSERT_NE(sheet, nullptr);
        EXPECT_FALSE(sheet->copyButton()->isEnabled());
        // name is a char pointer; wrapping it in std::string compares the text, not the addresses.
        if (std::string(name) == "a failed read")
            EXPECT_TRUE(sheet->codeLabel()->text().startsWith("Errore: ")) << sheet->codeLabel()->text().toStdString();
        else
            EXPECT_EQ(sheet->codeLabel()->text(), "");
        // click() does nothing on a disabled button, so the clipboard must keep "prima" and no
        // success message may appear.
        sheet->copyButton()->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "prima");
        EXPECT_NE(d.snackText(), "Codice copiato!");
        sheet->closeButton()->click();
        // The old sheet has to be gone before the next round, or openManagement() would find it
        // and check the previous answer.
        ASSERT_TRUE(waitUntil([&] { return d.branchSheet<OwnerTeamManageSheet>() == nullptr; }));
    }
}

TEST(OwnerTeamZone, ApproveSendsNoBodyThenReloadsTheBundleForced)
{
    const QJsonArray pending{QJsonObject{{"id", "p1"}, {"username", "sara"}}};
    TeamZoneDesk d(teamZoneBundle(kTeamZoneTrainers, pending, {}));
    d.app.backend().on("GET", "/api/owner/gym-code", Reply::json(QJsonObject{{"gym_code", "G"}}));
    d.app.backend().on("POST", "/api/owner/approve-trainer/:id", Reply::json(QJsonObject{{"ok", true}}));
    // Once approved, the backend's bundle no longer lists sara as pending.
    d.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(teamZoneBundle(kTeamZoneTrainers, {}, {})));
    OwnerTeamManageSheet* sheet = d.openManagement();
    ASSERT_NE(sheet, nullptr);
    // Taken after the sheet is open, so requests made up to then are not mistaken for the reload.
    const int before = d.bundleGets();
    sheet->approveButtons().first()->click();
    ASSERT_TRUE(waitUntil([&] { return d.branchSheet<OwnerTeamManageSheet>() == nullptr; })); // closed at once
    // Waits for the commit as well as the request: the zone's data is checked below, and it
    // changes only once the answer has been handed on.
    ASSERT_TRUE(waitUntil([&] { return d.bundleGets() == before + 1 && d.commits == 2; }));
    const auto posts = d.app.backend().requestsTo("POST", "/api/owner/approve-trainer/p1");
    ASSERT_EQ(posts.size(), 1);
    // The id travels in the path, so the body stays empty.
    EXPECT_TRUE(posts.first().body.isEmpty());
    EXPECT_TRUE(d.zone->data().pendingTrainers.isEmpty());

    // A failed approval says so and reloads nothing.
    d.app.backend().on("POST", "/api/owner/approve-trainer/:id", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    // Called on the zone directly, since the sheet is closed and the new bundle has no pending
    // entry left to click.
    d.zone->approveTrainer("p2");
    ASSERT_TRUE(waitUntil([&] { return d.snackText().startsWith("Errore: "); }));
    // Still the single reload from the successful approval.
    EXPECT_EQ(d.bundleGets(), before + 1);
}

TEST(OwnerTeamZone, ARejectionAsksOnTheRootAndADismissalSendsNothing)
{
    // The bundle route stays unchanged in this test, so sara is still listed when the sheet is
    // opened a second time.
    const QJsonArray pending{QJsonObject{{"id", "p1"}, {"username", "sara"}}};
    TeamZoneDesk d(teamZoneBundle(kTeamZoneTrainers, pending, {}));
    d.app.backend().on("GET", "/api/owner/gym-code", Reply::json(QJsonObject{{"gym_code", "G"}}));
    d.app.backend().on("POST", "/api/owner/reject-trainer/:id", Reply::json(QJsonObject{{"ok", true}}));

    OwnerTeamManageSheet* sheet = d.openManagement();
    ASSERT_NE(sheet, nullptr);
    sheet->rejectButtons().first()->click();
    // Waits for both halves of the handover: the sheet leaves the branch and the question appears
    // on the root.
    ASSERT_TRUE(waitUntil([&] { return d.branchSheet<OwnerTeamManageSheet>() == nullptr && !d.root->sheets().isEmpty(); }));
    AppSheet* dialog = d.root->sheets().last();
    EXPECT_EQ(teamZoneLabel(dialog, "confirmTitle"), "Rifiuta Trainer");
    EXPECT_EQ(teamZoneLabel(dialog, "confirmMessage"), "Sei sicuro di voler rifiutare sara?");
    // A press in the corner lands on the area around the panel, which dismisses the question
    // without an answer.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3)); // outside the panel
    ASSERT_TRUE(waitUntil([&] { return d.root->sheets().isEmpty(); }));
    // The baseline for the reload expected after the confirmed rejection.
    const int gets = d.bundleGets();
    // Gives a request wrongly queued by the dismissal a chance to go out before the check that
    // there is none.
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.app.backend().requestsTo("POST", "/api/owner/reject-trainer/p1").isEmpty());

    // The earlier pointer belongs to a closed sheet, so it is replaced before use.
    sheet = d.openManagement();
    ASSERT_NE(sheet, nullptr);
    sheet->rejectButtons().first()->click();
    ASSERT_TRUE(waitUntil([&] { return d.branchSheet<OwnerTeamManageSheet>() == nullptr && !d.root->sheets().isEmpty(); }));
    d.root->sheets().last()->findChild<QPushButton*>("confirmButton")->click();
    ASSERT_TRUE(waitUntil([&] { return d.app.backend().requestsTo("POST", "/api/owner/reject-trainer/p1").size() == 1; }));
    EXPECT_TRUE(d.app.backend().requestsTo("POST", "/api/owner/reject-trainer/p1").first().body.isEmpty());
    // One more bundle read than before: the confirmed rejection reloads once, as an approval does.
    ASSERT_TRUE(waitUntil([&] { return d.bundleGets() == gets + 1; }));
}

TEST(OwnerTeamZone, ApriChatReusesAConversationOrStartsANewOne)
{
    // The stubbed conversation is with user 7, so giulia's chat is reused while marco, with id
    // "t1", has none and needs a new one.
    TeamZoneDesk d(teamZoneBundle(kTeamZoneTrainers, {}, kTeamZoneCommissions));
    d.app.backend().on("GET", "/api/messages/conversations",
                       Reply::json(QJsonArray{QJsonObject{{"id", "c5"}, {"other_user_id", 7}, {"other_user_name", "giulia"}}}));
    d.clickRow(1);
    ASSERT_TRUE(waitUntil([&] { return d.branchSheet<OwnerTrainerDetailSheet>() != nullptr; }));
    d.branchSheet<OwnerTrainerDetailSheet>()->chatButton()->click();
    ASSERT_TRUE(waitUntil([&] { return d.chats.size() == 1; }));
    // Checked without waiting: by the time the chat hook runs, the sheet must already be gone.
    EXPECT_EQ(d.branchSheet<OwnerTrainerDetailSheet>(), nullptr); // the sheet closed first
    EXPECT_EQ(d.chats[0].value("id").toString(), "c5");

    d.clickRow(0);
    ASSERT_TRUE(waitUntil([&] { return d.branchSheet<OwnerTrainerDetailSheet>() != nullptr; }));
    d.branchSheet<OwnerTrainerDetailSheet>()->chatButton()->click();
    ASSERT_TRUE(waitUntil([&] { return d.chats.size() == 2; }));
    const QJsonObject fresh = d.chats[1];
    // An empty id marks a conversation that does not exist yet; the other person's id and name are
    // filled in from the professional.
    EXPECT_EQ(fresh.value("id"), QJsonValue(""));
    EXPECT_EQ(fresh.value("other_user_id"), QJsonValue("t1"));
    EXPECT_EQ(fresh.value("other_user_name"), QJsonValue("marco"));
    // The key has to be present with a JSON null. A missing key would give an undefined value, for
    // which isNull() is false.
    EXPECT_TRUE(fresh.value("other_user_profile_picture").isNull());

    // With the lookup failing, the zone cannot tell whether a conversation exists, so it reports
    // the error and does not start a new one.
    d.app.backend().on("GET", "/api/messages/conversations", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    testutil::run(d.zone->openChatWithTrainer("t1", "marco", std::nullopt));
    EXPECT_TRUE(d.snackText().startsWith("Errore apertura chat: ")) << d.snackText().toStdString();
    EXPECT_EQ(d.chats.size(), 2);
}

TEST(OwnerTeamZone, ExpandingTheNarrowZoneMovesTheCoachFromItsHeaderToTheNewChip)
{
    TestApp app;
    QWidget window;
    window.resize(800, 1000);
    auto* col = new QVBoxLayout(&window);
    // Built without the desk, because folding and the coach need no bundle. The true makes this
    // zone collapsible.
    auto* zone = new OwnerTeamZone(app.container(), true, &window);
    col->addWidget(zone);
    window.show();
    QList<QWidget*> scrolledTo;
    // Records the requested targets; the zone only asks for the scrolling, and in this test
    // nothing carries it out.
    QObject::connect(zone, &OwnerTeamZone::scrollIntoViewRequested, zone,
                     [&](QWidget* target, int ms, qreal alignment) {
                         EXPECT_EQ(ms, 400);
                         EXPECT_DOUBLE_EQ(alignment, 0.2);
                         scrolledTo << target;
                     });
    EXPECT_FALSE(zone->isCollapsed()); // opens expanded

    // before and after are the coach's step around one tap: 0 points at the header, 1 at the chip,
    // and no value means no coach.
    struct Step {
        const char* name;
        std::optional<int> before;
        bool collapsedAfter;
        std::optional<int> after;
    };
    // The steps share one zone and each tap flips it, so collapsing and expanding must alternate
    // in this order. Only expanding on step 0 changes the step, from 0 to 1.
    const QList<Step> steps{
        {"collapsing never moves the coach", 0, true, 0},
        {"expanding on step 0 moves it to the chip", 0, false, 1},
        {"collapsing on step 1 leaves it", 1, true, 1},
        {"expanding on step 1 leaves it", 1, false, 1},
        {"collapsing without a coach", std::nullopt, true, std::nullopt},
        {"expanding without a coach", std::nullopt, false, std::nullopt},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Set anew before each tap, so a step's result does not depend on where the previous one
        // left the coach.
        zone->setCoachStep(s.before);
        // A tap on the header, away from the chip.
        QTest::mouseClick(zone->headerAnchor(), Qt::LeftButton, {}, QPoint(60, 10));
        EXPECT_EQ(zone->isCollapsed(), s.collapsedAfter);
        EXPECT_EQ(zone->coachStep(), s.after);
    }
    // Six taps but one move of the coach, so a single scroll request is expected, aimed at the
    // chip.
    ASSERT_TRUE(waitUntil([&] { return scrolledTo.size() == 1; }));
    EXPECT_EQ(scrolledTo.first(), zone->newChipAnchor());
    // QWIDGETSIZE_MAX is Qt's value for no height limit: after expanding, the body must be free to
    // grow with its content.
    ASSERT_TRUE(waitUntil([&] { return zone->body()->isVisible() && zone->body()->maximumHeight() == QWIDGETSIZE_MAX; }));

    // Not collapsible: the header has no arrow and a tap changes nothing.
    auto* wide = new OwnerTeamZone(app.container(), false, &window);
    col->addWidget(wide);
    // A child created under a window that is already visible stays hidden until it is shown, so
    // this comes before the click.
    wide->show();
    QTest::mouseClick(wide->headerAnchor(), Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_FALSE(wide->isCollapsed());
    EXPECT_FALSE(wide->findChild<QLabel*>("ownerTeamArrow")->isVisible());
}

TEST(OwnerTeamZone, OnANarrowWindowTheDetailIsABottomSheetWithItsHandle)
{
    // 480 pixels wide instead of the default 1280: the same click and the same figures, but the
    // sheet takes its other form.
    TeamZoneDesk d(teamZoneBundle(kTeamZoneTrainers, {}, kTeamZoneCommissions), QSize(480, 900));
    d.clickRow(0);
    ASSERT_TRUE(waitUntil([&] { return d.branchSheet<OwnerTrainerDetailSheet>() != nullptr; }));
    auto* sheet = d.branchSheet<OwnerTrainerDetailSheet>();
    EXPECT_FALSE(AppSheet::of(sheet)->isDialog());
    EXPECT_TRUE(sheet->findChild<QWidget*>("trainerDetailHandle")->isVisible());
    EXPECT_EQ(sheet->valueText("trainerDetailRevenue"), "€1234.60");
}
