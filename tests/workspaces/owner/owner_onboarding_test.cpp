/*
 * Exercises an owner's onboarding end to end: the checklist card, the coach overlays that point at
 * real page widgets, and the spotlight tour, all against a test backend that records requests.
 * Most tests build an OnboardingRig from a list of steps, press a chip, and follow the action
 * through a coach or an opened page to the reload it ends in. The rig collects scroll requests,
 * while reloads, the window and the sheet overlay come from its base. Because much of the work
 * finishes on the event loop, results are awaited with waitUntil, and processEvents gives an
 * unwanted early effect the chance to show itself. The overlay and the checklist are also tested
 * alone, with frames and animation time stepped by hand.
 */
#include "workspaces/owner/owner_zone_test_rig.h"

#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "features/community/community_provider.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/owner/automation/owner_automation_builder.h"
#include "workspaces/owner/automation/owner_automation_zone.h"
#include "workspaces/owner/crm/owner_crm_screen.h"
#include "workspaces/owner/dashboard/owner_dashboard_data.h"
#include "workspaces/owner/onboarding/onboarding_spotlight.h"
#include "workspaces/owner/onboarding/onboarding_tour.h"
#include "workspaces/owner/onboarding/owner_coach_overlay.h"
#include "workspaces/owner/onboarding/owner_onboarding.h"
#include "workspaces/owner/products/owner_plans.h"
#include "workspaces/owner/products/owner_products_frame.h"
#include "workspaces/owner/settings/owner_settings_screen.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

using standin::Reply;
using testutil::waitUntil;

namespace {

// The label is derived from the key ("fiscal" gives "Passo fiscal"), so a text such as "Anagrafica
// fiscale" seen on screen can't have come from this map.
QVariantMap onboardingStep(const char* key, bool done, const char* icon = "edit")
{
    return {{"key", key}, {"label", QStringLiteral("Passo %1").arg(key)}, {"icon", icon}, {"done", done}};
}

// The counts are passed in rather than taken from the steps, so a test can make them disagree,
// such as one open step with a total of 0. With plans set, a single entry is enough to make the
// plan list non-empty.
OwnerDashboardData onboardingData(QList<QVariantMap> steps, int completed, int total, bool plans = false)
{
    OwnerDashboardData d;
    d.steps = std::move(steps);
    d.stepsCompleted = completed;
    d.stepsTotal = total;
    if (plans)
        d.plans << QVariantMap{{"id", "p1"}};
    return d;
}

// A dashboard-like page: the checklist, the products zone, a stand-in team zone (found by its
// names) and the automation zone, with the onboarding over them.
struct OnboardingRig : OwnerZoneRig {
    // The tests map widget positions into this widget's coordinates when they work out where a
    // coach's cut-out should be.
    QWidget* page = new QWidget;
    OwnerOnboarding* onboarding = nullptr;
    OwnerProductsZone* products = nullptr;
    OwnerPlans* plans = nullptr;
    OwnerAutomationZone* automation = nullptr;
    QWidget* teamHeader = nullptr;
    QPushButton* teamButton = nullptr;
    // Each scroll request in order, as the target and its fraction; the signal's third argument is
    // dropped.
    QList<QPair<QWidget*, qreal>> scrolls;

