/*
 * Drives the front desk's documents page and its invitation search through a demo shell, clicking
 * as a user would and then checking what the page shows. One helper signs in, opens the page in a
 * chosen mode and hands back the screen; another finds a member's row by id. The tests open a
 * row's sheet, act in it, wait for the snack or step that ends the action, and then look the row
 * up again, since the list changes underneath them. Requests are counted through a WalkStep made
 * before the action.
 */
#include "features/payments/renewals/renewal_sheet.h"
#include "features/payments/renewals/subscription_detail_sheet.h"
#include "features/records/certificate_detail_sheet.h"
#include "kit/sidebar_shell.h"
#include "support/demo_walk.h"
#include "support/widget_lookup.h"
#include "workspaces/front_desk/documents/staff_documents_screen.h"
#include "workspaces/front_desk/documents/staff_documents_view.h"
#include "workspaces/front_desk/registration/onboarding_wizard.h"
#include "workspaces/front_desk/registration/registration_invite_sheet.h"

#include <QDate>
#include <QJsonObject>
#include <QLabel>
#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::waitUntil;
using testutil::walkClick;
using testutil::WalkStep;

namespace {

// The desk signed in, on its documents page in the mode asked.
StaffDocumentsScreen* deskDocsOpen(DemoShell& s, staffdocs::Mode mode)
{
    // The sign-in has to succeed before settle() is tried, and a failure of either gives null,
    // which the callers turn into a fatal failure.
    if (!s.signIn("paolo.reception", QStringLiteral("/staff/members")) || !s.settle())
        return nullptr;
    for (SidebarItem* item : s.window.findChildren<SidebarItem*>())
        if (item->isVisible() && item->label() == QLatin1String("Documenti"))
            walkClick(item);
    auto* screen = s.waitFor<StaffDocumentsScreen>();
    if (!screen)
        return nullptr;
    screen->setMode(mode);
    // An empty list counts as a failure here, so a caller that gets a screen can rely on at least
    // one row having been loaded.
    return waitUntil([&] { return screen->model()->rowCount() > 0; }) ? screen : nullptr;
}

// The shown row of the member with that id; -1 when none.
int deskDocsRowOf(StaffDocumentsScreen* screen, const QString& id)
{
    // The index is a position in the list as it stands now. After a reload the same member may sit
    // elsewhere or be gone, so search again rather than keep the number.
    for (int i = 0; i < screen->model()->rowCount(); ++i)
        if (screen->model()->row(i).value(QLatin1String("id")).toString() == id)
            return i;
    return -1;
}

} // namespace

// A certificate approved in its sheet ("Certificato approvato") reads approved in the documents'
// list when it comes back: the row's pill and the counters.
TEST(DemoWalk, TheDesksApprovedCertificateIsApproved)
{
    DemoShell s;
    StaffDocumentsScreen* screen = deskDocsOpen(s, staffdocs::Mode::documents);
    ASSERT_NE(screen, nullptr);
    const QString id = QStringLiteral("m-106");
    int row = deskDocsRowOf(screen, id);
    ASSERT_GE(row, 0);
    // The starting state matters: a certificate that was already approved would let the checks
    // after the click pass without proving anything.
    ASSERT_EQ(screen->model()->view(row).statusPill.text, QStringLiteral("Da verificare"));
    WalkStep step(s, QStringLiteral("Approva"));
    screen->openRow(row);
    auto* sheet = s.waitFor<CertificateDetailSheet>();
    ASSERT_NE(sheet, nullptr);
    s.settle();
    walkClick(testutil::visibleButton(sheet, QStringLiteral("Approva")));
    ASSERT_TRUE(
        waitUntil([&] { return s.snacks.contains(QStringLiteral("Certificato approvato")); }));
    // The path ends in 906 while the row's id is m-106, so the certificate is addressed by an id
    // of its own. A count of exactly 1 also catches a click that posts twice.
    EXPECT_EQ(step.sent("POST", QStringLiteral("/api/staff/approve-certificate/906")), 1);
    // The row is looked up on each try because the list may be reloading. Testing row >= 0 first
    // keeps view() from being asked for row -1.
    EXPECT_TRUE(waitUntil([&] {
        row = deskDocsRowOf(screen, id);
        return row >= 0 &&
               screen->model()->view(row).statusPill.text != QLatin1String("Da verificare");
    })) << "still waiting for approval after the approval";
    // The wait above ends on whatever text replaces "Da verificare"; this line pins down which one
    // it must be.
    EXPECT_EQ(screen->model()->view(row).statusPill.text, QStringLiteral("Valido"));
}

