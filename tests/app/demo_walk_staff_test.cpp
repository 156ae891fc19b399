#include "features/payments/checkout/checkout_widgets.h"
#include "features/payments/checkout/my_subscriptions_screen.h"
#include "features/records/anagrafica_form_widgets.h"
#include "features/records/records_phone_session.h"
#include "kit/glass_card.h"
#include "kit/sidebar_shell.h"
#include "support/demo_walk.h"
#include "support/widget_lookup.h"
#include "support/window_shots.h"
#include "workspaces/client/profile/settings_page.h"
#include "workspaces/client/profile/settings_rows.h"
#include "workspaces/front_desk/desk/client_table.h"
#include "workspaces/front_desk/desk/member_rows.h"
#include "workspaces/front_desk/desk/nav_items.h"
#include "workspaces/front_desk/member/member_profile_sheet.h"
#include "workspaces/front_desk/member/plan_selector_sheet.h"
#include "workspaces/front_desk/members/staff_dashboard_screen.h"
#include "workspaces/front_desk/registration/onboarding_wizard.h"
#include "workspaces/front_desk/registration/reactivate_search_sheet.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::waitUntil;
using testutil::walkClick;
using testutil::WalkStep;

namespace {

// The shell settles only after a successful sign-in, because a failed one ends the expression
// early and returns false.
bool staffWalkSignedIn(DemoShell& s)
{
    return s.signIn("paolo.reception", QStringLiteral("/staff/members")) && s.settle();
}

// Hidden items are skipped because findChildren returns them too, and the label must match in
// full. The result is null when no such entry is showing.
SidebarItem* staffWalkEntry(DemoShell& s, const QString& label)
{
    for (SidebarItem* item : s.window.findChildren<SidebarItem*>())
        if (item->isVisible() && item->label() == label)
            return item;
    return nullptr;
}

} // namespace

// Every entry of the desk's sidebar, a member's sheet and the registration wizard open with
// every read answered and no error shown.
TEST(DemoWalk, TheDesksPagesAndSheetsOpenClean)
{
    DemoShell s;
    ASSERT_TRUE(staffWalkSignedIn(s));
    for (const char* label : {"Utenti", "Documenti", "Impostazioni", "Notifiche"}) {
        WalkStep step(s, QString::fromLatin1(label));
        // Taken before the click so that the clean-up below can tell the pages this entry opened
        // from those that were already there.
        const QList<QWidget*> before = s.overlayPages();
        walkClick(staffWalkEntry(s, QString::fromLatin1(label)));
        step.check();
        EXPECT_TRUE(s.closeSheets());
        // A page missing from the snapshot was opened by this entry; it is deleted here so that it
        // does not stay over the desk for the next label.
        for (QWidget* w : s.overlayPages())
            if (!before.contains(w))
                delete w;
    }
    // The loop ended on another entry, and the blocks below need the member table.
    walkClick(staffWalkEntry(s, QStringLiteral("Utenti")));
    {
        WalkStep step(s, QStringLiteral("scheda del membro"));
        auto* table = s.waitFor<ClientTable>();
        ASSERT_NE(table, nullptr);
        // The table exists before its rows do. Without this wait index(0, 0) could be invalid and
        // there would be no row to click.
        ASSERT_TRUE(waitUntil([&] { return table->view()->model()->rowCount() > 0; }));
        QListView* view = table->view();
        // visualRect() gives viewport coordinates, so the click has to go to the viewport and not
        // to the view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(0, 0)).center());
        auto* sheet = s.waitFor<MemberProfileSheet>();
        ASSERT_NE(sheet, nullptr);
        // The sheet appears before its profile is loaded; waiting for the profile keeps that read
        // inside the step that is checked next.
        EXPECT_TRUE(waitUntil([&] { return sheet->profile().has_value(); }));
        step.check();
        EXPECT_TRUE(s.closeSheets());
    }
    // Every member's sheet reads as the first one's does.
    {
        auto* table = s.waitFor<ClientTable>();
        ASSERT_NE(table, nullptr);
        QListView* view = table->view();
        const int rows = view->model()->rowCount();
        // The loop starts at row 1, since row 0 was opened above. With a single row it would run
        // no pass at all and the block would pass without opening a sheet.
        EXPECT_GE(rows, 2);
        for (int row = 1; row < rows; ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            WalkStep step(s, QStringLiteral("scheda di ") +
                                 index.data(MemberRowModel::displayNameRole).toString());
            // A row further down lies outside the viewport and cannot be clicked there. The
            // rectangle is asked for after the scroll, because scrolling moves it.
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(index).center());
            auto* sheet = s.waitFor<MemberProfileSheet>();
            ASSERT_NE(sheet, nullptr);
            EXPECT_TRUE(waitUntil([&] { return sheet->profile().has_value(); }));
            step.check();
            // The next pass finds its sheet by type alone, so one left open here could be taken
            // for the next member's.
            EXPECT_TRUE(s.closeSheets());
        }
    }
    {
        WalkStep step(s, QStringLiteral("registrazione"));
        walkClick(s.waitFor<QWidget>("registerClient"));
        auto* wizard = s.waitFor<OnboardingWizard>();
        ASSERT_NE(wizard, nullptr);
        step.check();
        EXPECT_TRUE(s.closeSheets());
    }
    walkClick(staffWalkEntry(s, QStringLiteral("Messaggi")));
    testutil::walkConversations(s);
}

