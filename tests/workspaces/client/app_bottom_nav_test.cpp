/*
 * Tests the client's bottom bar and the quick-actions overlay that its button opens: taps, layout,
 * drawing, animation and lifetime, first in a bare window and then in the whole app. Taps go to
 * the rectangles the widgets report for themselves, and some are compared with the pixels drawn
 * there. The bar's clock is replaced by g_now, which has to be pushed forward between openings to
 * get past a half-second guard shared by all bars. Where a test steps an animation by hand, the
 * event loop must still run before a closed overlay is gone.
 */
#include "app/gym_app.h"
#include "features/community/community_provider.h"
#include "app/main_window.h"
#include "core/platform/app_navigator.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/glass_nav.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/app_bottom_nav.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/home_screen.h"
#include "workspaces/client/quick_actions_overlay.h"

#include <QDateTime>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using testutil::waitUntil;

namespace {

// The reopening guard's clock; it only moves forward, so no test sees another's opening.
qint64 g_now = 0;

// A window with an overlay host and a bar along its bottom, as the client home places it.
struct Window {
    // Declared first, so it exists before the host and the bar, which take it as their parent and
    // are deleted by it.
    QWidget window;
    OverlayHost* host;
    AppBottomNav* bar;
    QList<int> tabs;
    QStringList keys;

    explicit Window(int width = 400, int selected = 0, int height = 800)
        : host(new OverlayHost(&window))
        , bar(new AppBottomNav(
              selected, [this](int i) { tabs << i; }, [this](const QString& key) { keys << key; },
              false, &window))
    {
        // A plain white ground gives the pixel checks a known start: orange can come only from
        // what is drawn on it, and the overlay's dimming is measured against white.
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, Qt::white);
        window.setPalette(pal);
        window.resize(width, height);
        bar->setGeometry(0, height - AppBottomNav::heightOf(bar), width,
                         AppBottomNav::heightOf(bar));
        window.show();
    }
    // Only direct children count, so an overlay is found when it lies on the window itself and not
    // inside the bar or another widget.
    QList<QuickActionsOverlay*> overlays() const
    {
        return window.findChildren<QuickActionsOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    }
    QuickActionsOverlay* overlay() const
    {
        const auto all = overlays();
        return all.isEmpty() ? nullptr : all.last();
    }
};

void tap(QWidget* w, const QPointF& pos)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, pos.toPoint());
}

// The overlay's one animation, which a test steps instead of waiting for the clock (the
// staggering test lets it run by itself).
QVariantAnimation* overlayAnimation(QuickActionsOverlay* overlay)
{
    // The size check guards the stepping: with a second animation, moving one by hand would leave
    // the other to the clock. An empty list gives nullptr, so callers test the result.
    const auto all = overlay->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(all.size(), 1);
    return all.value(0);
}

// Taps the bar's button and steps the opening until a reaches upTo (1: fully open).
QuickActionsOverlay* openTo(Window& w, qreal upTo)
{
    tap(w.bar, w.bar->fabRect().center());
    QuickActionsOverlay* overlay = w.overlay();
    // With upTo at 0 the opening is left to run by the clock, for tests that need an overlay but
    // not a certain stage of it.
    if (overlay && upTo > 0) {
        QVariantAnimation* a = overlayAnimation(overlay);
        if (a) {
            EXPECT_EQ(a->duration(), QuickActionsOverlay::kDurationMs);
            // Rounded up, as a time cut to whole milliseconds could leave the progress just short
            // of upTo.
            a->setCurrentTime(int(std::ceil(upTo * a->duration())));
        }
        // A partial opening is judged by its progress; for upTo = 1 only the opened state will do.
        EXPECT_TRUE(overlay->isOpened() || (upTo < 1 && overlay->progress() >= upTo));
    }
    return overlay;
}

// Steps a closing overlay's animation back to its start, from the event loop as its own
// frames come; the overlay then goes.
void finishClosing(QuickActionsOverlay* overlay)
{
    QVariantAnimation* a = overlayAnimation(overlay);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->direction(), QAbstractAnimation::Backward);
    // The step runs only once the caller lets the event loop run, as waitUntil does. With the
    // animation as context object, the call is dropped if the animation has gone by then.
    QTimer::singleShot(0, a, [a] { a->setCurrentTime(0); });
}