    // Order matters here: the zones must exist before the coaches are connected to them, and the
    // named team widgets before useNamedTeamZone(). The scroll recorder is attached before
    // setData(), so a request made while the data is applied is recorded too.
    explicit OnboardingRig(const OwnerDashboardData& data = onboardingData(
                               {onboardingStep("plans", false), onboardingStep("fiscal", false)}, 0, 2))
    {
        auto* pageCol = new QVBoxLayout(page);
        onboarding = new OwnerOnboarding(page, context());
        pageCol->addWidget(onboarding->checklist());
        products = new OwnerProductsZone(page);
        plans = new OwnerPlans(products, context());
        pageCol->addWidget(products);
        teamHeader = new QLabel(QStringLiteral("Team"), page);
        // The object names are the only link between these plain widgets and the team coach;
        // without them it would have no target to find.
        teamHeader->setObjectName(OwnerOnboarding::kTeamHeaderName);
        teamHeader->setFixedHeight(30);
        pageCol->addWidget(teamHeader);
        teamButton = new QPushButton(QStringLiteral("+ Nuovo"), page);
        teamButton->setObjectName(OwnerOnboarding::kTeamButtonName);
        pageCol->addWidget(teamButton);
        automation = new OwnerAutomationZone(context(), page);
        pageCol->addWidget(automation);
        pageCol->addStretch(1);
        ownerConnectCoaches(onboarding, products, plans, automation);
        onboarding->useNamedTeamZone();
        // The lambda holds a pointer to the rig, so the rig must stay at its address for as long
        // as the onboarding can emit.
        QObject::connect(onboarding, &OwnerOnboarding::scrollRequested,
                         [this](QWidget* target, qreal fraction, int) { scrolls << qMakePair(target, fraction); });
        onboarding->setData(data);
        window.resize(900, 1400);
        show(page);
    }
    OwnerOnboardingChecklist* checklist() { return onboarding->checklist(); }
    // Null when that coach isn't running, which is how the tests see that one has ended.
    OwnerCoachOverlay* coach(OwnerCoach c) { return onboarding->overlay(c); }
    // A tap at the middle of w delivered to the window, as a user's (it reaches whatever is on top).
    void tapThrough(QWidget* w)
    {
        // The click goes to the native window instead of to w, so Qt's own hit testing picks the
        // receiver. The window must have been shown before, since windowHandle() is null until a
        // native window exists.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, w->mapTo(&window, w->rect().center()));
    }
};

} // namespace

