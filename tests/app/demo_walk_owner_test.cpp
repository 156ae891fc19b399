/*
 * Drives the full app window, signed in to a demo gym as its owner, by clicking, typing and
 * waiting, then checks what the widgets show, which requests went out and what other accounts
 * read. Each test builds its own DemoShell, signs in through ownerWalkSignedIn and reaches its
 * pages by a sidebar entry or by a route handed to go. A WalkStep surrounds an action, so the
 * requests sent during it can be counted apart from earlier ones. Pages load asynchronously, so a
 * test polls a widget's state with waitUntil before it reads rows, texts or sheets. Sheets are
 * closed between steps, since a sheet left open would satisfy the next step's wait.
 */
#include "features/profiles/gym_profile_screen.h"
#include "features/records/certificate_detail_sheet.h"
#include "features/records/client_full_details_sheet.h"
#include "features/records/member_documents_provider.h"
#include "features/records/record_tessere.h"
#include "features/records/waiver_viewer_sheet.h"
#include "kit/pull_refresh_area.h"
#include "kit/sidebar_shell.h"
#include "support/demo_reading.h"
#include "support/demo_walk.h"
#include "support/widget_lookup.h"
#include "support/window_shots.h"
#include "workspaces/front_desk/registration/onboarding_wizard.h"
#include "workspaces/owner/crm/owner_crm_documents_view.h"
#include "workspaces/owner/crm/owner_crm_pipeline.h"
#include "workspaces/owner/crm/owner_crm_screen.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/offers/owner_offers.h"
#include "workspaces/owner/profile/owner_profile_screen.h"
#include "workspaces/owner/settings/owner_settings_screen.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"
#include "workspaces/owner/shell/owner_nav_items.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>
#include <utility>

using testutil::DemoShell;
using testutil::waitUntil;
using testutil::walkClick;
using testutil::WalkStep;

namespace {

// Settles only after the sign-in reached the owner's route; a failure of either gives false, which
// the tests assert on so that none walks on from the sign-in form.
bool ownerWalkSignedIn(DemoShell& s)
{
    return s.signIn("laura.titolare", QStringLiteral("/owner")) && s.settle();
}

// Searches the window afresh at each call and skips hidden items with the same label; gives null
// when no visible entry matches the label exactly.
SidebarItem* ownerWalkEntry(DemoShell& s, const QString& label)
{
    for (SidebarItem* item : s.window.findChildren<SidebarItem*>())
        if (item->isVisible() && item->label() == label)
            return item;
    return nullptr;
}

// Finds a card by its offer's id, so a test can look it up again after the dashboard was read anew
// instead of holding an earlier widget pointer. Null means no visible card has that id yet, which
// callers poll on.
OwnerOfferCard* ownerWalkOffer(DemoShell& s, const QString& id)
{
    for (OwnerOfferCard* card : s.window.findChildren<OwnerOfferCard*>())
        if (card->isVisible() && card->offer().value(QStringLiteral("id")).toString() == id)
            return card;
    return nullptr;
}

// Opens the dashboard's zone, as a tap on its header does when it is closed.
void ownerWalkOpenZone(DemoShell& s, OwnerDashboardZone zone)
{
    // A failed ASSERT in this void helper returns from the helper alone: the failure is recorded,
    // but the calling test goes on to its next line.
    auto* dashboard = s.waitFor<OwnerDashboardScreen>();
    ASSERT_NE(dashboard, nullptr);
    OwnerZoneSection* section = dashboard->zoneSection(zone);
    ASSERT_NE(section, nullptr);
    // Made when it comes near the view, as scrolling down does.
    section->ensureBody();
    // A section that is already open is not clicked and goes straight to the wait, so a test may
    // call this twice for one zone, as the paused offer's test does.
    if (section->isCollapsible() && section->isCollapsed())
        walkClick(section->header());
    // Waits for the end of the animation as well as for the body, because callers go on to look
    // for visible cards inside it.
    EXPECT_TRUE(waitUntil([&] { return section->bodyShown() && !section->isAnimating(); }));
}

} // namespace