bool isOrange(QRgb px)
{
    // White fails on green and blue, and the grey of about 128 that the overlay makes of it fails
    // on red, so neither is counted.
    return qRed(px) > 200 && qGreen(px) > 60 && qGreen(px) < 140 && qBlue(px) < 60;
}

int orangePixels(const QImage& image, const QRect& area)
{
    int count = 0;
    // Clipped so that pixel() is not asked for a point outside the image; an area wholly outside
    // it counts 0.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += isOrange(image.pixel(x, y)) ? 1 : 0;
    return count;
}

class AppBottomNavTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Goes on from the later of the last value and the real time, so the clock does not step
        // back between tests even if the machine's does.
        g_now = std::max(g_now, QDateTime::currentMSecsSinceEpoch()) + 100000;
        // The lambda reads the global at each call, so a test only has to change g_now and need
        // not set the clock again.
        AppBottomNav::setClock([] { return g_now; });
    }
    // The clock belongs to the class and not to one bar, so it would otherwise stay in place for
    // the tests that follow.
    void TearDown() override { AppBottomNav::setClock({}); }
};

} // namespace

TEST_F(AppBottomNavTest, TapsWithinHalfASecondOpenTheQuickActionsOnce)
{
    struct Case {
        qint64 gapMs;
        bool fromAnotherBar;
        int openings;
    };
    // 499 and 500 mark the edge: a tap exactly 500 ms after the opening opens again. The rows with
    // another bar show that the guard is shared, as a tap there 300 ms later opens nothing.
    for (const Case& tc : {Case{0, false, 1}, Case{499, false, 1}, Case{500, false, 2},
                           Case{300, true, 1}, Case{900, true, 2}}) {
        SCOPED_TRACE(QStringLiteral("gap %1, other bar %2")
                         .arg(tc.gapMs)
                         .arg(tc.fromAnotherBar)
                         .toStdString());
        // Ten seconds take the clock past the opening of the row before.
        g_now += 10000;
        Window w;
        Window other;
        tap(w.bar, w.bar->fabRect().center());
        g_now += tc.gapMs;
        AppBottomNav* second = tc.fromAnotherBar ? other.bar : w.bar;
        // The click is sent straight to the bar, so it arrives even if the first overlay lies
        // above it.
        tap(second, second->fabRect().center());
        const int opened = int(w.overlays().size() + other.overlays().size());
        EXPECT_EQ(opened, tc.openings);
        EXPECT_TRUE(w.keys.isEmpty());
    }
}

TEST_F(AppBottomNavTest, TapsOnTheOpenOverlay)
{
    enum class Target { copyTab, copyFab, backdrop, action };
    struct Case {
        const char* label;
        Target target;
        int index;
        std::optional<int> tab;
        QString key;
    };
    const QList<Case> cases = {
        {"Dieta of the copy", Target::copyTab, 1, 1, {}},
        {"Profilo of the copy", Target::copyTab, 3, 3, {}},
        {"button of the copy", Target::copyFab, 0, std::nullopt, {}},
        {"backdrop", Target::backdrop, 0, std::nullopt, {}},
        {"Pasto", Target::action, 0, std::nullopt, QStringLiteral("meal_scan")},
        {"Accesso", Target::action, 2, std::nullopt, QStringLiteral("qr")},
        {"Prenota", Target::action, 4, std::nullopt, QStringLiteral("book_appointment")},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        g_now += 10000;
        Window w(400, 1);
        // What the overlay was doing when each callback came.
        QPointer<QuickActionsOverlay> overlay;
        // Both stay empty until their callback runs, so the comparisons with true below also fail
        // when the callback never came.
        std::optional<bool> closingAtTab;
        std::optional<bool> goneAtKey;
        w.bar->setOnTab([&](int i) {
            w.tabs << i;
            closingAtTab = overlay && overlay->isClosing();
        });
        w.bar->setOnFabAction([&](const QString& key) {
            w.keys << key;
            goneAtKey = !overlay || !overlay->isVisible();
        });
        // Every action is drawn (and tappable) once a is past 0.24.
        overlay = openTo(w, tc.target == Target::action ? 0.3 : 0.0);
        ASSERT_TRUE(overlay);
        AppBottomNav* copy = overlay->bar();
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->isOverlay());
        EXPECT_EQ(copy->selectedIndex(), 1);
        EXPECT_EQ(copy->fabIcon(), AppBottomNav::FabIcon::close);
        // QRect::bottom() is the last row inside the rectangle, hence 799 in this window of height
        // 800.
        EXPECT_EQ(copy->geometry().bottom(), overlay->height() - 1);

        switch (tc.target) {
        case Target::copyTab:
            tap(copy, copy->tabRect(tc.index).center());
            break;
        case Target::copyFab:
            tap(copy, copy->fabRect().center());
            break;
        case Target::backdrop:
            // Near the top and halfway across, well away from the bar's copy at the bottom.
            tap(overlay, QPointF(overlay->width() / 2.0, 40));
            break;
        case Target::action:
            tap(overlay, overlay->actionHitRect(tc.index).center());
            break;
        }
        // A tap only starts the closing; the overlay lives on until its animation is back at the
        // start, which finishClosing brings about.
        ASSERT_TRUE(overlay);
        EXPECT_TRUE(overlay->isClosing());
        // A key waits for the overlay to have closed.
        EXPECT_TRUE(w.keys.isEmpty());
        finishClosing(overlay);
        ASSERT_TRUE(waitUntil([&] { return overlay.isNull(); }));
        if (tc.tab) {
            EXPECT_EQ(w.tabs, QList<int>{*tc.tab});
            // A tab is passed on while the overlay is still closing, unlike a key, and it comes
            // through the callback of the bar below, not of the copy.
            EXPECT_EQ(closingAtTab, std::optional<bool>(true));
        } else {
            EXPECT_TRUE(w.tabs.isEmpty());
        }
        if (!tc.key.isEmpty()) {
            EXPECT_EQ(w.keys, QStringList{tc.key});
            EXPECT_EQ(goneAtKey, std::optional<bool>(true));
        } else {
            EXPECT_TRUE(w.keys.isEmpty());
        }
    }
}