TEST(OwnerCoachOverlay, CardPlacementIsAPureFunctionOfTheOverlay)
{
    struct Case {
        const char* name;
        qreal w, h;
        std::optional<QRectF> target;
        CoachCardPlacement at;
    };
    // The expected left, top and width agree with a 16 px margin, a width capped at 348 and
    // centring: 300 - 32 = 268, and (1200 - 348) / 2 = 426. Without a target the top is 40 % of
    // the height, 320 of 800. With one it is 16 below the target, 60 + 40 + 16 = 116. With 800 -
    // 580 = 220 left below, the card goes 200 above the target's top, 540 - 200 = 340, and where
    // that would be negative (100 - 200) it stops at 12.
    const QList<Case> cases = {
        {"narrow, no target", 300, 800, std::nullopt, {16, 320, 268}},
        {"wide, no target", 1200, 800, std::nullopt, {426, 320, 348}},
        {"room below the target", 1200, 800, QRectF(10, 60, 100, 40), {426, 116, 348}},
        {"exactly 220 below: above it", 400, 800, QRectF(10, 540, 100, 40), {26, 340, 348}},
        {"no room above either: at the top inset", 400, 300, QRectF(10, 100, 100, 40), {26, 12, 348}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coachCardPlacement(c.w, c.h, c.target), c.at) << c.name;
    // The optional last argument is added to the top limit: 30 + 12 = 42.
    EXPECT_EQ(coachCardPlacement(400, 300, QRectF(10, 100, 100, 40), 30).top, 42);
}

TEST(OwnerCoachOverlay, FollowsItsTargetRedrawsOnlyOnChangeAndLetsTapsThrough)
{
    QWidget window;
    window.resize(300, 800);
    auto* target = new QPushButton(QStringLiteral("+ Nuovo"), &window);
    target->setGeometry(40, 100, 80, 30);
    int taps = 0, skips = 0;
    QObject::connect(target, &QPushButton::clicked, [&] { ++taps; });
    // The step is counted from zero, so 1 gives the pill "2 di 2" and the second title and text.
    auto* overlay =
        new OwnerCoachOverlay([target] { return target; }, 1,
                              {"card-membership", "Titolo 0", "Testo 0", "Titolo 1", "Testo 1"},
                              [&] { ++skips; }, &window);
    window.show();
    // The target is only measured once the window is up and the overlay has run, hence the wait
    // before the optional is dereferenced.
    ASSERT_TRUE(waitUntil([&] { return overlay->measuredRect().has_value(); }));
    EXPECT_EQ(*overlay->measuredRect(), QRectF(40, 100, 80, 30));
    EXPECT_EQ(overlay->pillText(), "2 di 2");
    EXPECT_EQ(overlay->titleText(), "Titolo 1");
    EXPECT_EQ(overlay->card()->width(), 268);
    EXPECT_EQ(overlay->card()->x(), 16);
    // The target ends at 100 + 30 = 130, and the card starts 16 below it.
    EXPECT_EQ(overlay->card()->y(), 146);
    EXPECT_TRUE(overlay->isTicking());
    // Frames without a change draw nothing new.
    const int redraws = overlay->redraws();
    for (int i = 0; i < 5; ++i)
        overlay->onTick();
    EXPECT_EQ(overlay->redraws(), redraws);
    // The target moves (a scroll): the next frame follows it.
    target->move(40, 300);
    overlay->onTick();
    EXPECT_EQ(*overlay->measuredRect(), QRectF(40, 300, 80, 30));
    EXPECT_EQ(overlay->card()->y(), 346);
    // Exactly one redraw for one move: the counter was taken before the idle frames, so it also
    // proves that those five added none.
    EXPECT_EQ(overlay->redraws(), redraws + 1);
    // The dimming lets the tap reach the button under the cut-out; "Salta" is the card's.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(80, 315));
    // The click at (80, 315) is the centre of the moved button, which covers x 40 to 120 and y 300
    // to 330. It is sent to the window, so an overlay that swallowed the mouse would leave the
    // count at 0.
    EXPECT_EQ(taps, 1);
    overlay->skipButton()->click();
    EXPECT_EQ(skips, 1);
    // A hidden target: the whole page dimmed, the card at 40 %.
    target->hide();
    overlay->onTick();
    EXPECT_FALSE(overlay->measuredRect().has_value());
    // The same 40 % rule as without a target: 0.4 × 800 = 320.
    EXPECT_EQ(overlay->card()->y(), 320);
    window.resize(1200, 800);
    // The resize has to reach the overlay before its card is measured again. At 1200 wide the card
    // grows from 268 to its 348 cap and is centred at 426.
    QApplication::processEvents();
    EXPECT_EQ(overlay->card()->width(), 348);
    EXPECT_EQ(overlay->card()->x(), 426);
}

TEST(OwnerOnboardingChecklist, ProgressRowsAndVisibility)
{
    OwnerOnboardingChecklist card;
    QList<QVariantMap> ten;
    // Steps s0 to s2 are done, and s5 alone gets an icon name that the card doesn't know. The
    // temporary key lives until the end of the statement, by which time the map holds its own
    // QString.
    for (int i = 0; i < 10; ++i)
        ten << onboardingStep(QByteArray("s" + QByteArray::number(i)).constData(), i < 3, i == 5 ? "rocket" : "bolt");
    ten << onboardingStep("import_clients", false, "upload_file");
    // Eleven rows are given with a total of 10, so the text "3 di 10" and the progress 3 / 10 =
    // 0.3 must come from the counts passed in and not from the length of the list.
    card.setData(ten, 3, 10, true);
    EXPECT_TRUE(card.shouldShow());
    EXPECT_EQ(card.progressText(), "3 di 10 completati");
    EXPECT_DOUBLE_EQ(card.progress(), 0.3);
    ASSERT_NE(card.rowIcon("s0"), nullptr);
    EXPECT_EQ(card.rowIcon("s0")->name(), "check-circle"); // done, whatever its icon
    EXPECT_TRUE(card.rowDone("s0"));
    EXPECT_EQ(card.rowIcon("s4")->name(), "bolt");
    EXPECT_EQ(card.rowIcon("s5")->name(), "check-circle-outline"); // an icon outside the table
    // A done step has nothing to configure, so the chip is absent, not just hidden. The skip chip
    // exists for the import step but not for an ordinary open one such as s4.
    EXPECT_EQ(card.configureChip("s0"), nullptr);
    EXPECT_NE(card.configureChip("s4"), nullptr);
    EXPECT_EQ(card.skipChip("s4"), nullptr);
    EXPECT_NE(card.skipChip("import_clients"), nullptr);
    // isVisible() stays false for a child until its parent is shown, so the button can't be
    // checked before this.
    card.show();
    EXPECT_TRUE(card.createPlansButton()->isVisible());
    EXPECT_DOUBLE_EQ(card.arrowTurn(), 180); // up while expanded
    // The card's one animation, stepped by the test instead of the clock.
    auto* anim = card.findChild<QVariantAnimation*>();
    ASSERT_NE(anim, nullptr);
    QTest::mouseClick(card.header(), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_TRUE(card.isCollapsed());
    // The rows close over 220 ms with the arrow's half turn, then are hidden, the arrow down.
    EXPECT_TRUE(card.isAnimating());
    EXPECT_EQ(anim->duration(), 220);
    EXPECT_TRUE(card.rowsHost()->isVisible());
    // Halfway through the 220 ms. Only strict bounds are checked for the arrow, so the easing
    // curve may change without breaking the test.
    anim->setCurrentTime(110);
    EXPECT_TRUE(card.isAnimating());
    EXPECT_TRUE(card.rowsHost()->isVisible());
    EXPECT_GT(card.arrowTurn(), 0);
    EXPECT_LT(card.arrowTurn(), 180);
    // Reaching the full duration makes Qt stop the animation inside this call, so the rows are
    // already hidden on the next line without any wait.
    anim->setCurrentTime(220);
    EXPECT_FALSE(card.isAnimating());
    EXPECT_FALSE(card.rowsHost()->isVisible());
    EXPECT_DOUBLE_EQ(card.arrowTurn(), 0);
    QTest::mouseClick(card.header(), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_TRUE(card.isAnimating());
    anim->setCurrentTime(anim->duration());
    EXPECT_FALSE(card.isAnimating());
    EXPECT_TRUE(card.rowsHost()->isVisible());
    EXPECT_DOUBLE_EQ(card.arrowTurn(), 180);
    // Collapsing from code must animate just as a click on the header does.
    card.setCollapsed(true);
    EXPECT_TRUE(card.isAnimating());
    anim->setCurrentTime(anim->duration());
    EXPECT_FALSE(card.isAnimating());

    // Each of these hides the card for its own reason: a total of 0 although a step is open, all
    // steps completed, and an empty list although 0 of 3 are counted.
    struct Hidden {
        const char* name;
        QList<QVariantMap> steps;
        int completed, total;
    };
    const QList<Hidden> hidden = {
        {"0 of 0", {onboardingStep("a", false)}, 0, 0},
        {"all done", {onboardingStep("a", true)}, 1, 1},
        {"no steps", {}, 0, 3},
    };
    for (const Hidden& h : hidden) {
        card.setData(h.steps, h.completed, h.total, false);
        EXPECT_FALSE(card.shouldShow()) << h.name;
        // The card was shown explicitly above, so setData() itself has to hide it.
        EXPECT_FALSE(card.isVisible()) << h.name;
    }
    // A total of 0 must not be divided by: 0 / 0 would give NaN, which compares unequal to 0.0.
    card.setData({onboardingStep("a", false)}, 0, 0, false);
    EXPECT_EQ(card.progress(), 0.0);
}

TEST(OwnerOnboarding, StepActionsOpenTheirPagesThenReloadForced)
{
    struct Case {
        const char* id;
        const char* page;    // the class pushed, or ""
        const char* section; // OwnerSettingsScreen's
    };
    // Two step ids share the "palestra" section. An unknown id opens no page but still ends in the
    // forced reload, so a step that this client doesn't recognise can't leave the list stale.
    const Case cases[] = {
        {"fiscal", "OwnerSettingsScreen", "fiscale"},   {"gym_identity", "OwnerSettingsScreen", "palestra"},
        {"welcome_msg", "OwnerSettingsScreen", "palestra"}, {"payment_mode", "OwnerSettingsScreen", "payment_mode"},
        {"import_clients", "OwnerSettingsScreen", "import"}, {"crm_tour", "OwnerCrmScreen", ""},
        {"who_knows", "", ""},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so that the reloads and bundle requests start from nothing.
        OnboardingRig rig(onboardingData({onboardingStep(c.id, false)}, 0, 1));
        QPushButton* configure = rig.checklist()->configureChip(c.id);
        ASSERT_TRUE(configure) << c.id;
        configure->click();
        if (*c.page) {
            ASSERT_TRUE(waitUntil([&] { return !rig.overlay()->sheets().isEmpty(); })) << c.id;
            QWidget* content = rig.overlay()->sheets().first()->content();
            EXPECT_STREQ(content->metaObject()->className(), c.page);
            if (auto* settings = qobject_cast<OwnerSettingsScreen*>(content)) {
                EXPECT_EQ(settings->section().value_or(""), QString::fromLatin1(c.section)) << c.id;
            }
            if (auto* crm = qobject_cast<OwnerCrmScreen*>(content)) {
                EXPECT_TRUE(crm->startTour());
            }
            // Gives a reload fired too early the chance to arrive before the list is found empty.
            QApplication::processEvents();
            EXPECT_TRUE(rig.reloads.isEmpty()) << c.id; // waits for the page to close
            rig.overlay()->sheets().first()->close();
        }
        // Comparing the whole list demands exactly one reload, and a forced one; a second or an
        // unforced one fails.
        ASSERT_TRUE(waitUntil([&] { return rig.reloads == QList<bool>{true}; })) << c.id;
        ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() >= 1; }));
    }
}