// A username changed in a member's sheet ("Username aggiornato") is the one the desk's list
// holds for him, and the one his record reads.
TEST(DemoWalk, TheDesksNewUsernameIsTheMembersOwn)
{
    DemoShell s;
    ASSERT_TRUE(staffWalkSignedIn(s));
    auto* table = s.waitFor<ClientTable>();
    ASSERT_NE(table, nullptr);
    // The member renamed is the one in row 1, so the list needs at least two rows.
    ASSERT_TRUE(waitUntil([&] { return table->view()->model()->rowCount() > 1; }));
    QListView* view = table->view();
    // An index is good only while the model stays as it is. This one serves for the id and the
    // click before the change; later lookups go by id.
    const QModelIndex index = view->model()->index(1, 0);
    const QString id = index.data(MemberRowModel::memberRole).toJsonObject().value("id").toString();
    ASSERT_FALSE(id.isEmpty());
    // Searches by id on every call, so the answer stays right if the list is reloaded or reordered
    // after the change. An empty string means that the member is not in the list.
    const auto usernameOf = [&] {
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QJsonObject m =
                view->model()->index(row, 0).data(MemberRowModel::memberRole).toJsonObject();
            if (m.value("id").toString() == id)
                return m.value("username").toString();
        }
        return QString();
    };
    {
        WalkStep step(s, QStringLiteral("Cambia Username"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        auto* sheet = s.waitFor<MemberProfileSheet>();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(waitUntil([&] { return sheet->profile().has_value(); }));
        s.settle();
        // Stays null when no visible button carries the text; with several, the last one found is
        // kept.
        QPushButton* rename = nullptr;
        for (QPushButton* b : sheet->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == QLatin1String("Cambia Username"))
                rename = b;
        walkClick(rename);
        auto* dialog = s.waitFor<QWidget>("usernameDialog");
        ASSERT_NE(dialog, nullptr);
        testutil::walkType(s.waitFor<QLineEdit>("usernameField"), QStringLiteral("sara.demo"));
        QPushButton* save = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Salva"))
                save = b;
        walkClick(save);
        ASSERT_TRUE(
            waitUntil([&] { return s.snacks.contains(QStringLiteral("Username aggiornato")); }));
        // One post exactly: a change shown without being sent fails here, and so does one sent
        // twice.
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/staff/change-member-username")), 1);
        // The list is polled on its own because the snack alone does not show that the desk's
        // model has taken the new name.
        EXPECT_TRUE(waitUntil([&] { return usernameOf() == QLatin1String("sara.demo"); }))
            << usernameOf().toStdString();
        EXPECT_TRUE(s.closeSheets());
    }
    standin::RecordedRequest record;
    record.method = QStringLiteral("GET");
    record.path = QStringLiteral("/api/staff/member/") + id;
    record.headers.insert(
        QStringLiteral("authorization"),
        QStringLiteral("Bearer ") +
            s.demo.accountNamed(QStringLiteral("paolo.reception"))->accessToken());
    EXPECT_EQ(
        QJsonDocument::fromJson(s.demo.answer(record).body).object().value("username").toString(),
        QStringLiteral("sara.demo"));
}

namespace {

// The row of the member with that id in the desk's list; -1 when he is not listed.
int staffWalkRowOf(StaffDashboardScreen* screen, const QString& id)
{
    // Goes through the filtered model, so a member hidden by the current filter counts as not
    // listed. The row returned belongs to that model and lasts only until the list changes, which
    // is why callers look it up again at each use.
    QAbstractItemModel* model = screen->filtered();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data(MemberRowModel::memberRole).toJsonObject().value("id") == id)
            return row;
    return -1;
}

// The button whose text holds text in the last sheet open, once that sheet has laid it out.
QAbstractButton* staffWalkSheetButton(DemoShell& s, const QString& text)
{
    // The sheet and the button are looked up afresh at every poll, since neither may exist yet
    // when this is called. Of the visible sheets the last one found counts, so a button in a sheet
    // found earlier is not considered. An empty rectangle means that the button has no area to
    // click yet. Callers must check the result for null.
    QAbstractButton* found = nullptr;
    waitUntil([&] {
        AppSheet* last = nullptr;
        for (AppSheet* sheet : s.window.findChildren<AppSheet*>())
            if (sheet->isVisible())
                last = sheet;
        found = last ? testutil::visibleButton(last, text) : nullptr;
        return found && !found->rect().isEmpty();
    });
    return found;
}

} // namespace