TEST_F(AppBottomNavTest, TheCommunityTabSendsCreatePostInsteadOfOpening)
{
    struct Case {
        int selected;
        AppBottomNav::FabIcon icon;
        bool opens;
    };
    // Only tab 2 shows the pencil, and there a tap sends its key at once, with no overlay to wait
    // for.
    for (const Case& tc :
         {Case{0, AppBottomNav::FabIcon::arrow, true}, Case{1, AppBottomNav::FabIcon::arrow, true},
          Case{2, AppBottomNav::FabIcon::pencil, false},
          Case{3, AppBottomNav::FabIcon::arrow, true}}) {
        SCOPED_TRACE(tc.selected);
        g_now += 10000;
        Window w(400, tc.selected);
        EXPECT_EQ(w.bar->fabIcon(), tc.icon);
        tap(w.bar, w.bar->fabRect().center());
        EXPECT_EQ(w.overlays().size(), tc.opens ? 1 : 0);
        EXPECT_EQ(w.keys, tc.opens ? QStringList{} : QStringList{QStringLiteral("create_post")});
    }
}

TEST_F(AppBottomNavTest, TabsAreLaidOutAndTappedWhereTheyAreDrawn)
{
    struct Case {
        int width;
        int item;
        int label;
    };
    // 379 and 380 lie on either side of the width at which the items grow from 56 to 64 px and
    // their labels from 9 to 11.
    for (const Case& tc :
         {Case{360, 56, 9}, Case{379, 56, 9}, Case{380, 64, 11}, Case{800, 64, 11}}) {
        SCOPED_TRACE(tc.width);
        Window w(tc.width, 1);
        AppBottomNav* bar = w.bar;
        EXPECT_EQ(bar->height(), 76);
        EXPECT_EQ(bar->itemWidth(), tc.item);
        EXPECT_EQ(bar->labelPixelSize(), tc.label);
        const QRect pill = bar->tabPillRect();
        const QRect fab = bar->fabRect();
        // The pill takes what is left beside two outer margins of 14, a gap of 10 and the button
        // of 72: at width 360 that is 250 px.
        EXPECT_EQ(pill, QRect(14, 0, tc.width - 14 - 10 - 72 - 14, 72));
        EXPECT_EQ(fab, QRect(tc.width - 14 - 72, 0, 72, 72));
        EXPECT_EQ(bar->height() - 1 - fab.bottom(), 4);
        // Four items, evenly spaced inside the pill.
        QList<int> gaps{bar->tabRect(0).left() - pill.left()};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(bar->tabRect(i).width(), tc.item);
            EXPECT_TRUE(pill.contains(bar->tabRect(i)));
            if (i > 0)
                gaps << bar->tabRect(i).left() - bar->tabRect(i - 1).right();
        }
        gaps << pill.right() - bar->tabRect(3).right();
        // right() is the last column inside a rectangle, so the gaps between items come out one
        // larger than those at the two ends. The tolerance of 1.5 covers this and the rounding to
        // whole pixels.
        for (int gap : gaps)
            EXPECT_NEAR(gap, gaps.first(), 1.5);
        for (int i = 0; i < 4; ++i)
            tap(bar, bar->tabRect(i).center());
        // The gap between the pill and the button belongs to neither.
        tap(bar, QPoint(pill.right() + 5, pill.center().y()));
        EXPECT_EQ(w.tabs, (QList<int>{0, 1, 2, 3}));
        EXPECT_TRUE(w.overlays().isEmpty());

        // The selected tab (Dieta) is drawn in the primary colour, the others are not.
        const QImage image = bar->grab().toImage();
        // Compares two booleans: tab 1 must have more than 10 orange pixels and each other tab
        // must not.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(orangePixels(image, bar->tabRect(i)) > 10, i == 1) << "tab " << i;
        // This point is about 28 px from the centre, so it would still lie inside a circle of
        // radius 36 in the 72 px square.
        EXPECT_TRUE(isOrange(image.pixel(fab.center().x() - 20, fab.center().y() - 20)));
    }
}

