#include "core/platform/provider_container.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/demo_backend.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "workspaces/owner/automation/owner_automation_zone.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/offers/owner_offers.h"
#include "workspaces/owner/onboarding/onboarding_spotlight.h"
#include "workspaces/owner/onboarding/owner_dashboard_plug.h"
#include "workspaces/owner/onboarding/owner_onboarding.h"
#include "workspaces/owner/products/owner_plans.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The first plan gives the card's IVA line: 49.9 × 22 % is 10.978, shown as 10,98, and the total
// of 60.878 is shown as 60,88. The second has a yearly price and twelve months, and its card
// carries the suffix "/anno". One of the two onboarding steps is done, matching "1 di 2
// completati".
const QJsonObject kPlugBundle{
    {"plans", QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Mensile"}, {"price", 49.9}, {"is_active", true}},
                         QJsonObject{{"id", "p2"}, {"name", "Annuale"}, {"duration_months", 12}, {"annual_price", 600}}}},
    {"offers", QJsonArray{QJsonObject{{"id", "o1"}, {"title", "Estate -20%"}, {"discount_type", "percentage"},
                                      {"discount_value", 20}, {"is_active", true}}}},
    {"templates", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "Ci manchi"}, {"trigger_type", "days_inactive"}}}},
    {"onboarding", QJsonObject{{"steps", QJsonArray{QJsonObject{{"key", "plans"}, {"label", "Piani"}, {"done", false}},
                                                    QJsonObject{{"key", "fiscal"}, {"label", "Fisco"}, {"done", true}}}},
                               {"completed", 1},
                               {"total", 2}}},
    {"settings", QJsonObject{{"prices_include_iva", false}, {"tax_regime_meta", QJsonObject{{"default_iva_rate", 22}}}}}};

// The real dashboard screen on a signed-in owner's window, its tour already welcomed.
struct PlugRig {
    // The window is declared after the app, so it and the screen inside it are destroyed while the
    // container and the backend still exist.
    TestApp app;
    QWidget window;
    OwnerDashboardScreen* screen = nullptr;
    explicit PlugRig(int height = 1000)
    {
        // The session and the bundle reply must be in place before the auth provider is read and
        // the screen is built, since those steps use them. The checks here are EXPECT rather than
        // ASSERT, because a fatal assertion returns from its function and cannot be used in a
        // constructor.
        app.storeSession("tok-o", TestApp::storedUser("O1", "laura", "tok-o", "owner"));
        app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(kPlugBundle));
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        // Set before the screen exists, so that no welcome sheet opens over the dashboard; the
        // test of that sheet leaves this out.
        app.settings().prefs().setValue("onboarding_tour/welcomed", true);
        window.resize(1280, height);
        // The host goes on the window before the screen does; the delete sheet and the error snack
        // are later found through OverlayHost::of() on the screen.
        new OverlayHost(&window);
        screen = new OwnerDashboardScreen(app.container(), &window);
        screen->setGeometry(window.rect());
        window.show();
        EXPECT_TRUE(waitUntil([&] { return screen->shownView() == "content"; }));
    }
    OwnerDashboardPlug* plug() { return OwnerDashboardPlug::of(*screen); }
    // Counts the bundle reads since the app began, the first load included. Tests take the number
    // before an action and compare with it, not with a fixed total.
    int bundleGets() { return int(app.backend().requestsTo("GET", "/api/owner/dashboard-bundle").size()); }
};

} // namespace

TEST(OwnerDashboardPlug, TheZonesFillTheirSlotsAndFollowTheBundle)
{
    PlugRig rig;
    OwnerDashboardPlug* plug = rig.plug();
    EXPECT_EQ(rig.screen->zoneSection(OwnerDashboardZone::products)->body(), plug->products());
    EXPECT_EQ(rig.screen->zoneSection(OwnerDashboardZone::automation)->body(), plug->automation());
    EXPECT_FALSE(plug->products()->header()->isVisible()); // the section's header stands for it
    ASSERT_TRUE(waitUntil([&] { return plug->plans()->cards().size() == 2; }));
    EXPECT_EQ(plug->plans()->cards()[0]->ivaText(), "+ €10,98 IVA 22% · €60,88 tot");
    EXPECT_EQ(plug->plans()->cards()[1]->suffixText(), "/anno");
    EXPECT_EQ(plug->plans()->addCardLabel(), "Aggiungi piano");
    ASSERT_TRUE(plug->offers());
    ASSERT_EQ(plug->offers()->offers().size(), 1);
    EXPECT_EQ(plug->offers()->offers()[0].value("title").toString(), "Estate -20%");
    EXPECT_EQ(plug->offers()->plans().size(), 2); // the editor's plan choices
    ASSERT_EQ(plug->automation()->items().size(), 1);
    EXPECT_EQ(plug->automation()->items()[0]->nameText(), "Ci manchi");
    EXPECT_TRUE(rig.screen->checklistSlot()->isVisible());
    EXPECT_EQ(plug->onboarding()->checklist()->progressText(), "1 di 2 completati");
}

