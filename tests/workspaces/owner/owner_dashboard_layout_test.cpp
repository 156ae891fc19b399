// The dashboard's page: wide and narrow arrangements, the gym's name, the pending banner and its
// call point, the zones' collapse, the checklist's slot, the welcome offered once, and the
// operations tile with the current month's sheet.
#include "core/platform/provider_container.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/draggable_sheet_frame.h"
#include "kit/glass_card.h"
#include "kit/pull_refresh_area.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/dashboard/owner_dashboard_tour.h"
#include "workspaces/owner/onboarding/onboarding_tour.h"
#include "workspaces/owner/dashboard/owner_operations_zone.h"
#include "workspaces/owner/dashboard/owner_revenue_chart.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// A zone's collapse and its arrow's turn, which a test steps instead of waiting for the clock.
QList<QVariantAnimation*> zoneAnimations(OwnerZoneSection* zone)
{
    // The collapse animation is a direct child of the zone and the arrow's is a direct child of
    // its header. Searching direct children only keeps out animations that belong to widgets
    // inside the zone's body.
    QList<QVariantAnimation*> out =
        zone->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    out += zone->header()->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    return out;
}

// Moves the running animations to a given time. Setting the time sends out the value for that
// moment, and reaching the full duration also stops the animation, so a step of 220 finishes a 220
// ms collapse at once.
void stepZoneAnimations(OwnerZoneSection* zone, int ms)
{
    for (QVariantAnimation* a : zoneAnimations(zone))
        if (a->state() == QAbstractAnimation::Running)
            a->setCurrentTime(std::min(ms, a->duration()));
}

// A signed-in owner's dashboard in a window of its own with an overlay for the sheets.
struct OwnerLayoutRig {
    // The order of the members matters: they are destroyed in reverse, so the window and the
    // screen it owns go while the app and its container still exist.
    TestApp app;
    QWidget window;
    OwnerDashboardScreen* screen = nullptr;

    // The steps depend on each other. The session and the bundle reply are in place before
    // anything reads them, the session restore ends before the screen is built, and the
    // constructor returns only once the content view shows. Failures are recorded with EXPECT
    // because gtest's ASSERT macros return from the function and cannot be used in a constructor.
    OwnerLayoutRig(const QJsonObject& bundle, QSize size, const QJsonArray& gyms = {},
                   std::optional<QString> storedGym = std::nullopt)
    {
        QJsonObject u = TestApp::storedUser("O1", "laura", "tok-o", "owner");
        u.insert("gyms", gyms);
        app.storeSession("tok-o", u);
        app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(bundle));
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        // Without a stored gym the provider is left untouched, which is how a test gets the case
        // of nothing selected.
        if (storedGym)
            app.container().set(activeGymIdProvider, storedGym);
        window.resize(size);
        // The window owns the overlay host, so no pointer is kept; sheets() finds it again through
        // the screen.
        new OverlayHost(&window);
        screen = new OwnerDashboardScreen(app.container(), &window);
        screen->setGeometry(QRect(QPoint(0, 0), size));
        window.show();
        EXPECT_TRUE(waitUntil([&] { return screen->shownView() == "content"; }));
    }
    // No layout ties the screen to the window, so both are resized by hand. Processing events then
    // lets pending layout work run before positions are read.
    void resize(int width)
    {
        window.resize(width, window.height());
        screen->resize(width, window.height());
        QCoreApplication::processEvents();
    }
    OwnerZoneSection* zone(OwnerDashboardZone z) const { return screen->zoneSection(z); }
    // Asks the host anew on each call, so a test that waits for a sheet sees the current list.
    QList<AppSheet*> sheets() const { return OverlayHost::of(screen)->sheets(); }
};