TEST(OwnerOnboarding, CommunityBannerGoesToCommunityAndRaisesTheBannerTour)
{
    OnboardingRig rig(onboardingData({onboardingStep("community_banner", false)}, 0, 1));
    // The counter is compared with its own earlier value, so the test doesn't depend on where it
    // starts.
    const int before = rig.app.container().get(pendingBannerTourProvider);
    rig.checklist()->configureChip("community_banner")->click();
    EXPECT_EQ(rig.app.container().read(appNavigatorProvider)->lastLocation(), "/owner/community");
    ASSERT_TRUE(waitUntil([&] { return rig.app.container().get(pendingBannerTourProvider) == before + 1; }));
    ASSERT_TRUE(waitUntil([&] { return rig.reloads == QList<bool>{true}; }));
}

TEST(OwnerOnboarding, SkippingTheImportPostsThenReloadsEvenOnFailure)
{
    // The reload doesn't depend on the answer: with 500 as with 200 the checklist is read again.
    for (int status : {200, 500}) {
        OnboardingRig rig(onboardingData({onboardingStep("import_clients", false)}, 0, 1));
        rig.app.backend().on("POST", "/api/owner/onboarding/import-clients-skip", Reply::json(QJsonObject{}, status));
        rig.checklist()->skipChip("import_clients")->click();
        ASSERT_TRUE(waitUntil([&] { return rig.reloads == QList<bool>{true}; })) << status;
        const auto sent = rig.app.backend().requestsTo("POST", "/api/owner/onboarding/import-clients-skip");
        ASSERT_EQ(sent.size(), 1);
        // The POST carries no body at all, not even an empty JSON object.
        EXPECT_TRUE(sent.first().body.isEmpty());
    }
}