TEST(OwnerDashboardPlug, TheProductsCoachAimsAtTheSectionsHeaderThenAtNewPlan)
{
    PlugRig rig;
    OwnerDashboardPlug* plug = rig.plug();
    OwnerZoneSection* section = rig.screen->zoneSection(OwnerDashboardZone::products);
    // Collapsing the section first gives the coach two steps to go through: the section's header,
    // then the new-plan chip.
    section->toggle();
    ASSERT_TRUE(section->isCollapsed());
    ASSERT_TRUE(waitUntil([&] { return plug->onboarding()->checklist()->configureChip("plans") != nullptr; }));
    plug->onboarding()->checklist()->configureChip("plans")->click();
    OwnerCoachOverlay* coach = plug->onboarding()->overlay(OwnerCoach::products);
    ASSERT_TRUE(coach);
    EXPECT_EQ(coach->pillText(), "1 di 2");
    // The overlay reports its target in the screen's coordinates and may have no rectangle until
    // it has measured, hence the optional and the wait.
    ASSERT_TRUE(waitUntil([&] {
        const auto r = coach->measuredRect();
        return r && *r == QRectF(section->header()->mapTo(rig.screen, QPoint(0, 0)), section->header()->size());
    }));
    // Opening the section is what moves the coach to its second step; nothing on the overlay
    // itself is clicked.
    section->toggle(); // the owner opens Prodotti
    EXPECT_EQ(coach->pillText(), "2 di 2");
    QPushButton* chip = plug->products()->plansSection()->chip();
    ASSERT_TRUE(waitUntil([&] { return chip->isVisible(); }));
    // Read before the click, because the click both opens the editor and causes one more bundle
    // read.
    const int before = rig.bundleGets();
    chip->click();
    // The coach ends within the click on its last target: the overlay is already gone when click()
    // returns.
    EXPECT_EQ(plug->onboarding()->overlay(OwnerCoach::products), nullptr);
    ASSERT_TRUE(plug->plans()->editor());
    // The forced reload while the form is open.
    ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() == before + 1; }));
}

TEST(OwnerDashboardPlug, ADeletedPlanReadsTheBundleAgain)
{
    PlugRig rig;
    rig.app.backend().on("DELETE", "/api/owner/subscription-plans/:id", Reply::empty());
    OwnerDashboardPlug* plug = rig.plug();
    ASSERT_TRUE(waitUntil([&] { return plug->plans()->cards().size() == 2; }));
    // Taken after the first bundle has filled the cards, so the one extra read awaited below
    // belongs to the deletion.
    const int before = rig.bundleGets();
    plug->plans()->cards()[0]->deleteButton()->click();
    // The delete button opens a confirmation sheet, and the request is awaited after its confirm
    // button is clicked. The id p1 in the path shows that the first card's plan was the one
    // deleted.
    ASSERT_TRUE(waitUntil([&] { return OverlayHost::of(rig.screen)->sheets().size() == 1; }));
    OverlayHost::of(rig.screen)->sheets().first()->findChild<QPushButton*>("confirmButton")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.app.backend().requestsTo("DELETE", "/api/owner/subscription-plans/p1").size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() == before + 1; }));
}