// A member taken out of the gym ("Rimuovi dalla palestra") is found by the registration's
// "Ex-membro? Cerca e riattiva", and reactivating him puts him back in the desk's list.
TEST(DemoWalk, TheDesksRemovedMemberIsReactivated)
{
    DemoShell s;
    ASSERT_TRUE(staffWalkSignedIn(s));
    // The row's actions are the narrow list's.
    s.window.resize(900, 800);
    auto* screen = s.waitFor<StaffDashboardScreen>();
    ASSERT_NE(screen, nullptr);
    // The id ties the whole test together: the row removed, the record among the former members
    // and the row that has to come back. Row numbers would not do, as they shift when a member
    // leaves.
    const QString id = QStringLiteral("m-104");
    // list() is tested first, so the search for the member starts only once the screen has a list.
    ASSERT_TRUE(waitUntil([&] { return screen->list() && staffWalkRowOf(screen, id) >= 0; }));
    s.settle();
    {
        WalkStep step(s, QStringLiteral("Rimuovi dalla palestra"));
        screen->showMemberActions(staffWalkRowOf(screen, id));
        walkClick(s.waitFor<QWidget>("memberActionKick"));
        QAbstractButton* confirm = staffWalkSheetButton(s, QStringLiteral("Rimuovi"));
        ASSERT_NE(confirm, nullptr);
        walkClick(confirm);
        ASSERT_TRUE(waitUntil([&] {
            return s.snacks.contains(QStringLiteral("Paolo Greco rimosso dalla palestra"));
        })) << s.snacks.join(" / ").toStdString();
        // The row turns to -1 when the member is no longer listed. This is waited for apart from
        // the snack, which says nothing about the list.
        EXPECT_TRUE(waitUntil([&] { return staffWalkRowOf(screen, id) < 0; }));
    }
    s.window.resize(1280, 800);
    s.settle();
    {
        WalkStep step(s, QStringLiteral("Cerca e riattiva"));
        walkClick(s.waitFor<QWidget>("registerClient"));
        ASSERT_NE(s.waitFor<OnboardingWizard>(), nullptr);
        walkClick(s.waitFor<QWidget>("wizardReactivate"));
        auto* search = s.waitFor<ReactivateSearchSheet>();
        ASSERT_NE(search, nullptr);
        testutil::walkType(search->searchField(), QStringLiteral("paolo"));
        QListView* results = search->list();
        int row = -1;
        // The results arrive some time after the typing, so the model is searched again at each
        // poll. The match is by id because the typed name may fit more than one former member. The
        // list must be showing as well, since its model can have rows while the view is hidden,
        // and then there is nothing to click.
        ASSERT_TRUE(waitUntil([&] {
            for (int r = 0; r < results->model()->rowCount(); ++r)
                if (results->model()
                        ->index(r, 0)
                        .data(FormerMemberModel::recordRole)
                        .toJsonObject()
                        .value("id")
                        .toString() == id)
                    row = r;
            return row >= 0 && results->isVisible();
        })) << "the member taken out is not among the former members";
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
                          results->visualRect(results->model()->index(row, 0)).center());
        QAbstractButton* confirm = staffWalkSheetButton(s, QStringLiteral("Riattiva"));
        ASSERT_NE(confirm, nullptr);
        walkClick(confirm);
        ASSERT_TRUE(waitUntil([&] {
            return s.snacks.contains(
                QStringLiteral("Membro riattivato con tutti i dati precedenti"));
        }));
        // Read before the step goes out of scope, as it counts what was sent since the step began.
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/staff/reactivate-member")), 1);
    }
    // The reverse of the wait after the removal: the same id goes from -1 back to a real row.
    EXPECT_TRUE(waitUntil([&] { return staffWalkRowOf(screen, id) >= 0; }));
    EXPECT_TRUE(s.closeSheets());
}