TEST(OwnerOnboarding, DefaultPlansAreCreatedOnceAtATime)
{
    struct Case {
        const char* name;
        Reply reply;
        QString snack;
        bool reloads;
    };
    // The minute-long delay holds the answer back until answerDelayedNow(), which keeps the first
    // request open while the second attempts are made. The snack text is matched as a prefix,
    // since an error adds its own details after "Errore: ".
    const QList<Case> cases = {
        {"with a message", Reply::json(QJsonObject{{"message", "3 piani creati"}}).withDelay(60000), "3 piani creati", true},
        {"without one", Reply::json(QJsonObject{}).withDelay(60000), "Piani creati!", true},
        {"refused", Reply::json(QJsonObject{}, 500).withDelay(60000), "Errore: ", false},
    };
    for (const Case& c : cases) {
        OnboardingRig rig(onboardingData({onboardingStep("plans", false)}, 0, 1));
        rig.app.backend().on("POST", "/api/owner/setup-plan-templates", c.reply);
        QPushButton* create = rig.checklist()->createPlansButton();
        ASSERT_TRUE(create->isVisible()) << c.name;
        create->click();
        EXPECT_FALSE(create->isEnabled()) << c.name;
        create->click(); // disabled: nothing
        // Goes round the disabled button and calls the method directly, so that it too has to
        // refuse a second run while the first is pending.
        QMetaObject::invokeMethod(rig.onboarding, [&] { fireAndForget(rig.onboarding->createPlanTemplates(), "t"); });
        // The answer is held: the queued second call runs while the first request is out.
        ASSERT_TRUE(waitUntil([&] {
            return rig.app.backend().requestsTo("POST", "/api/owner/setup-plan-templates").size() == 1;
        })) << c.name;
        // Lets a second request go out if there is one, so that the count of 1 below means
        // something.
        QCoreApplication::processEvents();
        EXPECT_FALSE(create->isEnabled()) << c.name;
        EXPECT_EQ(rig.app.backend().requestsTo("POST", "/api/owner/setup-plan-templates").size(), 1) << c.name;
        rig.app.backend().answerDelayedNow();
        ASSERT_TRUE(waitUntil([&] { return rig.overlay()->currentSnackText().startsWith(c.snack); })) << c.name;
        EXPECT_EQ(rig.app.backend().requestsTo("POST", "/api/owner/setup-plan-templates").size(), 1) << c.name;
        // The button comes back after a refusal as well, so the owner can try again.
        EXPECT_TRUE(create->isEnabled());
        EXPECT_EQ(rig.reloads, c.reloads ? QList<bool>{true} : QList<bool>{}) << c.name;
    }
    // With plans there is no button.
    OnboardingRig withPlans(onboardingData({onboardingStep("plans", false)}, 0, 1, true));
    EXPECT_FALSE(withPlans.checklist()->createPlansButton()->isVisible());
}