TEST(OwnerDashboardPlug, TheTeamCoachAimsAtTheTeamZonesNewChipOnTheRealDashboard)
{
    PlugRig rig;
    // A copy of the shared bundle with a single open step, "staff". Registering the route again
    // replaces the rig's reply, and the forced load makes the screen, already built, read it.
    QJsonObject bundle = kPlugBundle;
    bundle["onboarding"] = QJsonObject{
        {"steps", QJsonArray{QJsonObject{{"key", "staff"}, {"label", "Team"}, {"done", false}}}},
        {"completed", 0},
        {"total", 1}};
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(bundle));
    rig.screen->loadAll(true);
    OwnerDashboardPlug* plug = rig.plug();
    ASSERT_TRUE(waitUntil(
        [&] { return plug->onboarding()->checklist()->configureChip("staff") != nullptr; }));
    // The team zone's "+ Nuovo", in its section's header at 1280: the coach goes straight to it.
    auto* chip = rig.window.findChild<QPushButton*>(QStringLiteral("ownerTeamNewChip"));
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(chip->isVisible());
    plug->onboarding()->checklist()->configureChip("staff")->click();
    EXPECT_EQ(plug->onboarding()->coachStep(OwnerCoach::team), 1);
    OwnerCoachOverlay* coach = plug->onboarding()->overlay(OwnerCoach::team);
    ASSERT_NE(coach, nullptr);
    // Sizes alone are compared, so this shows that the coach measured the chip, not where it
    // placed the rectangle.
    ASSERT_TRUE(waitUntil([&] {
        const auto r = coach->measuredRect();
        return r && r->size() == QSizeF(chip->size());
    }));
    // Its tap opens the team's invitation and ends the coach.
    ASSERT_TRUE(waitUntil([&] { return chip->property("ownerCoachHooked").toBool(); }));
    // The click comes after the wait for the hook property: the coach can end on the chip's tap
    // once the chip is marked as hooked, and an earlier click might miss it.
    chip->click();
    EXPECT_FALSE(plug->onboarding()->coachStep(OwnerCoach::team).has_value());
    // The invitation is recognised by its title. The labels are searched again on each poll, since
    // the title may not exist yet when the click returns.
    ASSERT_TRUE(waitUntil([&] {
        for (QLabel* l : rig.window.findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Nuovo Membro Team") && l->isVisible())
                return true;
        return false;
    }));
}

// A short window: Prodotti and Automazione lie below the view, so they are made only when
// scrolled to, opened or aimed at by their coach, and each then shows the bundle read before.
TEST(OwnerDashboardPlug, ZonesBelowTheViewAreMadeWhenScrolledTo)
{
    PlugRig rig(400);
    OwnerDashboardPlug* plug = rig.plug();
    OwnerZoneSection* products = rig.screen->zoneSection(OwnerDashboardZone::products);
    OwnerZoneSection* automation = rig.screen->zoneSection(OwnerDashboardZone::automation);
    QTest::qWait(50); // the queued look at what is in view
    // These are preconditions: if a zone were already built at this height, the rest of the test
    // would pass without showing late creation.
    ASSERT_TRUE(products->bodyPending());
    ASSERT_TRUE(automation->bodyPending());
    EXPECT_EQ(plug->products(), nullptr);
    EXPECT_EQ(plug->automation(), nullptr);
    EXPECT_TRUE(products->header()->isVisible());

    QScrollBar* bar = rig.screen->pullArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return plug->products() != nullptr; }));
    EXPECT_EQ(products->body(), plug->products());
    ASSERT_TRUE(waitUntil([&] { return plug->products()->isVisible(); }));
    ASSERT_EQ(plug->plans()->cards().size(), 2);
    EXPECT_EQ(plug->plans()->cards()[0]->ivaText(), "+ €10,98 IVA 22% · €60,88 tot");
    ASSERT_TRUE(plug->offers());
    EXPECT_EQ(plug->offers()->offers().size(), 1);
    // The page grew: scrolling on brings Automazione in.
    ASSERT_TRUE(waitUntil([&] {
        // The maximum is read afresh on each poll, since a value taken once would fall short after
        // Prodotti has added its height.
        bar->setValue(bar->maximum());
        return plug->automation() != nullptr;
    }));
    ASSERT_EQ(plug->automation()->items().size(), 1);
    EXPECT_EQ(plug->automation()->items()[0]->nameText(), "Ci manchi");
    ASSERT_TRUE(waitUntil([&] { return plug->automation()->isVisible(); }));
    // A new bundle reaches the zones made late.
    QJsonObject bundle = kPlugBundle;
    // An empty list differs from the single message shown until now, so the wait below cannot be
    // met by the old bundle.
    bundle["templates"] = QJsonArray{};
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(bundle));
    rig.screen->loadAll(true);
    ASSERT_TRUE(waitUntil([&] { return plug->automation()->items().isEmpty(); }));
}