// Every entry of the owner's sidebar and every entry of the settings opens with every read
// answered and no error shown; the payments dashboard and the feedback answer.
TEST(DemoWalk, TheOwnersPagesAndSheetsOpenClean)
{
    DemoShell s;
    ASSERT_TRUE(ownerWalkSignedIn(s));
    for (OwnerDashboardZone zone :
         {OwnerDashboardZone::products, OwnerDashboardZone::team, OwnerDashboardZone::automation}) {
        // The enumerator's number goes into the name, so the three zones get distinct step names.
        WalkStep step(s, QStringLiteral("zona %1").arg(int(zone)));
        ownerWalkOpenZone(s, zone);
    }
    for (const char* label :
         {"Dashboard", "CRM", "Strutture", "Community", "Profilo", "Messaggi", "Notifiche"}) {
        WalkStep step(s, QString::fromLatin1(label));
        // Remembers the overlay pages that were there before the click, so the clean-up below
        // deletes just those this entry added. The remembered pointers are compared, not
        // dereferenced.
        const QList<QWidget*> before = s.overlayPages();
        walkClick(ownerWalkEntry(s, QString::fromLatin1(label)));
        // Checked while the page is still open, before its sheets are closed and its overlay pages
        // deleted.
        step.check();
        // The lists over everything (messages, notifications) are closed again.
        EXPECT_TRUE(s.closeSheets());
        for (QWidget* w : s.overlayPages())
            if (!before.contains(w))
                delete w;
    }
    // The CRM's header: the registration wizard (the desk's own, with its plans and waiver),
    // the renewals due, the join code.
    walkClick(ownerWalkEntry(s, QStringLiteral("CRM")));
    for (const char* button : {"crmRegister", "crmRenewals", "crmJoinQr"}) {
        WalkStep step(s, QString::fromLatin1(button));
        walkClick(s.waitFor<QWidget>(button));
        // Any open sheet satisfies this wait, so it says something about this button only because
        // the sheets of the previous one were closed at the end of its round.
        EXPECT_TRUE(waitUntil([&] { return s.openSheets() > 0; })) << button;
        // Of the three buttons only the registration one is expected to show the wizard; for the
        // others an open sheet is enough.
        if (QLatin1String(button) == QLatin1String("crmRegister"))
            EXPECT_NE(s.waitFor<OnboardingWizard>(), nullptr);
        step.check();
        EXPECT_TRUE(s.closeSheets());
    }
    // Opened a second time because the loop above closed the messages and deleted the overlay
    // pages they had added, while the walk through the conversations needs them on screen.
    walkClick(ownerWalkEntry(s, QStringLiteral("Messaggi")));
    testutil::walkConversations(s);
    EXPECT_TRUE(s.closeSheets());
    // findChild looks at descendants only, so the cast covers the case where the overlay page is
    // itself the ConversationsPage. Other overlay pages are left alone.
    for (QWidget* w : s.overlayPages())
        if (w->findChild<ConversationsPage*>() || qobject_cast<ConversationsPage*>(w))
            delete w;

    s.go(QStringLiteral("/owner/settings"));
    auto* settings = s.waitFor<OwnerSettingsScreen>();
    ASSERT_NE(settings, nullptr);
    // The entries are looked up and opened only once the settings have loaded.
    ASSERT_TRUE(waitUntil([&] { return !settings->isLoading(); }));
    for (const char* title :
         {"Info Palestra", "Anagrafica Fiscale", "Modalità Pagamento", "Email Automatiche",
          "Terminale POS", "Docce", "Tornello", "Commissioni"}) {
        // Read as UTF-8 because of titles such as "Modalità Pagamento": fromLatin1 would turn the
        // two bytes of "à" into two characters and the lookup by name would miss.
        const QString name = QString::fromUtf8(title);
        // Asserted before opening, so a missing entry stops the test with its title instead of
        // showing up as a sheet that never came.
        ASSERT_NE(settings->entry(name), nullptr) << title;
        WalkStep step(s, name);
        settings->openEntry(name);
        EXPECT_TRUE(waitUntil([&] { return s.openSheets() > 0; })) << title;
        step.check();
        EXPECT_TRUE(s.closeSheets());
    }
    {
        WalkStep step(s, QStringLiteral("Dashboard Pagamenti"));
        QAbstractButton* dashboard =
            testutil::visibleButton(settings, QStringLiteral("Dashboard Pagamenti"));
        ASSERT_NE(dashboard, nullptr);
        // This entry is judged by what reaches the opener, not by a sheet. The count is taken
        // before the click, so earlier openings don't matter: with 2 recorded so far, the wait
        // ends at 3.
        const qsizetype opened = s.opener->opened.size();
        walkClick(dashboard);
        EXPECT_TRUE(waitUntil([&] { return s.opener->opened.size() > opened; }));
    }
    settings->openEntry(QStringLiteral("Invia feedback"));
    testutil::walkSendFeedback(s);
}