TEST(OwnerOnboarding, ProductsCoachLeadsFromTheHeaderToNewPlan)
{
    OnboardingRig rig;
    // A collapsed zone makes the coach begin at step 0, on the header; an open one would have
    // started it at the button.
    rig.products->setCollapsed(true);
    QApplication::processEvents();
    rig.checklist()->configureChip("plans")->click();
    ASSERT_TRUE(rig.coach(OwnerCoach::products));
    EXPECT_EQ(rig.onboarding->coachStep(OwnerCoach::products), 0);
    EXPECT_EQ(rig.coach(OwnerCoach::products)->pillText(), "1 di 2");
    EXPECT_EQ(rig.coach(OwnerCoach::products)->titleText(), "Apri la sezione Prodotti");
    ASSERT_TRUE(waitUntil([&] { return rig.coach(OwnerCoach::products)->measuredRect().has_value(); }));
    // The cut-out is measured in page coordinates, so the header's own rectangle is mapped there
    // before the two are compared.
    const QRectF header(rig.products->header()->mapTo(rig.page, QPoint(0, 0)), rig.products->header()->size());
    EXPECT_EQ(*rig.coach(OwnerCoach::products)->measuredRect(), header);
    ASSERT_TRUE(waitUntil([&] { return !rig.scrolls.isEmpty(); }));
    EXPECT_EQ(rig.scrolls.last().first, rig.products->header());
    EXPECT_DOUBLE_EQ(rig.scrolls.last().second, 0.15);
    EXPECT_TRUE(rig.reloads.isEmpty()); // a coach starts without a reload

    // The owner taps the real header through the dimming.
    rig.tapThrough(rig.products->header());
    EXPECT_FALSE(rig.products->isCollapsed());
    EXPECT_EQ(rig.onboarding->coachStep(OwnerCoach::products), 1);
    EXPECT_EQ(rig.coach(OwnerCoach::products)->pillText(), "2 di 2");
    EXPECT_EQ(rig.coach(OwnerCoach::products)->titleText(), "Crea il primo abbonamento");
    QPushButton* chip = rig.products->plansSection()->chip();
    ASSERT_TRUE(waitUntil([&] {
        const auto r = rig.coach(OwnerCoach::products)->measuredRect();
        return r && *r == QRectF(chip->mapTo(rig.page, QPoint(0, 0)), chip->size());
    }));
    // Each step asks for its own scroll: the header at a fraction of 0.15, then the chip at 0.20.
    ASSERT_TRUE(waitUntil([&] { return rig.scrolls.last().first == chip; }));
    EXPECT_DOUBLE_EQ(rig.scrolls.last().second, 0.20);
    // Collapsing does not take it back.
    rig.products->toggle();
    // The coach only moves forward here, so closing the zone again leaves it on step 1. The second
    // toggle reopens the zone, because the chip must be visible for the click that follows.
    EXPECT_EQ(rig.onboarding->coachStep(OwnerCoach::products), 1);
    rig.products->toggle();

    // "+ Nuovo": the coach ends, the new-plan form opens, a forced reload follows.
    ASSERT_TRUE(waitUntil([&] { return chip->isVisible(); }));
    chip->click();
    // The coach is gone as soon as click() returns, before the event loop runs, so its overlay
    // doesn't cover the form that opens.
    EXPECT_FALSE(rig.onboarding->coachStep(OwnerCoach::products).has_value());
    EXPECT_EQ(rig.coach(OwnerCoach::products), nullptr);
    ASSERT_TRUE(rig.plans->editor());
    EXPECT_EQ(rig.plans->editor()->titleText(), "Crea Piano");
    ASSERT_TRUE(waitUntil([&] { return rig.reloads == QList<bool>{true}; }));
    // Without a coach the chip opens the form with no reload.
    rig.plans->editor()->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.overlay()->sheets().isEmpty(); }));
    chip->click();
    QApplication::processEvents();
    // Still the single entry from the coached click; an extra reload would make the list longer.
    EXPECT_EQ(rig.reloads, QList<bool>{true});
}