TEST(OwnerDashboardPlug, AZoneBelowTheViewIsMadeWhenOpenedOrAimedAt)
{
    PlugRig rig(400);
    OwnerDashboardPlug* plug = rig.plug();
    OwnerZoneSection* products = rig.screen->zoneSection(OwnerDashboardZone::products);
    OwnerZoneSection* automation = rig.screen->zoneSection(OwnerDashboardZone::automation);
    QTest::qWait(50);
    ASSERT_TRUE(automation->bodyPending());
    // Collapsed while pending: nothing made; opened: made and shown.
    automation->toggle();
    ASSERT_TRUE(automation->isCollapsed());
    EXPECT_TRUE(automation->bodyPending());
    // Opening builds the body within the call, so the pending flag and the item count are checked
    // without a wait.
    automation->toggle();
    EXPECT_FALSE(automation->bodyPending());
    ASSERT_TRUE(plug->automation());
    EXPECT_EQ(plug->automation()->items().size(), 1);

    // The products coach aims at a zone not made yet: it is made, the coach goes to New plan.
    ASSERT_TRUE(products->bodyPending());
    ASSERT_TRUE(waitUntil([&] { return plug->onboarding()->checklist()->configureChip("plans") != nullptr; }));
    // Unlike the collapsed section in the earlier coach test, this one is open, so the coach has
    // no header step to pass through.
    plug->onboarding()->checklist()->configureChip("plans")->click();
    OwnerCoachOverlay* coach = plug->onboarding()->overlay(OwnerCoach::products);
    ASSERT_TRUE(coach);
    ASSERT_TRUE(waitUntil([&] { return plug->products() != nullptr; }));
    EXPECT_EQ(products->body(), plug->products());
    QPushButton* chip = plug->products()->plansSection()->chip();
    ASSERT_TRUE(waitUntil([&] { return chip->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto r = coach->measuredRect();
        return r && r->size() == QSizeF(chip->size());
    }));
    chip->click();
    EXPECT_EQ(plug->onboarding()->overlay(OwnerCoach::products), nullptr);
    EXPECT_TRUE(plug->plans()->editor());
}

// laura.titolare on the shipped demo, 1280 x 720: "Attiva i messaggi automatici" → "Configura"
// with Prodotti and Automazione still below the view scrolls until the coach's "+ Crea" is in
// sight, however much Prodotti grows on the way.
TEST(OwnerDashboardPlug, TheAutomationCoachScrollsItsZoneIntoView)
{
    // Loaded once and installed into a fresh TestApp for each size, so each size starts with its
    // own backend, container and unbuilt zones.
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed(QStringLiteral("laura.titolare"));
    ASSERT_NE(account, nullptr);
    // One window is wide and low, the other narrow and taller. The automation zone must start
    // below the view in both, as the pending check further down demands.
    for (const QSize size : {QSize(1280, 720), QSize(800, 900)}) {
        SCOPED_TRACE(size.width());
        TestApp app;
        demo.install(app.backend());
        app.storeSession(account->accessToken(),
                         TestApp::storedUser(account->user.value("user_id").toString(),
                                             account->username(), account->accessToken(),
                                             account->role()));
        auto auth = app.container().read(authProvider);
        ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        app.settings().prefs().setValue("onboarding_tour/welcomed", true);
        QWidget window;
        window.resize(size);
        new OverlayHost(&window);
        auto* screen = new OwnerDashboardScreen(app.container(), &window);
        screen->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(waitUntil([&] { return screen->shownView() == "content"; }));
        OwnerDashboardPlug* plug = OwnerDashboardPlug::of(*screen);
        ASSERT_TRUE(waitUntil([&] {
            return plug->onboarding()->checklist()->configureChip("automations") != nullptr;
        }));
        QTest::qWait(50); // the queued look at what is in view
        OwnerZoneSection* automation = screen->zoneSection(OwnerDashboardZone::automation);
        ASSERT_TRUE(automation->bodyPending());
        plug->onboarding()->checklist()->configureChip("automations")->click();
        OwnerCoachOverlay* coach = plug->onboarding()->overlay(OwnerCoach::automation);
        ASSERT_NE(coach, nullptr);
        // The chip is asked for once the zone exists; the && keeps the null zone from being used
        // on earlier polls.
        ASSERT_TRUE(waitUntil(
            [&] { return plug->automation() != nullptr && plug->automation()->createChip(); }));
        QWidget* chip = plug->automation()->createChip();
        QWidget* viewport = screen->pullArea()->viewport();
        QScrollBar* bar = screen->pullArea()->verticalScrollBar();
        // The scroll ends and the page settles with the chip inside the view.
        int last = -1;
        // Counts polls in a row that find the chip at an unchanged height. Readings of 300, 120,
        // 120 give 0, 0, 1, so six equal readings bring it to 5; a move sets it back to 0.
        int still = 0;
        // Both conditions are needed: while the zones above are still growing, the scroll bar may
        // have no animation running although the chip is about to move again.
        ASSERT_TRUE(waitUntil([&] {
            const int y = chip->mapTo(viewport, QPoint(0, 0)).y();
            still = y == last ? still + 1 : 0;
            last = y;
            return bar->findChildren<QPropertyAnimation*>().isEmpty() && still >= 5;
        }));
        EXPECT_TRUE(chip->isVisible());
        // The whole chip has to fit, not just its corner. The isVisible() check is not enough for
        // this, since it stays true for a widget that is scrolled out of sight.
        EXPECT_TRUE(
            viewport->rect().contains(QRect(chip->mapTo(viewport, QPoint(0, 0)), chip->size())))
            << "scrolled to " << bar->value() << " of " << bar->maximum() << ", the chip at "
            << last;
        ASSERT_TRUE(waitUntil([&] {
            const auto r = coach->measuredRect();
            return r && r->size() == QSizeF(chip->size());
        }));
        // The screen fills the window from its top left corner, so the coach's rectangle can be
        // compared with the window without mapping.
        EXPECT_TRUE(window.rect().contains(coach->measuredRect()->toRect()));
    }
}