// The registration's "firma sul telefono": the link its code carries opens a page of the
// stand-in that says the signature was taken, as the phone's browser would show it.
TEST(DemoWalk, TheDesksPhoneSigningLinkAnswers)
{
    DemoShell s;
    ASSERT_TRUE(staffWalkSignedIn(s));
    // A window this wide hands the signing to a phone.
    s.window.resize(1280, 800);
    s.settle();
    WalkStep step(s, QStringLiteral("firma sul telefono"));
    walkClick(s.waitFor<QWidget>("registerClient"));
    auto* wizard = s.waitFor<OnboardingWizard>();
    ASSERT_NE(wizard, nullptr);
    // Plans and waiver are loaded separately, and both have to be there before the wizard is
    // filled in and moved on.
    ASSERT_TRUE(waitUntil([&] { return !wizard->isLoadingPlans() && !wizard->isLoadingWaiver(); }));
    const QList<std::pair<const char*, QString>> fields = {
        {"lastNameField", QStringLiteral("Neri")},
        {"firstNameField", QStringLiteral("Carla")},
        {"phoneField", QStringLiteral("+39 333 7654321")},
        {"emailField", QStringLiteral("carla.neri@example.com")},
        {"usernameField", QStringLiteral("carla.neri")},
    };
    // Each field is looked up by object name inside the wizard, and a missing one fails with its
    // name. The text goes to the editor within the field, not to the field itself.
    for (const auto& [name, text] : fields) {
        auto* field = wizard->findChild<RegistrationTextField*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        testutil::walkType(field->edit(), text);
    }
    // Two steps forward: with at 0 the wait is for step 1, with at 1 for step 2. Without the wait,
    // the second click could land before the wizard has moved on.
    for (int at = 0; at < 2; ++at) {
        walkClick(testutil::visibleButton(wizard, QStringLiteral("Avanti")));
        ASSERT_TRUE(waitUntil([&] { return wizard->state().currentStep == at + 1; })) << at;
    }
    walkClick(wizard->findChild<QWidget*>(QStringLiteral("signNow")));
    auto* phone = s.waitFor<RemoteSessionDialog>();
    ASSERT_NE(phone, nullptr);
    const testutil::DemoPage page = testutil::fetchDemoPage(QUrl(phone->link()));
    EXPECT_EQ(page.status, 200) << phone->link().toStdString();
    // Only the start is compared, because a content type may go on with a charset.
    EXPECT_TRUE(page.contentType.startsWith("text/html"));
    // The heading tells this page from any other that would also answer with status 200.
    EXPECT_TRUE(page.text.contains(QStringLiteral("<h1>Firma raccolta</h1>")));
    step.check();
    EXPECT_TRUE(s.closeSheets());
}