// Marks the first steps as done and leaves the rest open: (1, 3) gives s0 done, s1 and s2 open.
// The ids follow the index, and tests rely on those names.
QJsonObject ownerLayoutSteps(int completed, int total)
{
    QJsonArray steps;
    for (int i = 0; i < total; ++i)
        steps.append(QJsonObject{{"key", QStringLiteral("s%1").arg(i)}, {"label", "Passo"}, {"done", i < completed}});
    return QJsonObject{{"steps", steps}, {"completed", completed}, {"total", total}};
}

} // namespace

// Pins the breakpoint from both sides, one pixel apart. The same section pointers are used after
// the resize, so the page has to move its existing sections rather than build new ones.
TEST(OwnerDashboardLayout, At1025TeamSitsBesideOperationsAndAt1024BelowProductsCollapsible)
{
    OwnerLayoutRig rig(QJsonObject{}, QSize(1025, 900));
    OwnerZoneSection* ops = rig.zone(OwnerDashboardZone::operations);
    OwnerZoneSection* team = rig.zone(OwnerDashboardZone::team);
    OwnerZoneSection* products = rig.zone(OwnerDashboardZone::products);
    OwnerZoneSection* automation = rig.zone(OwnerDashboardZone::automation);
    EXPECT_TRUE(rig.screen->isWideLayout());
    EXPECT_EQ(team->y(), ops->y());
    EXPECT_GT(team->x(), ops->x() + ops->width());
    // Two thirds and one third, 24 apart.
    EXPECT_NEAR(double(ops->width()) / team->width(), 2.0, 0.1);
    EXPECT_EQ(team->x() - (ops->x() + ops->width()), 24);
    EXPECT_FALSE(team->isCollapsible());
    EXPECT_FALSE(ops->isCollapsible());
    EXPECT_TRUE(products->isCollapsible());
    // Products must clear the taller of the two zones above it, whichever that is.
    EXPECT_GT(products->y(), std::max(ops->y() + ops->height(), team->y() + team->height()));
    EXPECT_GT(automation->y(), products->y());
    EXPECT_TRUE(rig.screen->captionLabel()->isVisible());
    EXPECT_EQ(rig.screen->captionLabel()->text(), "Dashboard");
    QWidget* content = rig.screen->pullArea()->widget();
    // The position is mapped to the scrolled content because a zone's own x is relative to its
    // direct parent. The side margin is 32 when wide and 16 when narrow.
    EXPECT_EQ(ops->mapTo(content, QPoint()).x(), 32);

    rig.resize(1024);
    EXPECT_FALSE(rig.screen->isWideLayout());
    EXPECT_TRUE(team->isCollapsible());
    EXPECT_EQ(ops->mapTo(content, QPoint()).x(), 16);
    EXPECT_EQ(team->x(), ops->x());
    EXPECT_GT(products->y(), ops->y());
    EXPECT_GT(team->y(), products->y());
    EXPECT_GT(automation->y(), team->y());
    EXPECT_FALSE(rig.screen->captionLabel()->isVisible());
    // Alignment is a set of flags, so the horizontal part is masked out and any vertical flag is
    // ignored.
    EXPECT_EQ(rig.screen->titleLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

TEST(OwnerDashboardLayout, TheGymNameComesFromTheChosenGymElseTheFirstElseTheSettings)
{
    const QJsonArray two{QJsonObject{{"id", "gA"}, {"name", "Palestra Nord"}},
                         QJsonObject{{"id", "gB"}, {"name", "Palestra Sud"}}};
    // This gym is found and selected but has an empty name, which must fall through to the
    // settings instead of leaving the title blank.
    const QJsonArray unnamed{QJsonObject{{"id", "gA"}, {"name", ""}}};
    const QJsonObject bundle{{"settings", QJsonObject{{"gym_name", "Dalle impostazioni"}}}};
    struct Case {
        const char* name;
        QJsonArray gyms;
        std::optional<QString> stored;
        QString title;
    } cases[] = {
        {"the second of two selected", two, QStringLiteral("gB"), "Palestra Sud"},
        {"nothing selected: the first", two, std::nullopt, "Palestra Nord"},
        {"gyms without names: the settings'", unnamed, QStringLiteral("gA"), "Dalle impostazioni"},
        {"no gyms: the settings'", QJsonArray{}, std::nullopt, "Dalle impostazioni"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a rig of its own, since the stored session and the selected gym are set
        // up while the rig is built.
        OwnerLayoutRig rig(bundle, QSize(1280, 800), c.gyms, c.stored);
        EXPECT_EQ(rig.screen->titleLabel()->text(), c.title);
    }
    // A bundle without settings: the default name.
    OwnerLayoutRig bare(QJsonObject{}, QSize(1280, 800));
    EXPECT_EQ(bare.screen->titleLabel()->text(), "La Mia Palestra");
}

TEST(OwnerDashboardLayout, ThePendingBannerListsEachProfessionalAndItsButtonsReachTheCallPoint)
{
    // The three entries cover a complete professional, one with a role but no username, and one
    // whose username is present but empty. The last two must both show "?" as the initial.
    const QJsonObject bundle{
        {"pending_trainers",
         QJsonArray{QJsonObject{{"id", "t1"}, {"username", "marco"}, {"email", "m@x.it"}, {"sub_role", "nutritionist"}},
                    QJsonObject{{"id", "t2"}, {"role", "both"}},
                    QJsonObject{{"id", "t3"}, {"username", ""}}}}};
    OwnerLayoutRig rig(bundle, QSize(1280, 800));
    OwnerPendingBanner* banner = rig.screen->pendingBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    const QList<OwnerPendingBanner::Card> cards = banner->cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0].initial, "M");
    EXPECT_EQ(cards[0].email, "m@x.it");
    // The role text comes from sub_role for the first entry and from role for the second. The
    // third has neither and falls back to "Trainer".
    EXPECT_EQ(cards[0].role, "Nutrizionista");
    EXPECT_EQ(cards[1].initial, "?");
    EXPECT_EQ(cards[1].name, "");
    EXPECT_EQ(cards[1].role, "Trainer+Nutri"); // the team zone's badge
    EXPECT_EQ(cards[2].initial, "?");
    EXPECT_EQ(cards[2].role, "Trainer");
    // The banner sits above the zones.
    EXPECT_LT(banner->y(), rig.zone(OwnerDashboardZone::operations)->parentWidget()->y());

    // The spies are attached before the clicks, as a QSignalSpy records only what is emitted after
    // it is created.
    QSignalSpy approve(rig.screen, &OwnerDashboardScreen::approveTrainerRequested);
    QSignalSpy reject(rig.screen, &OwnerDashboardScreen::rejectTrainerRequested);
    // Approving the first card and rejecting the second shows that each button carries the id of
    // its own card, not that of the first or last in the list.
    QTest::mouseClick(cards[0].approve, Qt::LeftButton, {}, cards[0].approve->rect().center());
    QTest::mouseClick(cards[1].reject, Qt::LeftButton, {}, cards[1].reject->rect().center());
    ASSERT_EQ(approve.size(), 1);
    EXPECT_EQ(approve.first().at(0).toString(), "t1");
    ASSERT_EQ(reject.size(), 1);
    EXPECT_EQ(reject.first().at(0).toString(), "t2");
    // The second entry has no username, and the signal's second argument arrives empty.
    EXPECT_EQ(reject.first().at(1).toString(), "");

    // A reload without pending professionals takes the banner away.
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(QJsonObject{}));
    // The new reply is registered first, then the reload is asked for; the banner goes only when
    // the answer has been handled, hence the wait.
    rig.screen->loadAll(true);
    ASSERT_TRUE(waitUntil([&] { return rig.screen->pendingBanner() == nullptr; }));
}