// "Pausa" on an offer of the dashboard pauses it: the card offers "Attiva" once the bundle is
// read again, and so does the next read.
TEST(DemoWalk, TheOwnersPausedOfferStaysPaused)
{
    DemoShell s;
    ASSERT_TRUE(ownerWalkSignedIn(s));
    ownerWalkOpenZone(s, OwnerDashboardZone::products);
    OwnerOfferCard* card = nullptr;
    // The polled lambda writes to card through its reference capture. The loop doesn't stop at the
    // first match, so with several running offers the last visible one is taken; any of them
    // serves the test.
    ASSERT_TRUE(waitUntil([&] {
        for (OwnerOfferCard* c : s.window.findChildren<OwnerOfferCard*>())
            if (c->isVisible() && c->toggleButton()->text() == QLatin1String("Pausa"))
                card = c;
        return card != nullptr;
    })) <<
        [&] {
            QStringList seen;
            // Runs only when the assertion fails, as gtest evaluates the streamed part just then.
            // Each card is listed as id, button text and 1 or 0 for visible, which tells a hidden
            // card from one that is already paused.
            for (OwnerOfferCard* c : s.window.findChildren<OwnerOfferCard*>())
                seen << QStringLiteral("%1 %2 %3")
                            .arg(c->offer().value("id").toString(), c->toggleButton()->text())
                            .arg(c->isVisible());
            return seen.join(", ").toStdString();
        }();
    // The id is copied out before the click, as the later lookups go by id and no longer use this
    // card pointer.
    const QString id = card->offer().value(QStringLiteral("id")).toString();
    {
        WalkStep step(s, QStringLiteral("Pausa"));
        // Taken before the click, so that the wait below needs a bundle read sent after it: with 0
        // reads so far it ends at the first, with 1 at the second.
        const int reads = step.sent("GET", QStringLiteral("/api/owner/dashboard-bundle"));
        walkClick(card->toggleButton());
        // The change itself is awaited before the read that should reflect it; its path ends in
        // the offer's id, so a PUT for another offer doesn't count.
        ASSERT_TRUE(waitUntil(
            [&] { return step.sent("PUT", QStringLiteral("/api/owner/offers/") + id) == 1; }));
        ASSERT_TRUE(waitUntil([&] {
            return step.sent("GET", QStringLiteral("/api/owner/dashboard-bundle")) > reads;
        }));
    }
    // The card may be absent while the dashboard takes in the new bundle, so it is awaited before
    // the lookups below dereference it.
    ASSERT_TRUE(waitUntil([&] { return ownerWalkOffer(s, id) != nullptr; }));
    EXPECT_EQ(ownerWalkOffer(s, id)->toggleButton()->text(), QStringLiteral("Attiva"));
    // The button's text and the offer's own data are checked separately, so a changed label over
    // an offer that is still active fails here.
    EXPECT_FALSE(ownerWalkOffer(s, id)->offer().value(QStringLiteral("is_active")).toBool());

    // Another page and back, the dashboard read anew.
    walkClick(ownerWalkEntry(s, QStringLiteral("CRM")));
    s.settle();
    walkClick(ownerWalkEntry(s, QStringLiteral("Dashboard")));
    s.settle();
    // The zone is opened again after the return to the dashboard, because the lookup by id accepts
    // visible cards only.
    ownerWalkOpenZone(s, OwnerDashboardZone::products);
    ASSERT_TRUE(waitUntil([&] { return ownerWalkOffer(s, id) != nullptr; }));
    EXPECT_EQ(ownerWalkOffer(s, id)->toggleButton()->text(), QStringLiteral("Attiva"));
}

