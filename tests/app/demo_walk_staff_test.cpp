#include "features/records/anagrafica_form_widgets.h"
#include "features/records/records_phone_session.h"
#include "kit/sidebar_shell.h"
#include "support/demo_walk.h"
#include "support/widget_lookup.h"
#include "workspaces/front_desk/desk/client_table.h"
#include "workspaces/front_desk/desk/member_rows.h"
#include "workspaces/front_desk/desk/nav_items.h"
#include "workspaces/front_desk/member/member_profile_sheet.h"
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

bool staffWalkSignedIn(DemoShell& s)
{
    return s.signIn("paolo.reception", QStringLiteral("/staff/members")) && s.settle();
}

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
        const QList<QWidget*> before = s.overlayPages();
        walkClick(staffWalkEntry(s, QString::fromLatin1(label)));
        step.check();
        EXPECT_TRUE(s.closeSheets());
        for (QWidget* w : s.overlayPages())
            if (!before.contains(w))
                delete w;
    }
    walkClick(staffWalkEntry(s, QStringLiteral("Utenti")));
    {
        WalkStep step(s, QStringLiteral("scheda del membro"));
        auto* table = s.waitFor<ClientTable>();
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(waitUntil([&] { return table->view()->model()->rowCount() > 0; }));
        QListView* view = table->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(0, 0)).center());
        auto* sheet = s.waitFor<MemberProfileSheet>();
        ASSERT_NE(sheet, nullptr);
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
        EXPECT_GE(rows, 2);
        for (int row = 1; row < rows; ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            WalkStep step(s, QStringLiteral("scheda di ") +
                                 index.data(MemberRowModel::displayNameRole).toString());
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(index).center());
            auto* sheet = s.waitFor<MemberProfileSheet>();
            ASSERT_NE(sheet, nullptr);
            EXPECT_TRUE(waitUntil([&] { return sheet->profile().has_value(); }));
            step.check();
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
    ASSERT_TRUE(waitUntil([&] { return table->view()->model()->rowCount() > 1; }));
    QListView* view = table->view();
    const QModelIndex index = view->model()->index(1, 0);
    const QString id = index.data(MemberRowModel::memberRole).toJsonObject().value("id").toString();
    ASSERT_FALSE(id.isEmpty());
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
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/staff/change-member-username")), 1);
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
    QAbstractItemModel* model = screen->filtered();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data(MemberRowModel::memberRole).toJsonObject().value("id") == id)
            return row;
    return -1;
}

// The button whose text holds text in the last sheet open, once that sheet has laid it out.
QAbstractButton* staffWalkSheetButton(DemoShell& s, const QString& text)
{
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
    const QString id = QStringLiteral("m-104");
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
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/staff/reactivate-member")), 1);
    }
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
    ASSERT_TRUE(waitUntil([&] { return !wizard->isLoadingPlans() && !wizard->isLoadingWaiver(); }));
    const QList<std::pair<const char*, QString>> fields = {
        {"lastNameField", QStringLiteral("Neri")},
        {"firstNameField", QStringLiteral("Carla")},
        {"phoneField", QStringLiteral("+39 333 7654321")},
        {"emailField", QStringLiteral("carla.neri@example.com")},
        {"usernameField", QStringLiteral("carla.neri")},
    };
    for (const auto& [name, text] : fields) {
        auto* field = wizard->findChild<RegistrationTextField*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        testutil::walkType(field->edit(), text);
    }
    for (int at = 0; at < 2; ++at) {
        walkClick(testutil::visibleButton(wizard, QStringLiteral("Avanti")));
        ASSERT_TRUE(waitUntil([&] { return wizard->state().currentStep == at + 1; })) << at;
    }
    walkClick(wizard->findChild<QWidget*>(QStringLiteral("signNow")));
    auto* phone = s.waitFor<RemoteSessionDialog>();
    ASSERT_NE(phone, nullptr);
    const testutil::DemoPage page = testutil::fetchDemoPage(QUrl(phone->link()));
    EXPECT_EQ(page.status, 200) << phone->link().toStdString();
    EXPECT_TRUE(page.contentType.startsWith("text/html"));
    EXPECT_TRUE(page.text.contains(QStringLiteral("<h1>Firma raccolta</h1>")));
    step.check();
    EXPECT_TRUE(s.closeSheets());
}