// A subscription's sheet at the desk names its plan's length, start, renewal and payment state;
// a renewal on the plan picked ("Mensile Open") is that plan in the outcome, in the member's
// record and in the subscriptions' list (a month from today: no longer about to end).
TEST(DemoWalk, TheDesksRenewalIsThePlanPicked)
{
    DemoShell s;
    StaffDocumentsScreen* screen = deskDocsOpen(s, staffdocs::Mode::subscriptions);
    ASSERT_NE(screen, nullptr);
    const QString id = QStringLiteral("m-105");
    const int row = deskDocsRowOf(screen, id);
    ASSERT_GE(row, 0);
    // The member must start among those about to end, or the row's absence at the close of the
    // test would say nothing about the renewal.
    ASSERT_EQ(screen->model()->row(row).value("bucket").toString(), QStringLiteral("expiring"));
    WalkStep step(s, QStringLiteral("Rinnova"));
    screen->openRow(row);
    auto* detail = s.waitFor<SubscriptionDetailSheet>();
    ASSERT_NE(detail, nullptr);
    s.settle();
    const QString shown = testutil::visibleLabels(detail).join(QStringLiteral(" | "));
    // The labels are joined into one string, so each prefix is searched for wherever it stands. A
    // prefix followed directly by a dash, as in "Durata: -", is a field without a value and fails
    // the second check.
    for (const char* line : {"Durata: ", "Inizio: ", "Prossimo rinnovo: ", "Stato Stripe: "}) {
        EXPECT_TRUE(shown.contains(QLatin1String(line))) << line << " in " << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1String(line) + QLatin1Char('-')))
            << line << "with no value: " << shown.toStdString();
    }
    walkClick(testutil::visibleButton(detail, QStringLiteral("Rinnova")));
    RenewalSheet* renewal = nullptr;
    // The sheet existing is not enough: its plans and its payment mode load separately, and the
    // cards are only searched for once both are there. The lookup is given 0 because waitUntil
    // does the waiting.
    ASSERT_TRUE(waitUntil([&] {
        renewal = s.waitFor<RenewalSheet>(nullptr, 0);
        return renewal && !renewal->plansLoading() && renewal->paymentModeLoaded();
    }));
    s.settle();
    QWidget* monthly = nullptr;
    for (QWidget* card : renewal->findChildren<QWidget*>(QStringLiteral("planCard")))
        if (card->isVisible() && card->property("planId").toString() == QLatin1String("p-mensile"))
            monthly = card;
    walkClick(monthly);
    // The choice has to be registered before the primary button is pressed, as that button acts on
    // the selected plan.
    ASSERT_TRUE(waitUntil([&] { return renewal->selectedPlan().has_value(); }));
    walkClick(testutil::visibleChild<QWidget>(renewal, "renewPrimary"));
    ASSERT_TRUE(waitUntil([&] { return renewal->step() == RenewStep::summary; }));
    s.settle();
    // The same button serves two steps: the first press led to the summary, this one confirms the
    // renewal. Without the wait between them both presses could land on the first step.
    walkClick(testutil::visibleChild<QWidget>(renewal, "renewPrimary"));
    ASSERT_TRUE(waitUntil([&] { return renewal->step() == RenewStep::success; }))
        << renewal->errorText().toStdString();
    s.settle();
    const QString outcome = testutil::visibleLabels(renewal).join(QStringLiteral(" | "));
    EXPECT_TRUE(outcome.contains(QStringLiteral("Mensile Open"))) << outcome.toStdString();
    EXPECT_FALSE(outcome.contains(QStringLiteral("Trimestrale"))) << outcome.toStdString();
    // addMonths keeps to the calendar, so 31 January becomes the last day of February, not a date
    // in March.
    const QString end = QDate::currentDate().addMonths(1).toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(outcome.contains(end)) << outcome.toStdString();
    EXPECT_EQ(step.sent("POST", QStringLiteral("/api/owner/subscription/renew")), 1);

    // Reading the member's record from the back end shows that the renewal was stored, not merely
    // drawn in the sheet.
    const QJsonValue record = s.readAs("paolo.reception", "/api/staff/member/m-105");
    EXPECT_EQ(record["subscription"]["plan"].toString(), QStringLiteral("Mensile Open"));
    EXPECT_EQ(record["subscription"]["expires"].toString(),
              QDate::currentDate().addMonths(1).toString(Qt::ISODate));
    EXPECT_TRUE(waitUntil([&] { return deskDocsRowOf(screen, id) < 0; }))
        << "still listed as about to end after the renewal";
    EXPECT_TRUE(s.closeSheets());
}