// The gym's address saved in "Info Palestra" ("Indirizzo salvato!") is the one the settings
// read when they are pulled again, and the desk's gym settings follow.
TEST(DemoWalk, TheOwnersGymAddressIsKept)
{
    DemoShell s;
    ASSERT_TRUE(ownerWalkSignedIn(s));
    s.go(QStringLiteral("/owner/settings"));
    auto* settings = s.waitFor<OwnerSettingsScreen>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !settings->isLoading(); }));
    const QString address = QStringLiteral("Via Tortona 29, 20144 Milano (MI)");
    // A precondition: if the demo gym already had this address, the checks at the end would pass
    // without anything having been saved.
    ASSERT_NE(settings->state().gymAddress, address);
    {
        WalkStep step(s, QStringLiteral("Indirizzo Palestra"));
        settings->openEntry(QStringLiteral("Info Palestra"));
        QWidget* block = s.waitFor<QWidget>("settingsAddressBlock");
        ASSERT_NE(block, nullptr);
        // Searched inside the address block, because the name block has an edit button with the
        // same object name.
        walkClick(block->findChild<QPushButton*>(QStringLiteral("settingsEdit")));
        auto* dialog = s.waitFor<SettingsEditDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_FALSE(dialog->fieldWidgets().isEmpty());
        testutil::walkType(qobject_cast<QLineEdit*>(dialog->fieldWidgets().first()), address);
        walkClick(dialog->saveButton());
        // The message is awaited before the requests are counted, so the count of 1 is taken after
        // the save has been answered on screen.
        ASSERT_TRUE(
            waitUntil([&] { return s.snacks.contains(QStringLiteral("Indirizzo salvato!")); }));
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/owner/gym-settings")), 1);
        EXPECT_TRUE(s.closeSheets());
    }
    {
        WalkStep step(s, QStringLiteral("impostazioni lette di nuovo"));
        // Emits the area's signal directly, which stands for the pull gesture without simulating a
        // drag.
        emit settings->pullArea()->refreshRequested();
        // Both conditions are needed: before the refresh starts, isLoading is false as well, so
        // that alone could end the wait with the old state still in place.
        ASSERT_TRUE(waitUntil([&] {
            return step.sent("GET", QStringLiteral("/api/owner/settings-bundle")) >= 1 &&
                   !settings->isLoading();
        }));
        s.settle();
    }
    EXPECT_EQ(settings->state().gymAddress, address);
    EXPECT_EQ(s.readAs("paolo.reception", "/api/owner/gym-settings")["gym_address"].toString(),
              address);
}

