#include "kit/pull_refresh_area.h"
#include "kit/sidebar_shell.h"
#include "support/demo_walk.h"
#include "support/widget_lookup.h"
#include "workspaces/front_desk/registration/onboarding_wizard.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/offers/owner_offers.h"
#include "workspaces/owner/profile/owner_profile_screen.h"
#include "workspaces/owner/settings/owner_settings_screen.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"
#include "workspaces/owner/shell/owner_nav_items.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::waitUntil;
using testutil::walkClick;
using testutil::WalkStep;

namespace {

bool ownerWalkSignedIn(DemoShell& s)
{
    return s.signIn("laura.titolare", QStringLiteral("/owner")) && s.settle();
}

SidebarItem* ownerWalkEntry(DemoShell& s, const QString& label)
{
    for (SidebarItem* item : s.window.findChildren<SidebarItem*>())
        if (item->isVisible() && item->label() == label)
            return item;
    return nullptr;
}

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
    auto* dashboard = s.waitFor<OwnerDashboardScreen>();
    ASSERT_NE(dashboard, nullptr);
    OwnerZoneSection* section = dashboard->zoneSection(zone);
    ASSERT_NE(section, nullptr);
    // Made when it comes near the view, as scrolling down does.
    section->ensureBody();
    if (section->isCollapsible() && section->isCollapsed())
        walkClick(section->header());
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
        WalkStep step(s, QStringLiteral("zona %1").arg(int(zone)));
        ownerWalkOpenZone(s, zone);
    }
    for (const char* label :
         {"Dashboard", "CRM", "Strutture", "Community", "Profilo", "Messaggi", "Notifiche"}) {
        WalkStep step(s, QString::fromLatin1(label));
        const QList<QWidget*> before = s.overlayPages();
        walkClick(ownerWalkEntry(s, QString::fromLatin1(label)));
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
        EXPECT_TRUE(waitUntil([&] { return s.openSheets() > 0; })) << button;
        if (QLatin1String(button) == QLatin1String("crmRegister"))
            EXPECT_NE(s.waitFor<OnboardingWizard>(), nullptr);
        step.check();
        EXPECT_TRUE(s.closeSheets());
    }
    walkClick(ownerWalkEntry(s, QStringLiteral("Messaggi")));
    testutil::walkConversations(s);
    EXPECT_TRUE(s.closeSheets());
    for (QWidget* w : s.overlayPages())
        if (w->findChild<ConversationsPage*>() || qobject_cast<ConversationsPage*>(w))
            delete w;

    s.go(QStringLiteral("/owner/settings"));
    auto* settings = s.waitFor<OwnerSettingsScreen>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !settings->isLoading(); }));
    for (const char* title :
         {"Info Palestra", "Anagrafica Fiscale", "Modalità Pagamento", "Email Automatiche",
          "Terminale POS", "Docce", "Tornello", "Commissioni"}) {
        const QString name = QString::fromUtf8(title);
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
    ASSERT_TRUE(waitUntil([&] {
        for (OwnerOfferCard* c : s.window.findChildren<OwnerOfferCard*>())
            if (c->isVisible() && c->toggleButton()->text() == QLatin1String("Pausa"))
                card = c;
        return card != nullptr;
    })) <<
        [&] {
            QStringList seen;
            for (OwnerOfferCard* c : s.window.findChildren<OwnerOfferCard*>())
                seen << QStringLiteral("%1 %2 %3")
                            .arg(c->offer().value("id").toString(), c->toggleButton()->text())
                            .arg(c->isVisible());
            return seen.join(", ").toStdString();
        }();
    const QString id = card->offer().value(QStringLiteral("id")).toString();
    {
        WalkStep step(s, QStringLiteral("Pausa"));
        const int reads = step.sent("GET", QStringLiteral("/api/owner/dashboard-bundle"));
        walkClick(card->toggleButton());
        ASSERT_TRUE(waitUntil(
            [&] { return step.sent("PUT", QStringLiteral("/api/owner/offers/") + id) == 1; }));
        ASSERT_TRUE(waitUntil([&] {
            return step.sent("GET", QStringLiteral("/api/owner/dashboard-bundle")) > reads;
        }));
    }
    ASSERT_TRUE(waitUntil([&] { return ownerWalkOffer(s, id) != nullptr; }));
    EXPECT_EQ(ownerWalkOffer(s, id)->toggleButton()->text(), QStringLiteral("Attiva"));
    EXPECT_FALSE(ownerWalkOffer(s, id)->offer().value(QStringLiteral("is_active")).toBool());

    // Another page and back, the dashboard read anew.
    walkClick(ownerWalkEntry(s, QStringLiteral("CRM")));
    s.settle();
    walkClick(ownerWalkEntry(s, QStringLiteral("Dashboard")));
    s.settle();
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
    ASSERT_NE(settings->state().gymAddress, address);
    {
        WalkStep step(s, QStringLiteral("Indirizzo Palestra"));
        settings->openEntry(QStringLiteral("Info Palestra"));
        QWidget* block = s.waitFor<QWidget>("settingsAddressBlock");
        ASSERT_NE(block, nullptr);
        walkClick(block->findChild<QPushButton*>(QStringLiteral("settingsEdit")));
        auto* dialog = s.waitFor<SettingsEditDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_FALSE(dialog->fieldWidgets().isEmpty());
        testutil::walkType(qobject_cast<QLineEdit*>(dialog->fieldWidgets().first()), address);
        walkClick(dialog->saveButton());
        ASSERT_TRUE(
            waitUntil([&] { return s.snacks.contains(QStringLiteral("Indirizzo salvato!")); }));
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/owner/gym-settings")), 1);
        EXPECT_TRUE(s.closeSheets());
    }
    {
        WalkStep step(s, QStringLiteral("impostazioni lette di nuovo"));
        emit settings->pullArea()->refreshRequested();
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

// The legal pages of the owner's profile open in the browser at the stand-in, which answers each.
TEST(DemoWalk, TheOwnersLegalPagesAnswer)
{
    DemoShell s;
    ASSERT_TRUE(ownerWalkSignedIn(s));
    walkClick(ownerWalkEntry(s, QStringLiteral("Profilo")));
    auto* profile = s.waitFor<OwnerProfileScreen>();
    ASSERT_NE(profile, nullptr);
    const QList<std::pair<QString, QString>> pages = {
        {QStringLiteral("Privacy Policy"), QStringLiteral("Informativa sulla privacy")},
        {QStringLiteral("Termini di Servizio"), QStringLiteral("Termini di servizio")},
        {QStringLiteral("Cookie Policy"), QStringLiteral("Cookie")},
    };
    for (const auto& [title, heading] : pages) {
        const QString action = title;
        ASSERT_TRUE(waitUntil([&] { return profile->action(action) != nullptr; }))
            << action.toStdString();
        testutil::walkOpenPage(s, profile->action(action), heading);
    }
}