// A plan the desk changes in a member's sheet ("Gestisci", a plan, "Conferma") is his plan in
// the desk's sheet, in the owner's register, CRM and records, and in the client's own
// memberships page when she signs in.
TEST(DemoWalk, TheDesksPlanChangeIsTheMembersPlanEverywhere)
{
    DemoShell s;
    ASSERT_TRUE(staffWalkSignedIn(s));
    auto* table = s.waitFor<ClientTable>();
    ASSERT_NE(table, nullptr);
    QListView* view = table->view();
    // Remains invalid until the list holds the member, which is what ends the wait below.
    QModelIndex giulia;
    ASSERT_TRUE(waitUntil([&] {
        for (int row = 0; row < view->model()->rowCount(); ++row)
            if (view->model()
                    ->index(row, 0)
                    .data(MemberRowModel::memberRole)
                    .toJsonObject()
                    .value("id") == QLatin1String("m-101"))
                giulia = view->model()->index(row, 0);
        return giulia.isValid();
    }));
    const QString plan = QStringLiteral("Annuale Premium");
    // Asks the owner's dashboard anew at each call, so the same function gives the count before
    // and after the change. When the plan is not in the bundle the result is -1.
    const auto ownersCount = [&] {
        for (const QJsonValue& v :
             s.readAs("laura.titolare", "/api/owner/dashboard-bundle")["plans"].toArray())
            if (v["name"] == plan)
                return v["active_subscriptions"].toInt();
        return -1;
    };
    // If this reads 3, the check after the change expects 4. A plan missing from both reads would
    // give -1 against an expected 0 and fail too.
    const int counted = ownersCount();
    // Declared outside the step's block because the same sheet is read again after the block ends.
    MemberProfileSheet* sheet = nullptr;
    {
        WalkStep step(s, QStringLiteral("Gestisci abbonamento"));
        view->scrollTo(giulia);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(giulia).center());
        sheet = s.waitFor<MemberProfileSheet>();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(waitUntil([&] { return sheet->profile().has_value(); }));
        s.settle();
        // She has to start on another plan; otherwise the checks that follow would hold with
        // nothing changed.
        ASSERT_NE(sheet->profile()->value("subscription")["plan"].toString(), plan);
        walkClick(testutil::visibleChild<QWidget>(sheet, "managePlan"));
        PlanSelectorSheet* selector = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (selector = s.waitFor<PlanSelectorSheet>(nullptr, 0)) != nullptr; }));
        GlassCard* card = nullptr;
        // A card counts once it is visible, has an area to click and shows a label equal to the
        // plan's name. A longer name that merely contains it does not match.
        ASSERT_TRUE(waitUntil([&] {
            for (GlassCard* c : selector->findChildren<GlassCard*>(QStringLiteral("planCard")))
                if (c->isVisible() && !c->rect().isEmpty() &&
                    testutil::visibleLabels(c).contains(plan))
                    card = c;
            return card != nullptr;
        }));
        walkClick(card);
        // The choice has to be registered and the selector idle before the confirming button is
        // looked for and clicked.
        ASSERT_TRUE(
            waitUntil([&] { return selector->selectedPlan().has_value() && !selector->isBusy(); }));
        QAbstractButton* confirm = nullptr;
        // Only the start of the text is compared, so whatever follows the word on the button does
        // not matter.
        for (QAbstractButton* b : selector->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text().startsWith(QLatin1String("Conferma")))
                confirm = b;
        ASSERT_NE(confirm, nullptr);
        walkClick(confirm);
        // The selector closing is the sign that the change went through; the post is counted after
        // that.
        ASSERT_TRUE(waitUntil([&] { return !s.waitFor<PlanSelectorSheet>(nullptr, 0); }));
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/staff/change-subscription")), 1);
    }
    // The sheet beneath the selector has to show the new plan without being reopened. profile() is
    // tested first because an empty optional must not be read.
    ASSERT_TRUE(waitUntil([&] {
        return sheet->profile() &&
               sheet->profile()->value("subscription")["plan"].toString() == plan;
    }));
    testutil::shotWhenAsked(s.window, "DEMO_WALK_SHOTS", "desk_member_after_plan_change.png");

    // The owner's reads of her.
    const QJsonValue record = s.readAs("laura.titolare", "/api/clients/m-101/full-details");
    EXPECT_EQ(record["crm_meta"]["plan"].toString(), plan);
    EXPECT_EQ(record["subscriptions"][0]["plan_name_snapshot"].toString(), plan);
    // The desk's list and the register know her as m-101, the CRM pipeline as c-101. Both ids are
    // read so that one record cannot keep the old plan unnoticed.
    EXPECT_EQ(s.readAs("laura.titolare", "/api/clients/c-101/full-details")["crm_meta"]["plan"]
                  .toString(),
              plan);
    // Stays empty if she is not in the register, and the comparison then fails.
    QString registerPlan;
    for (const QJsonValue& v :
         s.readAs("laura.titolare", "/api/staff/members/tesseramento")["members"].toArray())
        if (v["id"] == QLatin1String("m-101"))
            registerPlan = v["plan_name"].toString();
    EXPECT_EQ(registerPlan, plan);
    // Gathered over every stage of the pipeline. Comparing with a list of one plan also catches
    // her being absent, or listed twice.
    QStringList crmPlans;
    for (const QJsonValue& stage :
         s.readAs("laura.titolare", "/api/owner/crm/bundle")["pipeline_clients"].toObject())
        for (const QJsonValue& v : stage.toArray())
            if (v["id"] == QLatin1String("c-101"))
                crmPlans << v["plan_name"].toString();
    EXPECT_EQ(crmPlans, QStringList{plan});
    EXPECT_EQ(ownersCount(), counted + 1) << "the dashboard's subscriptions of the plan";

    // Her own memberships page.
    ASSERT_TRUE(testutil::walkSwitchTo(s, "giulia.cliente", QStringLiteral("/home")));
    WalkStep step(s, QStringLiteral("Le Mie Iscrizioni"));
    s.go(QStringLiteral("/settings"));
    auto* settings = s.waitFor<SettingsPage>();
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(settings->tile(QStringLiteral("Le Mie Iscrizioni")), nullptr);
    settings->tile(QStringLiteral("Le Mie Iscrizioni"))->click();
    MySubscriptionsScreen* mine = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        mine = s.waitFor<MySubscriptionsScreen>(nullptr, 0);
        return mine && mine->gymLoaded();
    }));
    s.settle();
    EXPECT_EQ(mine->gymMembership().value_or(QJsonObject()).value("plan")["name"].toString(), plan);
    // The gym's card opens her subscription: the plan she is on now.
    AccentCard* gymCard = nullptr;
    // The card is recognised by its hint text, and the first visible match is kept.
    for (AccentCard* c : mine->findChildren<AccentCard*>())
        if (!gymCard && c->isVisible() &&
            testutil::visibleLabels(c).contains(
                QStringLiteral("Tocca per gestire, vedere storico o annullare")))
            gymCard = c;
    ASSERT_NE(gymCard, nullptr);
    // The sheet that opens is noticed by the count going up, so its type need not be known here.
    const int before = s.openSheets();
    walkClick(gymCard);
    ASSERT_TRUE(waitUntil([&] { return s.openSheets() > before; }));
    s.settle();
    const QString shown = testutil::visibleLabels(&s.window).join(QStringLiteral(" | "));
    EXPECT_TRUE(shown.contains(plan)) << shown.toStdString();
    // The plan's price must not be given as a monthly rate.
    EXPECT_FALSE(shown.contains(QStringLiteral("590.00 / mese")))
        << "a year's price: " << shown.toStdString();
    testutil::shotWhenAsked(s.window, "DEMO_WALK_SHOTS",
                            "client_memberships_after_plan_change.png");
}