// A snackbar of the owner's session ("Indirizzo salvato!") goes with the session: signing out
// from the settings leaves none over the sign-in form, nor over the next account's workspace.
TEST(DemoWalk, TheOwnersSnackbarEndsWithHerSession)
{
    DemoShell s;
    ASSERT_TRUE(ownerWalkSignedIn(s));
    s.go(QStringLiteral("/owner/settings"));
    auto* settings = s.waitFor<OwnerSettingsScreen>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !settings->isLoading(); }));
    settings->openEntry(QStringLiteral("Info Palestra"));
    QWidget* block = s.waitFor<QWidget>("settingsAddressBlock");
    ASSERT_NE(block, nullptr);
    walkClick(block->findChild<QPushButton*>(QStringLiteral("settingsEdit")));
    auto* dialog = s.waitFor<SettingsEditDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(dialog->fieldWidgets().isEmpty());
    testutil::walkType(qobject_cast<QLineEdit*>(dialog->fieldWidgets().first()),
                       QStringLiteral("Via Tortona 31, 20144 Milano (MI)"));
    walkClick(dialog->saveButton());
    OverlayHost* host = s.gym->overlay();
    // Gives an empty string both when there is no snack and when it is hidden, so the checks below
    // can compare text without handling null.
    auto shownSnack = [&] {
        return host->currentSnack() && host->currentSnack()->isVisible() ? host->currentSnackText()
                                                                         : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return shownSnack() == QLatin1String("Indirizzo salvato!"); }));
    ASSERT_TRUE(s.closeSheets());
    // The snack must outlast the closing of the sheets; if it were gone by now, its absence after
    // the sign-out would prove nothing about the session's end.
    ASSERT_EQ(shownSnack(), QStringLiteral("Indirizzo salvato!"));

    walkClick(settings->entry(QStringLiteral("Disconnetti")));
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
    // Read as soon as the route is the sign-in page, without a wait, so a snack that merely times
    // out a little later still fails.
    EXPECT_EQ(shownSnack(), QString());
    testutil::shotWhenAsked(s.window, "DEMO_WALK_SHOTS", "signed_out_after_snack.png");
    ASSERT_TRUE(s.settle());
    // On failure the message gives the route reached and the text left in the username field,
    // which shows how far the sign-in got.
    ASSERT_TRUE(s.signIn("paolo.reception", QStringLiteral("/staff/members")))
        << s.location().toStdString() << " "
        << s.find<QLineEdit>("usernameField")->text().toStdString();
    // Compares against the owner's text instead of requiring an empty one, since the next session
    // may show a snack of its own.
    EXPECT_NE(shownSnack(), QStringLiteral("Indirizzo salvato!"));
}

// The legal pages of the owner's profile open in the browser at the stand-in, which answers each.
TEST(DemoWalk, TheOwnersLegalPagesAnswer)
{
    DemoShell s;
    ASSERT_TRUE(ownerWalkSignedIn(s));
    walkClick(ownerWalkEntry(s, QStringLiteral("Profilo")));
    auto* profile = s.waitFor<OwnerProfileScreen>();
    ASSERT_NE(profile, nullptr);
    // Each pair holds the action's title in the profile and the text expected on the page it
    // opens; the two can differ in case, as in "Termini di Servizio" and "Termini di servizio".
    const QList<std::pair<QString, QString>> pages = {
        {QStringLiteral("Privacy Policy"), QStringLiteral("Informativa sulla privacy")},
        {QStringLiteral("Termini di Servizio"), QStringLiteral("Termini di servizio")},
        {QStringLiteral("Cookie Policy"), QStringLiteral("Cookie")},
    };
    for (const auto& [title, heading] : pages) {
        // Copied into a plain variable because a C++17 lambda can't capture a structured binding,
        // and the wait below captures it.
        const QString action = title;
        ASSERT_TRUE(waitUntil([&] { return profile->action(action) != nullptr; }))
            << action.toStdString();
        testutil::walkOpenPage(s, profile->action(action), heading);
    }
}