TEST(OwnerDashboardLayout, AHeaderTapCollapsesItsZoneOver220msAndTheArrowTurnsRight)
{
    // At 800 wide the page is in its narrow form, with automation below products, so closing
    // products has to pull it up.
    OwnerLayoutRig rig(QJsonObject{}, QSize(800, 1000));
    OwnerZoneSection* products = rig.zone(OwnerDashboardZone::products);
    OwnerZoneSection* automation = rig.zone(OwnerDashboardZone::automation);
    ASSERT_TRUE(products->bodyShown());
    const int automationTop = automation->y();
    OwnerZoneHeader* header = products->header();
    // Both animations already exist before the first tap, and the same two objects are followed
    // through the collapse.
    const QList<QVariantAnimation*> anims = zoneAnimations(products);
    ASSERT_EQ(anims.size(), 2);
    for (QVariantAnimation* a : anims)
        EXPECT_EQ(a->duration(), 220);
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() / 3, header->height() / 2));
    // The collapsed flag changes at the tap, before the movement ends. Code that needs the final
    // picture has to look at isAnimating as well.
    EXPECT_TRUE(products->isCollapsed());
    EXPECT_TRUE(products->isAnimating());
    for (QVariantAnimation* a : anims)
        EXPECT_EQ(a->state(), QAbstractAnimation::Running);
    // Halfway, at 110 of 220 ms, the arrow is strictly between 0 and -90 degrees and the body is
    // still visible. Hiding the body at the start would leave nothing to see shrinking.
    stepZoneAnimations(products, 110);
    EXPECT_TRUE(products->isAnimating());
    EXPECT_LT(header->arrowAngle(), 0.0);
    EXPECT_GT(header->arrowAngle(), -90.0);
    EXPECT_TRUE(products->body()->isVisible());
    // The last step ends both animations, and only then is the body hidden.
    stepZoneAnimations(products, 220);
    EXPECT_FALSE(products->isAnimating());
    EXPECT_DOUBLE_EQ(header->arrowAngle(), -90.0);
    EXPECT_FALSE(products->body()->isVisible());
    // The zones below move up once the layout has run.
    EXPECT_TRUE(waitUntil([&] { return automation->y() < automationTop; }));
    // Back open.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(10, header->height() / 2));
    // Opening runs the same animations again, and the body has to be visible by the time they end.
    EXPECT_TRUE(products->isAnimating());
    stepZoneAnimations(products, 220);
    EXPECT_FALSE(products->isAnimating());
    EXPECT_FALSE(products->isCollapsed());
    EXPECT_DOUBLE_EQ(header->arrowAngle(), 0.0);
    EXPECT_TRUE(products->body()->isVisible());
    // Operazioni has no toggle: a tap changes nothing.
    OwnerZoneSection* ops = rig.zone(OwnerDashboardZone::operations);
    QTest::mouseClick(ops->header(), Qt::LeftButton, {}, ops->header()->rect().center());
    EXPECT_FALSE(ops->isCollapsed());
    EXPECT_FALSE(ops->header()->hasToggle());
}