TEST_F(AppBottomNavTest, FullyOpenTheActionsLieOnTheArc)
{
    for (int width : {400, 720}) {
        SCOPED_TRACE(width);
        g_now += 10000;
        Window w(width, 0, 700);
        QuickActionsOverlay* overlay = openTo(w, 1.0);
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->geometry(), w.window.rect());
        EXPECT_DOUBLE_EQ(overlay->progress(), 1.0);
        EXPECT_DOUBLE_EQ(overlay->backdropProgress(), 1.0);
        // Five boxes of at least 56 px stand between margins of 20. At width 400 the step is (400
        // - 40 - 56) / 4 = 76, which puts their left edges at 20, 96, 172, 248 and 324.
        const qreal spacing = (width - 40 - 56) / 4.0;
        QList<qreal> bottoms;
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const qreal t = i / 4.0;
            const QRectF box = overlay->actionRect(i);
            EXPECT_NEAR(overlay->actionProgress(i), 1.0, 1e-9);
            EXPECT_NEAR(box.left(), 20 + i * spacing, 1e-9);
            // The height above the window's bottom is a parabola over t: 90 at both ends, 112.5 at
            // a quarter and 120 in the middle, which gives the difference of 30 checked below.
            EXPECT_NEAR(700 - box.bottom(), 120 * t * (1 - t) + 90, 1e-9);
            EXPECT_GE(box.width(), 56);
            EXPECT_EQ(overlay->actionHitRect(i), box);
            EXPECT_EQ(overlay->actionAt(box.center()), QuickActionsOverlay::actions().at(i).key);
            bottoms << 700 - box.bottom();
        }
        EXPECT_NEAR(bottoms[2] - bottoms[0], 30, 1e-9);
        EXPECT_NEAR(bottoms[4], bottoms[0], 1e-9);

        // The white window under half-opaque black; only "Accesso" has an orange icon.
        const QImage image = w.window.grab().toImage();
        // The arc ends far below this point, so only the backdrop covers the white here: half of
        // 255 is about 128.
        const QColor dimmed = image.pixelColor(width / 2, 40);
        EXPECT_NEAR(dimmed.red(), 128, 3);
        EXPECT_NEAR(dimmed.blue(), 128, 3);
        // toAlignedRect() rounds outwards to whole pixels, so no edge of an action is left out of
        // the count.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(orangePixels(image, overlay->actionRect(i).toAlignedRect()) > 10, i == 2)
                << "action " << i;
    }
}