TEST(OwnerOnboarding, CoachSkipEndsTheTourForGood)
{
    OnboardingRig rig;
    OnboardingTourController* tour = rig.onboarding->tour();
    // Starting the tour is what makes the spotlight show, so that there is something for the coach
    // to hide.
    testutil::run(tour->start());
    EXPECT_TRUE(rig.onboarding->spotlight()->isShowing());
    rig.checklist()->configureChip("plans")->click();
    ASSERT_TRUE(rig.coach(OwnerCoach::products));
    EXPECT_FALSE(rig.onboarding->spotlight()->isShowing()); // hidden while a coach is active
    rig.coach(OwnerCoach::products)->skipButton()->click();
    EXPECT_EQ(rig.coach(OwnerCoach::products), nullptr);
    // Skipping a coach dismisses the whole tour, not just that coach, and the state may change
    // only after the click has returned.
    ASSERT_TRUE(waitUntil([&] { return tour->state().dismissed(); }));
    EXPECT_FALSE(rig.onboarding->spotlight()->isShowing());
    // Later loads do not bring it back, nor does a new controller on the same settings.
    rig.onboarding->setData(onboardingData({onboardingStep("plans", false), onboardingStep("fiscal", false)}, 0, 2));
    EXPECT_FALSE(rig.onboarding->spotlight()->isShowing());
    OnboardingTourController again(rig.app.container().read(appSettingsProvider));
    // The stored state has to be loaded before it is read, or a new controller would show its
    // initial values.
    testutil::run(again.hydration());
    EXPECT_TRUE(again.state().dismissed());
    EXPECT_TRUE(again.state().welcomed());
}

TEST(OwnerOnboarding, TeamCoachFindsItsTargetsByName)
{
    OnboardingRig rig(onboardingData({onboardingStep("staff", false)}, 0, 1));
    rig.checklist()->configureChip("staff")->click();
    // The zone is open (its button shown): straight to "2 di 2" on "+ Nuovo".
    EXPECT_EQ(rig.onboarding->coachStep(OwnerCoach::team), 1);
    EXPECT_EQ(rig.coach(OwnerCoach::team)->titleText(), "Invita staff o trainer");
    ASSERT_TRUE(waitUntil([&] {
        const auto r = rig.coach(OwnerCoach::team)->measuredRect();
        // The cut-out matches the plain button made by the rig, so it was found through its object
        // name alone.
        return r && *r == QRectF(rig.teamButton->mapTo(rig.page, QPoint(0, 0)), rig.teamButton->size());
    }));
    rig.teamButton->click();
    EXPECT_FALSE(rig.onboarding->coachStep(OwnerCoach::team).has_value());
    ASSERT_TRUE(waitUntil([&] { return rig.reloads == QList<bool>{true}; }));

    rig.teamButton->hide(); // a collapsed team zone
    rig.checklist()->configureChip("staff")->click();
    // With the button hidden the coach treats the zone as closed and starts on the header instead.
    EXPECT_EQ(rig.onboarding->coachStep(OwnerCoach::team), 0);
}