TEST(OwnerDashboardLayout, TheChecklistSlotShowsWhileStepsRemain)
{
    // An unfinished list of 3 out of 10 shows the slot, a finished 4 out of 4 hides it, and so
    // does a bundle with no onboarding at all.
    struct Case {
        QJsonValue onboarding;
        bool shown;
    } cases[] = {{ownerLayoutSteps(3, 10), true}, {ownerLayoutSteps(4, 4), false}, {QJsonValue(), false}};
    for (const Case& c : cases) {
        QJsonObject bundle;
        // A null QJsonValue stands for a missing key here: the entry is left out of the bundle,
        // not sent as null.
        if (!c.onboarding.isNull())
            bundle.insert("onboarding", c.onboarding);
        OwnerLayoutRig rig(bundle, QSize(1280, 800));
        EXPECT_EQ(rig.screen->checklistSlot()->isVisible(), c.shown);
    }
}

namespace {

// The welcome sheets open over the dashboard.
int ownerLayoutWelcomeSheets(const QList<AppSheet*>& sheets)
{
    // Sheets are told apart by the object name of their content, and a sheet may have no content,
    // so that is checked first.
    int n = 0;
    for (AppSheet* s : sheets)
        if (s->content() && s->content()->objectName() == QLatin1String("onboardingWelcomeSheet"))
            ++n;
    return n;
}

} // namespace