// The CRM's card register lists every member the desk lists; a member's record opened from it
// issues a card ("+ Emetti": the sheet reads the bodies, the season and the default body), and
// the record shows the card when it reads again.
TEST(DemoWalk, TheOwnersCardRegisterListsEveryMemberAndIssuesACard)
{
    DemoShell s;
    ASSERT_TRUE(ownerWalkSignedIn(s));
    // Counted through a separate DemoReader as the receptionist, which gives the register below a
    // figure that doesn't come from the owner's own screen.
    const int members =
        int(demoread::DemoReader().read("paolo.reception", "/api/staff/members").toArray().size());
    walkClick(ownerWalkEntry(s, QStringLiteral("CRM")));
    auto* crm = s.waitFor<OwnerCrmScreen>();
    ASSERT_NE(crm, nullptr);
    ASSERT_TRUE(waitUntil([&] { return crm->shownView() == QLatin1String("content"); }));
    CrmDocsSection* cards = crm->cardsSection();
    {
        WalkStep step(s, QStringLiteral("tesseramento"));
        walkClick(crm->tabButton(QStringLiteral("tesseramento")));
        // The section is reachable before its tab is chosen, so its rows are read only once it
        // reports content.
        ASSERT_TRUE(waitUntil([&] { return cards->shownState() == QLatin1String("content"); }));
    }
    EXPECT_EQ(cards->displayRows().size(), members);
    crm->pullArea()->ensureWidgetVisible(cards->chips(), 0, 120);
    testutil::shotWhenAsked(s.window, "DEMO_WALK_SHOTS", "owner_card_register.png");

    // Paolo Greco has no card yet.
    QJsonObject paolo;
    // The row is picked by member id, not by name. If the id is absent the object stays empty and
    // the assertion below stops the test before an empty row is opened.
    for (const QJsonObject& row : cards->displayRows())
        if (row.value(QLatin1String("id")).toString() == QLatin1String("m-104"))
            paolo = row;
    ASSERT_FALSE(paolo.isEmpty());
    ClientFullDetailsSheet* record = nullptr;
    {
        WalkStep step(s, QStringLiteral("scheda del membro"));
        cards->openRow(paolo);
        // The sheet is looked up again at each poll and must also have finished loading, as its
        // count of loads is read next.
        ASSERT_TRUE(waitUntil([&] {
            record = s.waitFor<ClientFullDetailsSheet>(nullptr, 0);
            return record && !record->isLoading();
        }));
    }
    // Taken before the card is issued: if the record has loaded once, the wait after the submit
    // needs a second finished load, so the old contents can't pass for the new.
    const int loads = record->finishedLoads();
    const QString number = QStringLiteral("CSEN-2026-0777");
    {
        WalkStep step(s, QStringLiteral("+ Emetti"));
        walkClick(testutil::visibleChild<QWidget>(record, "tesseraEmit"));
        EmitTesseraSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            sheet = s.waitFor<EmitTesseraSheet>(nullptr, 0);
            return sheet && !sheet->isLoading();
        }));
        // An absent error becomes an empty string, so a failure prints the error's text and not
        // just that there was one.
        EXPECT_EQ(sheet->loadError().value_or(QString()), QString());
        ASSERT_NE(sheet->bodyCombo(), nullptr);
        EXPECT_GE(sheet->bodyCombo()->count(), 3);
        EXPECT_FALSE(sheet->bodyCombo()->currentText().isEmpty()) << "the gym's default body";
        EXPECT_FALSE(sheet->field(QStringLiteral("season"))->text().isEmpty());
        testutil::shotWhenAsked(s.window, "DEMO_WALK_SHOTS", "owner_card_sheet.png");
        testutil::walkType(sheet->field(QStringLiteral("tessera_number")), number);
        walkClick(sheet->findChild<QWidget*>(QStringLiteral("tesseraSubmit")));
        // The sheet's disappearance marks the end of the submit; only then is the POST counted,
        // and exactly one is expected.
        ASSERT_TRUE(waitUntil([&] { return !s.waitFor<EmitTesseraSheet>(nullptr, 0); }));
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/staff/tessera")), 1);
    }
    // The record must reload by itself here: nothing in the test asks it to, and the labels are
    // read only after that load has ended.
    ASSERT_TRUE(waitUntil([&] { return record->finishedLoads() > loads && !record->isLoading(); }));
    QStringList shown;
    for (QLabel* l : record->findChildren<QLabel*>(QStringLiteral("tesseraNumber")))
        shown << l->text();
    EXPECT_TRUE(shown.contains(number)) << shown.join(" | ").toStdString();
    testutil::shotWhenAsked(s.window, "DEMO_WALK_SHOTS", "owner_record_new_card.png");

    // The register read again (its read goes stale in half a minute) counts his card: he is no
    // longer among those without one.
    ASSERT_TRUE(s.closeSheets());
    // Gives an empty object when the member has no row, for instance while the register reloads;
    // its count then reads as 0 and the wait below goes on.
    const auto paoloNow = [&] {
        for (const QJsonObject& row : cards->displayRows())
            if (row.value(QLatin1String("id")).toString() == QLatin1String("m-104"))
                return row;
        return QJsonObject();
    };
    {
        WalkStep step(s, QStringLiteral("registro letto di nuovo"));
        // Marks the register's read as stale at once, so the test doesn't have to sit out the half
        // minute.
        s.app.container().invalidate(staffMembersTesseramentoProvider.name);
        s.settle();
        // Asks for the count and for the card's own object, so a row with a raised count but no
        // card data doesn't pass.
        EXPECT_TRUE(waitUntil([&] {
            return paoloNow().value(QLatin1String("tessera_count")).toInt() == 1 &&
                   !paoloNow().value(QLatin1String("tessera")).toObject().isEmpty();
        })) << QJsonDocument(paoloNow()).toJson().toStdString();
    }
    crm->pullArea()->ensureWidgetVisible(cards->chips(), 0, 120);
    testutil::shotWhenAsked(s.window, "DEMO_WALK_SHOTS", "owner_card_register_after.png");
}