TEST(OwnerOnboarding, AutomationCoachOpensTheBuilderWithItsTour)
{
    OnboardingRig rig(onboardingData({onboardingStep("automations", false)}, 0, 1));
    rig.automation->setCollapsed(true);
    rig.checklist()->configureChip("automations")->click();
    EXPECT_EQ(rig.onboarding->coachStep(OwnerCoach::automation), 0);
    rig.tapThrough(rig.automation->header());
    EXPECT_EQ(rig.onboarding->coachStep(OwnerCoach::automation), 1);
    EXPECT_EQ(rig.coach(OwnerCoach::automation)->titleText(), "Crea il primo modello");
    // The zone has just been opened by the tap, so the chip may need some turns of the event loop
    // before it is visible.
    ASSERT_TRUE(waitUntil([&] { return rig.automation->createChip()->isVisible(); }));
    rig.automation->createChip()->click();
    EXPECT_FALSE(rig.onboarding->coachStep(OwnerCoach::automation).has_value());
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay()->sheets().isEmpty(); }));
    // The builder is looked up below the sheet, so it needn't be the sheet's direct content.
    auto* builder = rig.overlay()->sheets().first()->findChild<OwnerAutomationBuilderScreen*>();
    ASSERT_TRUE(builder);
    // The builder's own tour starts after its first frame.
    EXPECT_TRUE(waitUntil([&] { return builder->isTourRunning(); }));
    QApplication::processEvents();
    EXPECT_TRUE(rig.reloads.isEmpty()); // waits for the builder
    rig.overlay()->sheets().first()->close();
    ASSERT_TRUE(waitUntil([&] { return rig.reloads == QList<bool>{true}; }));
}

TEST(OwnerOnboarding, SpotlightAndContinueTour)
{
    OnboardingRig rig(onboardingData({onboardingStep("fiscal", false), onboardingStep("import_clients", false)}, 0, 2));
    rig.app.backend().on("POST", "/api/owner/onboarding/import-clients-skip", Reply::json(QJsonObject{}));
    EXPECT_FALSE(rig.onboarding->spotlight()->isShowing()); // never welcomed
    QPushButton* chip = rig.checklist()->continueTourChip();
    ASSERT_TRUE(chip->isVisible());
    chip->click();
    ASSERT_TRUE(waitUntil([&] { return rig.onboarding->spotlight()->isShowing(); }));
    ASSERT_FALSE(rig.scrolls.isEmpty());
    EXPECT_EQ(rig.scrolls.last().first, rig.checklist());
    EXPECT_DOUBLE_EQ(rig.scrolls.last().second, 0.10);
    // The tour starts on the first step still open, which is also why the pill counts it as 1 of
    // 2.
    EXPECT_EQ(rig.onboarding->tour()->state().stepId().value_or(""), "fiscal");
    EXPECT_EQ(rig.onboarding->spotlight()->titleText(), "Anagrafica fiscale");
    EXPECT_EQ(rig.onboarding->spotlight()->pillText(), "Passo 1 di 2");
    EXPECT_FALSE(rig.onboarding->spotlight()->secondaryButton()->isVisible());
    // Its main button runs the step's action.
    rig.onboarding->spotlight()->mainButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay()->sheets().isEmpty(); }));
    EXPECT_EQ(qobject_cast<OwnerSettingsScreen*>(rig.overlay()->sheets().first()->content())->section().value_or(""),
              "fiscale");
    // Closing the page triggers the first reload; the one after the skip below makes the total 2.
    rig.overlay()->sheets().first()->close();
    ASSERT_TRUE(waitUntil([&] { return rig.reloads.size() == 1; }));
    // The fiscal step done: the tour moves on to the import, which offers "Salta".
    rig.onboarding->setData(onboardingData({onboardingStep("fiscal", true), onboardingStep("import_clients", false)}, 1, 2));
    // The change of data alone moves the tour on, with no button pressed and no wait. The step
    // just finished stays visible in the "Fatto" line.
    EXPECT_EQ(rig.onboarding->tour()->state().stepId().value_or(""), "import_clients");
    EXPECT_EQ(rig.onboarding->spotlight()->doneText(), "Fatto · Anagrafica fiscale");
    EXPECT_TRUE(rig.onboarding->spotlight()->secondaryButton()->isVisible());
    EXPECT_EQ(rig.onboarding->spotlight()->secondaryButton()->text(), "Salta");
    // In the spotlight "Salta" skips the import with the same POST as the checklist's chip, and
    // doesn't dismiss the tour as a coach's "Salta" does.
    rig.onboarding->spotlight()->secondaryButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        return rig.app.backend().requestsTo("POST", "/api/owner/onboarding/import-clients-skip").size() == 1;
    }));
    ASSERT_TRUE(waitUntil([&] { return rig.reloads.size() == 2; }));
    // Hidden while loading.
    rig.onboarding->setLoading(true);
    EXPECT_FALSE(rig.onboarding->spotlight()->isShowing());
}