TEST_F(AppBottomNavTest, TheOpeningAnimationStaggersTheActions)
{
    Window w;
    tap(w.bar, w.bar->fabRect().center());
    QuickActionsOverlay* overlay = w.overlay();
    ASSERT_TRUE(overlay);
    // In the first half each action lags the one before it; ease-out-back overshoots later.
    int earlySamples = 0;
    qreal peak = 0;
    ASSERT_TRUE(waitUntil([&] {
        const qreal a = overlay->progress();
        if (a > 0.0 && a < 0.5) {
            ++earlySamples;
            // At a = 0.1, for example, action 1 has started (0.06) and must trail action 0, while
            // actions 2 to 4 (0.12, 0.18 and 0.24) must still be at 0.
            for (int i = 1; i < 5; ++i) {
                SCOPED_TRACE(QStringLiteral("a %1, action %2").arg(a).arg(i).toStdString());
                // An action moves only once a has passed its start, 0.06 i.
                if (a > 0.06 * i)
                    EXPECT_LT(overlay->actionProgress(i), overlay->actionProgress(i - 1));
                else
                    EXPECT_EQ(overlay->actionProgress(i), 0.0);
            }
            EXPECT_LT(overlay->backdropProgress(), 1.0);
        }
        peak = std::max(peak, overlay->actionProgress(0));
        return overlay->isOpened();
    }));
    // The clock decides when samples are taken. Without one in the first half the order of the
    // actions would not have been checked at all, so that counts as a failure.
    EXPECT_GT(earlySamples, 0);
    // A peak above 1 shows the overshoot; the next check shows that the action settles at exactly
    // 1 afterwards.
    EXPECT_GT(peak, 1.0);
    EXPECT_DOUBLE_EQ(overlay->actionProgress(0), 1.0);
}

TEST_F(AppBottomNavTest, EveryBarHoldsTheNavTiltWhileItLives)
{
    // Later counts are compared with this one, so bars alive elsewhere in the process do not
    // matter.
    const int before = navTiltCount();
    {
        Window w;
        EXPECT_EQ(navTiltCount(), before + 1);
        auto* second = new AppBottomNav(0, {}, {}, false, &w.window);
        EXPECT_EQ(navTiltCount(), before + 2);
        delete second;
        EXPECT_EQ(navTiltCount(), before + 1);
        // The overlay's copy holds one too, until the overlay is gone.
        QPointer<QuickActionsOverlay> overlay = openTo(w, 0.0);
        ASSERT_TRUE(overlay);
        EXPECT_EQ(navTiltCount(), before + 2);
        overlay->close();
        // Nothing steps the animation here: the closing runs by the clock, and the copy gives up
        // its hold only when the overlay is deleted.
        ASSERT_TRUE(waitUntil([&] { return overlay.isNull(); }));
        EXPECT_EQ(navTiltCount(), before + 1);
    }
    EXPECT_EQ(navTiltCount(), before);
}

TEST_F(AppBottomNavTest, TheOverlayGoesWithTheBarThatOpenedIt)
{
    Window w;
    QPointer<QuickActionsOverlay> overlay = openTo(w, 0.0);
    ASSERT_TRUE(overlay);
    delete w.bar;
    // The overlay is hidden at once but deleted later: the pointer holds until the deferred
    // deletion is run below.
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(overlay.isNull());
}