TEST(OwnerDashboardLayout, TheWelcomeIsOfferedOnceAndItsStartMovesTheTourToTheFirstOpenStep)
{
    QJsonObject bundle{{"onboarding", ownerLayoutSteps(1, 3)}};
    OwnerLayoutRig rig(bundle, QSize(1280, 800));
    // The test reads the tour from the rig's own container, so it looks at the controller the
    // screen works with. The cast gives null if the provider holds another type, and the assertion
    // stops the test there.
    auto tour = std::dynamic_pointer_cast<OnboardingTourController>(rig.app.container().read(ownerDashboardTourProvider));
    ASSERT_TRUE(tour);
    // Waiting for exactly one sheet that is also the welcome rules out another sheet opened
    // alongside it.
    ASSERT_TRUE(waitUntil([&] { return ownerLayoutWelcomeSheets(rig.sheets()) == 1 && rig.sheets().size() == 1; }));
    EXPECT_EQ(tour->state().allIds(), (QStringList{"s0", "s1", "s2"}));
    EXPECT_EQ(tour->state().doneIds(), QStringList{"s0"});
    // A second load syncs the steps again but offers nothing more.
    bundle["onboarding"] = ownerLayoutSteps(2, 3);
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(bundle));
    rig.screen->loadAll(true);
    // Two done ids show that the second load has reached the tour; counting sheets earlier would
    // prove nothing.
    ASSERT_TRUE(waitUntil([&] { return tour->state().doneIds().size() == 2; }));
    // Gives a second welcome that was merely queued the chance to open before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(ownerLayoutWelcomeSheets(rig.sheets()), 1);
    auto* start = rig.sheets().first()->findChild<QPushButton*>("onboardingWelcomeStart");
    ASSERT_NE(start, nullptr);
    start->click();
    EXPECT_TRUE(tour->state().welcomed());
    // The first open step is taken from the latest sync. After the first load it would have been
    // s1, but the reload marked s0 and s1 done, so the tour starts at s2.
    EXPECT_EQ(tour->state().stepId(), QStringLiteral("s2"));
    // Once s2 is done under the running tour it is the just-completed one.
    tour->syncSteps({"s0", "s1", "s2"}, {"s0", "s1", "s2"});
    EXPECT_EQ(tour->state().justCompletedId(), QStringLiteral("s2"));
    // With all three steps done there is no open step left to move to, so the current step becomes
    // empty.
    EXPECT_EQ(tour->state().stepId(), std::nullopt);
}