// The gym's name and address saved in "Info Palestra" are the ones the client's community shows
// on the gym's page, and her gym card reads the new name.
TEST(DemoWalk, TheOwnersGymSettingsAreWhatTheClientsCommunityShows)
{
    DemoShell s;
    ASSERT_TRUE(ownerWalkSignedIn(s));
    s.go(QStringLiteral("/owner/settings"));
    auto* settings = s.waitFor<OwnerSettingsScreen>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !settings->isLoading(); }));
    const QString name = QStringLiteral("Corvanta Fitness Navigli");
    const QString address = QStringLiteral("Via Vigevano 12, 20144 Milano (MI)");
    // Opened once for both edits: the sheet stays up through the loop and is closed after it.
    settings->openEntry(QStringLiteral("Info Palestra"));
    for (const auto& [block, text] :
         {std::pair{"settingsNameBlock", name}, std::pair{"settingsAddressBlock", address}}) {
        // A new step for each block keeps the counts apart, so each save is expected to send 1
        // POST and not 2 by the second round.
        WalkStep step(s, QString::fromLatin1(block));
        QWidget* box = s.waitFor<QWidget>(block);
        ASSERT_NE(box, nullptr);
        walkClick(box->findChild<QPushButton*>(QStringLiteral("settingsEdit")));
        auto* dialog = s.waitFor<SettingsEditDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_FALSE(dialog->fieldWidgets().isEmpty());
        testutil::walkType(qobject_cast<QLineEdit*>(dialog->fieldWidgets().first()), text);
        walkClick(dialog->saveButton());
        // The dialog must be gone before the next round, or the lookup there could find the name's
        // dialog and type the address into it.
        ASSERT_TRUE(waitUntil([&] { return !s.waitFor<SettingsEditDialog>(nullptr, 0); }));
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/owner/gym-settings")), 1);
    }
    EXPECT_TRUE(s.closeSheets());

    // The account is changed inside the same shell, so the client reads the demo gym that the
    // owner has just edited.
    ASSERT_TRUE(testutil::walkSwitchTo(s, "giulia.cliente", QStringLiteral("/home")));
    WalkStep step(s, QStringLiteral("la palestra nella community"));
    s.go(QStringLiteral("/community/gym/d21252e6-595d-4a30-a91c-bfb48d66800d"));
    GymProfileScreen* gym = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        gym = s.waitFor<GymProfileScreen>(nullptr, 0);
        return gym && !gym->isLoading();
    }));
    s.settle();
    const QStringList shown = testutil::visibleLabels(gym);
    // On a list, contains matches whole labels, so the name must stand alone in one; the address
    // is searched in the joined text below, where it may be part of a longer label.
    EXPECT_TRUE(shown.contains(name)) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.join(u' ').contains(QStringLiteral("Via Vigevano 12")))
        << shown.join(" | ").toStdString();
    // The new address showing isn't enough: this catches a page that still carries the earlier
    // street somewhere else.
    EXPECT_FALSE(shown.join(u' ').contains(QStringLiteral("Via Tortona")))
        << shown.join(" | ").toStdString();
    testutil::shotWhenAsked(s.window, "DEMO_WALK_SHOTS", "client_gym_profile_after_settings.png");
    // Checks the client's data as served, apart from the gym page's labels.
    EXPECT_EQ(s.readAs("giulia.cliente", "/api/client/data")["gym"]["name"].toString(), name);
}