TEST_F(AppBottomNavTest, TheClientHomeActsOnTheBarAndItsQuickActions)
{
    using standin::Reply;
    // The replies and the stored session are in place before GymApp is made, so that it starts
    // signed in and its first requests are answered.
    testutil::TestApp app;
    app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
    const QString token = QStringLiteral("tok-c");
    app.storeSession(token, testutil::TestApp::storedUser("C1", "giulia", token, "client"));
    app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"name", "Giulia"}}));
    MainWindow window;
    auto* gym = new GymApp(app.container());
    window.mount(gym);
    window.resize(800, 720);
    window.show();
    // There may be no router yet, in which case this gives a null string and the waits simply go
    // on.
    auto location = [&] { return gym->router() ? gym->router()->location() : QString(); };
    ASSERT_TRUE(waitUntil([&] { return location() == QLatin1String("/home"); }));
    auto* home = window.findChild<HomeScreen*>(QStringLiteral("HomeScreen"));
    ASSERT_TRUE(home);
    // This pointer is used on all the routes below, so the home screen and its bar must stay the
    // same while the location changes.
    AppBottomNav* bar = home->bottomNav();
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_EQ(bar->objectName(), QStringLiteral("AppBottomNav"));
    EXPECT_EQ(bar->geometry().bottom(), home->height() - 1);
    EXPECT_EQ(bar->width(), home->width());

    // Community: the button asks for a new post.
    tap(bar, bar->tabRect(2).center());
    ASSERT_TRUE(waitUntil([&] { return location() == QLatin1String("/community"); }));
    EXPECT_EQ(bar->selectedIndex(), 2);
    // The provider holds a count and not a flag, so the test looks for one more than before.
    const int posts = app.container().get(pendingCreatePostProvider);
    tap(bar, bar->fabRect().center());
    EXPECT_EQ(app.container().get(pendingCreatePostProvider), posts + 1);
    EXPECT_TRUE(gym->findChildren<QuickActionsOverlay*>().isEmpty());

    // Home, then "Pasto": the overlay closes, the meal scan is flagged and the diet shows.
    tap(bar, bar->tabRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return location() == QLatin1String("/home"); }));
    g_now += 10000;
    tap(bar, bar->fabRect().center());
    QPointer<QuickActionsOverlay> overlay = gym->findChild<QuickActionsOverlay*>();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->parentWidget(), gym->overlay()->parentWidget());
    EXPECT_EQ(overlay->geometry(), overlay->parentWidget()->rect());
    // Here the opening runs by the clock; the action has to be on its way before its rectangle can
    // be tapped.
    ASSERT_TRUE(waitUntil([&] { return overlay && overlay->actionProgress(0) > 0.5; }));
    EXPECT_FALSE(app.container().get(pendingMealScanProvider));
    // The capture starts before the tap, or the line could be logged before anything listens.
    testutil::LogCapture log;
    tap(overlay, overlay->actionHitRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return location() == QLatin1String("/diet"); }));
    EXPECT_TRUE(overlay.isNull() || !overlay->isVisible());
    // The diet page takes the flag once: the scan is asked for and the flag is down again.
    EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("[Diet] meal scan requested")); }));
    EXPECT_TRUE(waitUntil([&] { return !app.container().get(pendingMealScanProvider); }));
    // Counted after the flag is down, so a second request made on the way there would show.
    EXPECT_EQ(log.lines().filter(QStringLiteral("[Diet] meal scan requested")).size(), 1);
    EXPECT_EQ(bar->selectedIndex(), 1);
}

// A wide window has the sidebar and no bottom bar; the bar is made once the window narrows,
// on the tab that shows, and hides again when it widens.
TEST_F(AppBottomNavTest, TheWideClientHomeMakesItsBarOnlyOnceNarrow)
{
    using standin::Reply;
    testutil::TestApp app;
    app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
    const QString token = QStringLiteral("tok-c");
    app.storeSession(token, testutil::TestApp::storedUser("C1", "giulia", token, "client"));
    app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"name", "Giulia"}}));
    MainWindow window;
    // Made wide before the app is mounted and shown: a narrow start could already make the bar
    // that must not exist yet.
    window.resize(1280, 800);
    auto* gym = new GymApp(app.container(), &window);
    window.mount(gym);
    window.show();
    auto location = [&] { return gym->router() ? gym->router()->location() : QString(); };
    ASSERT_TRUE(waitUntil([&] { return location() == QLatin1String("/home"); }));
    auto* home = window.findChild<HomeScreen*>(QStringLiteral("HomeScreen"));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->bottomNav(), nullptr);
    EXPECT_TRUE(window.findChildren<AppBottomNav*>().isEmpty());
    auto* sidebar = window.findChild<QWidget*>(QStringLiteral("ClientDesktopSidebar"));
    ASSERT_TRUE(sidebar);
    EXPECT_TRUE(sidebar->isVisible());

    // There is no bar to tap, so the router changes the page. The bar made later has to pick up
    // this tab, number 2, instead of starting at 0.
    gym->router()->go(QStringLiteral("/community"));
    ASSERT_TRUE(waitUntil([&] { return location() == QLatin1String("/community"); }));
    window.resize(800, 720);
    ASSERT_TRUE(waitUntil([&] { return home->bottomNav() && home->bottomNav()->isVisible(); }));
    AppBottomNav* bar = home->bottomNav();
    EXPECT_EQ(bar->selectedIndex(), 2);
    EXPECT_EQ(bar->geometry().bottom(), home->height() - 1);
    EXPECT_FALSE(sidebar->isVisible());

    window.resize(1280, 800);
    ASSERT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
    // The bar is hidden and kept: the same pointer and a count of one show that widening neither
    // deletes it nor makes another.
    EXPECT_EQ(home->bottomNav(), bar);
    EXPECT_EQ(window.findChildren<AppBottomNav*>().size(), 1);
}