namespace {

// The usernames the invitation search shows after "Cerca" for text.
QStringList deskInviteSearch(DemoShell& s, InviteExistingUserSheet* sheet, const QString& text)
{
    // The flag isSearching() tells when the answer is in; the tiles are read only after that, or
    // they could belong to the previous search. Usernames are picked out by their dot, so a label
    // such as "luca.moretti" is taken and one without a dot is skipped.
    testutil::walkType(sheet->searchField(), text);
    walkClick(sheet->findChild<QWidget*>(QStringLiteral("inviteSearchGo")));
    waitUntil([&] { return !sheet->isSearching(); });
    s.settle();
    QStringList names;
    for (QWidget* tile : sheet->resultTiles())
        for (QLabel* l : tile->findChildren<QLabel*>())
            if (l->text().contains(QLatin1Char('.')))
                names << l->text();
    return names;
}

} // namespace

// "Già su Corvanta? Cerca e invita" finds the person whose whole username or e-mail is typed,
// and only him: a member of the gym as a member, a stranger as someone to invite; a name
// nobody has finds nobody.
TEST(DemoWalk, TheDesksInvitationSearchFindsWhoIsTyped)
{
    DemoShell s;
    ASSERT_TRUE(s.signIn("paolo.reception", QStringLiteral("/staff/members")) && s.settle());
    WalkStep step(s, QStringLiteral("Cerca e invita"));
    walkClick(s.waitFor<QWidget>("registerClient"));
    ASSERT_NE(s.waitFor<OnboardingWizard>(), nullptr);
    walkClick(s.waitFor<QWidget>("wizardInvite"));
    auto* sheet = s.waitFor<InviteExistingUserSheet>();
    ASSERT_NE(sheet, nullptr);
    s.settle();
    EXPECT_EQ(deskInviteSearch(s, sheet, QStringLiteral("luca.moretti")),
              QStringList{QStringLiteral("luca.moretti")});
    // This is fatal because first() on the next line needs a list that is not empty.
    ASSERT_EQ(sheet->resultTiles().size(), 1);
    EXPECT_TRUE(testutil::visibleLabels(sheet->resultTiles().first())
                    .contains(QStringLiteral("Già membro di questa palestra")))
        << "Luca is one of the desk's members";
    // Typed with capitals, the address must still find the lower-case username.
    EXPECT_EQ(deskInviteSearch(s, sheet, QStringLiteral("Chiara.Bassi@example.com")),
              QStringList{QStringLiteral("chiara.bassi")});
    ASSERT_EQ(sheet->resultTiles().size(), 1);
    EXPECT_TRUE(sheet->resultTiles().first()->property("selectable").toBool());
    EXPECT_EQ(deskInviteSearch(s, sheet, QStringLiteral("nessuno.qui")), QStringList());
    EXPECT_TRUE(sheet->searchMessage()->text().startsWith(QStringLiteral("Nessun utente trovato")))
        << sheet->searchMessage()->text().toStdString();
    step.check();
}