// The certificates tab's review of a member's certificate opens the waiver she signed: its
// record answers for the owner as it does for the desk, and the viewer shows it.
TEST(DemoWalk, TheOwnerOpensAMembersSignedWaiver)
{
    DemoShell s;
    ASSERT_TRUE(ownerWalkSignedIn(s));
    walkClick(ownerWalkEntry(s, QStringLiteral("CRM")));
    auto* crm = s.waitFor<OwnerCrmScreen>();
    ASSERT_NE(crm, nullptr);
    ASSERT_TRUE(waitUntil([&] { return crm->shownView() == QLatin1String("content"); }));
    CrmDocsSection* certificates = crm->certificatesSection();
    {
        WalkStep step(s, QStringLiteral("certificati"));
        walkClick(crm->tabButton(QStringLiteral("certificati")));
        ASSERT_TRUE(waitUntil([&] { return certificates->shownState() == QLatin1String("content"); }));
    }
    QJsonObject giulia;
    // The name is accepted under either key, full_name or name; with neither, giulia stays empty
    // and the assertion stops the test.
    for (const QJsonObject& row : certificates->displayRows())
        if (row.value(QLatin1String("full_name")).toString() == QLatin1String("Giulia Rossi") ||
            row.value(QLatin1String("name")).toString() == QLatin1String("Giulia Rossi"))
            giulia = row;
    ASSERT_FALSE(giulia.isEmpty());
    CertificateDetailSheet* review = nullptr;
    {
        WalkStep step(s, QStringLiteral("certificato"));
        certificates->openRow(giulia);
        // Waits until the review is no longer busy, since the waiver's chip is looked up in it
        // next.
        ASSERT_TRUE(waitUntil([&] {
            review = s.waitFor<CertificateDetailSheet>(nullptr, 0);
            return review && !review->isBusy();
        }));
    }
    WaiverViewerSheet* viewer = nullptr;
    {
        WalkStep step(s, QStringLiteral("liberatoria"));
        QWidget* chip = testutil::visibleChild<QWidget>(review, "certWaiverChip");
        ASSERT_NE(chip, nullptr);
        walkClick(chip);
        // Ends on a record or on an error, so a failed read is reported at once by the check below
        // with its text, not as a timeout.
        ASSERT_TRUE(waitUntil([&] {
            viewer = s.waitFor<WaiverViewerSheet>(nullptr, 0);
            return viewer && (viewer->record() || viewer->errorText());
        }));
    }
    EXPECT_EQ(viewer->errorText().value_or(QString()), QString());
    // Must stay ahead of the next line, which dereferences the optional record.
    ASSERT_TRUE(viewer->record().has_value());
    EXPECT_EQ(viewer->record()->value(QLatin1String("client_name")).toString(), QStringLiteral("Giulia Rossi"));
}