TEST(OwnerDashboardLayout, NoWelcomeWhenEveryStepIsDone)
{
    OwnerLayoutRig rig(QJsonObject{{"onboarding", ownerLayoutSteps(2, 2)}}, QSize(1280, 800));
    auto tour = std::dynamic_pointer_cast<OnboardingTourController>(rig.app.container().read(ownerDashboardTourProvider));
    ASSERT_TRUE(tour);
    // An absent sheet means something only after the steps have been synced and the tour has
    // loaded its stored state. Both are awaited, so the check cannot pass just by being early.
    ASSERT_TRUE(waitUntil([&] { return tour->state().allIds().size() == 2 && tour->isHydrated(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ownerLayoutWelcomeSheets(rig.sheets()), 0);
    EXPECT_TRUE(rig.sheets().isEmpty());
}

TEST(OwnerDashboardLayout, TheTileShowsTheMonthAndOpensItsSheet)
{
    // The figures are chosen to follow one sum: 980.50 of revenue less 100 of commissions leaves
    // 880.50. The second commission has no amount and adds nothing, and the plans give 3 + 2 = 5
    // subscriptions.
    const QJsonObject bundle{
        {"owner_data", QJsonObject{{"monthly_revenue", 980.5}, {"active_members", 31}, {"staff_active", 2}}},
        {"plans", QJsonArray{QJsonObject{{"active_subscriptions", 3}}, QJsonObject{{"active_subscriptions", 2}}}},
        {"commissions", QJsonArray{QJsonObject{{"commission_due", 100}}, QJsonObject{}}}};
    OwnerLayoutRig rig(bundle, QSize(1280, 800));
    OwnerOperationsZone* ops = rig.screen->operationsZone();
    EXPECT_EQ(ops->revenueLabel()->text(), "€980.50");
    EXPECT_EQ(ops->subscriptionsLabel()->text(), "5");
    EXPECT_EQ(ops->membersLabel()->text(), "31");
    EXPECT_EQ(ops->staffLabel()->text(), "2");
    // The bundle has no revenue history, so there is no trend card at all rather than an empty
    // one.
    EXPECT_EQ(ops->trendCard(), nullptr);
    QTest::mouseClick(ops->tile(), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_TRUE(waitUntil([&] { return rig.window.findChild<OwnerCurrentMonthSheet*>() != nullptr; }));
    const QStringList texts = rig.window.findChild<OwnerCurrentMonthSheet*>()->texts();
    EXPECT_TRUE(texts.contains("€980.50"));
    EXPECT_TRUE(texts.contains("- €100.00"));
    EXPECT_TRUE(texts.contains("€880.50"));
    EXPECT_TRUE(texts.contains("5 attivi"));
    // A sheet at 70 % of the window that drags between 45 % and 95 %.
    auto* frame = rig.window.findChild<DraggableSheetFrame*>();
    ASSERT_NE(frame, nullptr);
    // Makes sure the frame measured below is the one around this sheet.
    EXPECT_TRUE(frame->isAncestorOf(rig.window.findChild<OwnerCurrentMonthSheet*>()));
    EXPECT_DOUBLE_EQ(frame->fraction(), 0.70);
    EXPECT_DOUBLE_EQ(frame->minFraction(), 0.45);
    EXPECT_DOUBLE_EQ(frame->maxFraction(), 0.95);
    // 70 % of the 800 high window is 560. The wait lets the sheet reach its height, and 2 pixels
    // are allowed for rounding.
    EXPECT_TRUE(waitUntil([&] { return std::abs(frame->height() - 560) <= 2; })) << frame->height();
    // A picture is saved only when the environment variable names a folder; a normal run writes
    // nothing.
    if (const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR"); !dir.isEmpty())
        rig.window.grab().save(dir + QStringLiteral("/owner_current_month_1280x800.png"));
}

TEST(OwnerDashboardLayout, TheMonthSheetsFiguresByCase)
{
    // The data is filled in directly, without bundle or screen, so unusual figures can be set that
    // the page tests do not reach.
    OwnerDashboardData d;
    d.monthlyRevenue = 980;
    d.subscriptionRevenue = 0;
    d.revenueSource = QStringLiteral("fallback");
    d.commissions = {QVariantMap{{"commission_due", 1015.0}}};
    d.revenueByPlan = {QVariantMap{{"name", "Mensile"}, {"revenue", 50.0}}, QVariantMap{{"revenue", 0.0}}};
    const OwnerMonthTotals totals = ownerMonthTotals(d);
    EXPECT_DOUBLE_EQ(totals.commissions, 1015.0);
    OwnerCurrentMonthSheet sheet(d, totals);
    const QStringList texts = sheet.texts();
    EXPECT_TRUE(texts.contains("€980.00"));
    // 980 less 1015 is -35: commissions above the revenue give a negative net, which is shown and
    // not cut to zero. The minus comes after the euro sign.
    EXPECT_TRUE(texts.contains("€-35.00")); // the net
    EXPECT_TRUE(texts.contains("Ricavi per Piano"));
    EXPECT_TRUE(texts.contains("0 abbonati"));
    // Subscription revenue is 0, so neither plan has a base for its share and both rows read "0%"
    // instead of dividing by zero.
    EXPECT_EQ(texts.count("0%"), 2);
    // The note only in the "Online" card.
    const QString note = QStringLiteral("Stripe non disponibile · solo dati locali");
    // Searches the labels of a single card, because texts() covers the sheet as a whole and could
    // not tell which card has the note.
    auto hasNote = [&note](QWidget* card) {
        for (QLabel* l : card->findChildren<QLabel*>())
            if (l->text() == note)
                return true;
        return false;
    };
    EXPECT_TRUE(hasNote(sheet.onlineCard()));
    EXPECT_FALSE(hasNote(sheet.cashCard()));
    // Content 600 wide stacks the cards, 601 puts them side by side (20 of margin each side).
    sheet.resize(641, 900);
    // The sheet has to be shown and events processed, since a hidden widget does not get its
    // resize and layout work done.
    sheet.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.cardsSideBySide());
    sheet.resize(640, 900);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet.cardsSideBySide());
    // Going back to 641 checks that the cards also return to one row, not only that they can be
    // stacked.
    sheet.resize(641, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.cardsSideBySide());

    // 50 of 200 is 25 %. A base of zero or below gives "0%", so a negative base never yields a
    // negative share.
    struct ShareCase {
        double revenue, base;
        const char* text;
    } shares[] = {{50, 0, "0%"}, {200, 200, "100%"}, {50, 200, "25%"}, {50, -5, "0%"}};
    for (const ShareCase& c : shares)
        EXPECT_EQ(ownerPlanShareText(c.revenue, c.base), c.text);

    // "local" (the default) and any value but "fallback": no note.
    d.revenueSource = QStringLiteral("local");
    // With no plans the whole section goes, its heading included.
    d.revenueByPlan.clear();
    OwnerCurrentMonthSheet plain(d, ownerMonthTotals(d));
    EXPECT_FALSE(hasNote(plain.onlineCard()));
    EXPECT_FALSE(plain.texts().contains("Ricavi per Piano"));
}

// The page keeps one card while there is history to draw and updates it in place, so pointers to
// the card and its chart stay valid across that reload.
TEST(OwnerDashboardLayout, ANewHistoryRedrawsTheSameTrendCardAndAnEmptyOneRemovesIt)
{
    auto month = [](const char* ym, double total) { return QJsonObject{{"month", ym}, {"total", total}}; };
    QJsonObject bundle{{"revenue_history", QJsonArray{month("2025-10", 100), month("2025-11", 200)}}};
    OwnerLayoutRig rig(bundle, QSize(1280, 800));
    QWidget* card = rig.screen->trendCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    auto* chart = card->findChild<OwnerRevenueTrendChart*>();
    ASSERT_NE(chart, nullptr);
    // The badge compares the last month with the one before: 100 to 200 is +100%.
    EXPECT_EQ(chart->badgeText(), QStringLiteral("+100%"));
    bundle["revenue_history"] = QJsonArray{month("2025-10", 100), month("2025-11", 200), month("2025-12", 150)};
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(bundle));
    rig.screen->loadAll(true);
    // The header text changes with the number of months, which makes it the sign that the new
    // history has been drawn.
    ASSERT_TRUE(waitUntil([&] { return chart->headerText() == QLatin1String("Ricavi ultimi 3 mesi"); }));
    EXPECT_EQ(rig.screen->trendCard(), card);
    // 200 to 150 is -25%. Measured against the first month, 100, it would have been +50%, so this
    // tells the two readings apart.
    EXPECT_EQ(chart->badgeText(), QStringLiteral("-25%"));
    bundle.remove("revenue_history");
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(bundle));
    rig.screen->loadAll(true);
    // Once the history is gone the screen gives up its card, so the card and chart pointers taken
    // above must not be used after this.
    ASSERT_TRUE(waitUntil([&] { return rig.screen->trendCard() == nullptr; }));
}