// laura.titolare's first visit on the shipped demo (three of the ten steps done): the welcome
// sheet, the tour's pill and the checklist give the same count.
TEST(OwnerDashboardPlug, TheWelcomeSheetAndTheTourCountTheSameSteps)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed(QStringLiteral("laura.titolare"));
    ASSERT_NE(account, nullptr);
    TestApp app;
    demo.install(app.backend());
    app.storeSession(account->accessToken(),
                     TestApp::storedUser(account->user.value("user_id").toString(),
                                         account->username(), account->accessToken(),
                                         account->role()));
    auto auth = app.container().read(authProvider);
    ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
    // The welcomed preference is not set for this app, which is what lets the welcome sheet open.
    QWidget window;
    window.resize(1280, 720);
    auto* host = new OverlayHost(&window);
    auto* screen = new OwnerDashboardScreen(app.container(), &window);
    screen->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(waitUntil([&] { return host->sheets().size() == 1; }));
    QWidget* sheet = host->sheets().first();
    auto* text = sheet->findChild<QLabel*>(QStringLiteral("onboardingWelcomeText"));
    ASSERT_NE(text, nullptr);
    OwnerDashboardPlug* plug = OwnerDashboardPlug::of(*screen);
    const QString progress =
        plug->onboarding()->checklist()->progressText(); // "3 di 10 completati"
    // Fields split at spaces count from 0, so in "3 di 10 completati" field 2 is "10". Taking the
    // total from the checklist keeps the comparison valid if the number of steps in the demo
    // changes.
    const QString total = progress.section(QLatin1Char(' '), 2, 2);
    ASSERT_FALSE(total.isEmpty()) << progress.toStdString();
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("Ti guido in %1 passi").arg(total)))
        << text->text().toStdString();
    sheet->findChild<QPushButton*>(QStringLiteral("onboardingWelcomeStart"))->click();
    // The spotlight may not exist yet when the click returns, so its pointer is fetched again on
    // each poll and checked for null.
    ASSERT_TRUE(waitUntil([&] {
        OnboardingSpotlight* spot = plug->onboarding()->spotlight();
        return spot && spot->pillText().startsWith(QStringLiteral("Passo "));
    }));
    // With a total of 10 the pill must end in " di 10", whatever step it starts at. The words
    // before the number keep 10 from matching the end of a longer one such as 110.
    EXPECT_TRUE(
        plug->onboarding()->spotlight()->pillText().endsWith(QStringLiteral(" di ") + total))
        << plug->onboarding()->spotlight()->pillText().toStdString();
}

// An offer's "Pausa" on the real dashboard, against a backend that keeps what it is sent:
// the request goes, the card shows the paused offer and keeps it through the reload; a refusal
// puts the card back and says why.
TEST(OwnerDashboardPlug, AnOffersPauseIsSentAndItsNewStateShownOrItsError)
{
    PlugRig rig;
    // Both handlers hold these by reference, so they act as the backend's memory: the PUT writes
    // active, later bundle reads report it, and refuse switches the PUT to an error.
    bool active = true;
    bool refuse = false;
    rig.app.backend().on(
        "GET", "/api/owner/dashboard-bundle", [&](const standin::RecordedRequest&) {
            QJsonObject bundle = kPlugBundle;
            bundle["offers"] = QJsonArray{QJsonObject{{"id", "o1"},
                                                      {"title", "Estate -20%"},
                                                      {"discount_type", "percentage"},
                                                      {"discount_value", 20},
                                                      {"is_active", active}}};
            return Reply::json(bundle);
        });
    rig.app.backend().on("PUT", "/api/owner/offers/:id", [&](const standin::RecordedRequest& r) {
        // Returns before active is touched, so a bundle read after a refusal still has the offer
        // paused.
        if (refuse)
            return Reply::json(QJsonObject{{"detail", "Offerta non modificabile"}}, 409);
        // A body without is_active, or with one that is not a boolean, leaves the value as it was.
        active = QJsonDocument::fromJson(r.body).object().value("is_active").toBool(active);
        return Reply::json(QJsonObject{{"id", "o1"}, {"is_active", active}});
    });
    rig.app.backend().on("GET", "/api/community/pinned",
                         Reply::json(QJsonObject{{"posts", QJsonArray{}}}));
    // The rig's first load got the fixed bundle; this forced one goes through the handler that
    // follows active.
    rig.screen->loadAll(true);
    OwnerDashboardPlug* plug = rig.plug();
    // The products zone may still be pending; its body must exist before the lookup below can
    // reach the carousel.
    rig.screen->zoneSection(OwnerDashboardZone::products)->ensureBody();
    // Searches on each call instead of keeping a pointer, so the checks do not depend on a card
    // widget surviving a reload. Gives null when there is no offer card, hence the "card() &&" in
    // the waits.
    auto card = [&]() -> OwnerOfferCard* {
        for (QWidget* w : plug->products()->offersSection()->carousel()->cards())
            if (auto* c = qobject_cast<OwnerOfferCard*>(w))
                return c;
        return nullptr;
    };
    // The button names the action it offers and the pill the present state: an active offer has
    // "Pausa", a paused one "Attiva" beside the pill "Bozza".
    ASSERT_TRUE(waitUntil([&] { return card() && card()->toggleButton()->text() == "Pausa"; }));
    const int reads = rig.bundleGets();
    QTest::mouseClick(card()->toggleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return rig.app.backend().requestsTo("PUT", "/api/owner/offers/o1").size() == 1; }));
    // The exact body shows that a pause sends this one field and none of the offer's others.
    EXPECT_EQ(rig.app.backend().requestsTo("PUT", "/api/owner/offers/o1").first().body,
              R"({"is_active":false})");
    // The reload after it reads the paused offer; the card shows it.
    ASSERT_TRUE(
        waitUntil([&] { return rig.bundleGets() > reads && !rig.screen->state().isLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return card() && card()->toggleButton()->text() == "Attiva"; }));
    EXPECT_EQ(card()->statusPill()->label(), "Bozza");
    // Lets late events run and then looks again, so a card that flipped back after the reload
    // would be caught here.
    QTest::qWait(100);
    EXPECT_EQ(card()->toggleButton()->text(), "Attiva");

    // Refused: the card comes back to its state, and the reason is shown.
    refuse = true;
    QTest::mouseClick(card()->toggleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return OverlayHost::of(rig.screen)->currentSnackText().startsWith("Errore: "); }));
    // The refused click asked to activate the offer, so success would have read "Pausa". The
    // unchanged texts show that the card was put back.
    EXPECT_EQ(card()->toggleButton()->text(), "Attiva");
    EXPECT_EQ(card()->statusPill()->label(), "Bozza");
}
