/*
 * Exercises the diet screen inside a client window, with a fake backend answering its reads: which
 * view it picks, the figures it shows, retry, refresh, scan requests, reset and hand-typed
 * targets. DietWindow registers the replies, builds the screen and puts the overlay above it; a
 * test then waits for a view and works its widgets. Slow answers are held back and released on
 * demand, so states in the middle of a request can be checked without racing the clock. The last
 * test follows a meal slot through the search and the scan down to the posted entry.
 */
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "features/nutrition/batch_portion_sheet.h"
#include "features/nutrition/diet_screen.h"
#include "features/nutrition/diet_widgets.h"
#include "features/nutrition/food_search_sheet.h"
#include "features/nutrition/meal_plan_card.h"
#include "features/nutrition/scan/live_scanner_page.h"
#include "features/nutrition/scan/meal_scan.h"
#include "support/fake_camera_scanner.h"
#include "support/manual_timers.h"
#include "support/scoped_time_zone.h"
#include "kit/pull_refresh_area.h"
#include "features/nutrition/manual_targets_sheet.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_diet_host.h"
#include "workspaces/client/client_provider.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QVariantAnimation>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

QJsonObject dietScreenMacro(double current, double target)
{
    return QJsonObject{{"current", current}, {"target", target}};
}

// The default figures are edge cases on purpose: calories just under the target with a fraction,
// protein above its target and fat with no target. An absent nutritionist or onboarding leaves its
// key out of the answer.
QJsonObject dietScreenData(bool nutritionist, bool onboarded, double kcal = 1999.9)
{
    QJsonObject data{{"name", "Giulia"},
                     {"progress", QJsonObject{{"macros", QJsonObject{
                                                  {"calories", dietScreenMacro(kcal, 2000)},
                                                  {"protein", dietScreenMacro(150, 120)},
                                                  {"carbs", dietScreenMacro(85, 120)},
                                                  {"fat", dietScreenMacro(35, 0)}}}}}};
    if (nutritionist)
        data.insert("nutritionist", QJsonObject{{"id", 7}});
    if (onboarded)
        data.insert("onboarding_completed_at", "2026-03-01T10:00:00");
    return data;
}

// A signed-in client window showing the diet screen.
struct DietWindow {
    // Declared before the window so that it is destroyed after it, and the screen never outlives
    // the container it reads from.
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    DietScreen* screen = nullptr;

    // The replies are in place before the screen is built, so its first reads find them.
    // unreadDelayMs holds back the messages' count alone.
    explicit DietWindow(QJsonObject data, int unreadDelayMs = 0)
    {
        app.storeSession("tok-1", TestApp::storedUser("u1", "giulia", "tok-1"));
        app.backend().on("GET", "/api/client/data", Reply::json(data));
        app.backend().on("GET", "/api/client/diet-log/:day", Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/messages/unread-count",
                         Reply::json(QJsonObject{{"unread_count", 2}}).withDelay(unreadDelayMs));
        app.backend().on("GET", "/api/notifications/unread-count",
                         Reply::json(QJsonObject{{"count", 1}}));
        window.resize(1280, 720);
        screen = new DietScreen(app.container(), clientDietHost(), &window);
        screen->resize(window.size());
        // Created after the screen, so Qt stacks it above: among sibling widgets the later child
        // is on top.
        host = new OverlayHost(&window);
        window.show();
    }
    // Polls, because the view depends on an answer that comes through the event loop.
    bool shows(const QString& view) { return waitUntil([&] { return screen->shownView() == view; }); }
    template <typename T> T* find(const char* name) { return window.findChild<T*>(name); }
    QString snack() const { return host->currentSnackText(); }
};

} // namespace

TEST(DietScreen, ShowsTheSetUpOrTheHeroByNutritionistAndOnboarding)
{
    struct Case {
        bool nutritionist, onboarded;
        const char* view;
    };
    // Either a nutritionist or a finished onboarding is enough for the diet view; the set-up needs
    // both to be missing.
    const Case cases[] = {{false, false, "setup"}, {true, false, "diet"}, {false, true, "diet"}};
    for (const Case& c : cases) {
        DietWindow w(dietScreenData(c.nutritionist, c.onboarded));
        ASSERT_TRUE(w.shows(QString::fromLatin1(c.view))) << c.view;
        auto* reset = w.find<QAbstractButton>("dietResetButton");
        ASSERT_TRUE(reset);
        // The button exists in both views, so its visibility is compared, not its presence.
        EXPECT_EQ(reset->isVisibleTo(&w.window), QLatin1String(c.view) == QLatin1String("setup"));
    }
}

TEST(DietScreen, HeroTruncatesTheFiguresAndShowsMacrosAsTheyStand)
{
    DietWindow w(dietScreenData(true, false));
    ASSERT_TRUE(w.shows("diet"));
    DietHeroCard* hero = w.screen->heroCard();
    // 1999.9 is cut to 1999, and the percentage is cut as well: nearly 100 shows as 99%, so a
    // target is not announced before it is reached.
    EXPECT_EQ(hero->consumedText(), QStringLiteral("1999"));
    EXPECT_EQ(hero->targetText(), QStringLiteral("/ 2000 kcal"));
    EXPECT_EQ(hero->percentText(), QStringLiteral("99%"));
    EXPECT_EQ(hero->protein()->figuresText(), QStringLiteral("150/120"));
    // Protein past its target fills the bar and keeps its figures, while fat without a target
    // stays empty.
    EXPECT_DOUBLE_EQ(hero->protein()->fill(), 1.0);
    EXPECT_EQ(hero->fat()->figuresText(), QStringLiteral("35/0"));
    EXPECT_DOUBLE_EQ(hero->fat()->fill(), 0.0);
    // Weekdays count from 0 on Monday here, whereas QDate counts from 1.
    EXPECT_EQ(w.screen->selectedWeekday(), QDate::currentDate().dayOfWeek() - 1);
}

TEST(DietScreen, AFailedLoadOffersARetryThatReadsAgain)
{
    DietWindow w(dietScreenData(true, true));
    // Registering the route again replaces its answer, and invalidating the provider makes the
    // next use read it.
    w.app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    w.app.container().invalidate(clientDataProvider);
    // The first answer may have been the good one; a fresh screen over the failing read.
    auto* fresh = new DietScreen(w.app.container(), clientDietHost(), &w.window);
    ASSERT_TRUE(waitUntil([&] { return fresh->shownView() == "error"; }, 8000));
    // The good answer is put back before the tap, so the diet view can come only from a new read.
    w.app.backend().on("GET", "/api/client/data", Reply::json(dietScreenData(true, true)));
    auto* retry = fresh->findChild<QAbstractButton*>("dietRetryButton");
    ASSERT_TRUE(retry);
    retry->click();
    EXPECT_TRUE(waitUntil([&] { return fresh->shownView() == "diet"; }));
}

TEST(DietScreen, AScanRequestWhileShownStartsOneScanAndClearsTheFlag)
{
    DietWindow w(dietScreenData(true, true));
    ASSERT_TRUE(w.shows("diet"));
    int signalled = 0;
    QObject::connect(w.screen, &DietScreen::scanRequested, [&] { ++signalled; });
    // The flag is shared state in the container: setting it asks for a scan, and the screen has to
    // take it back.
    w.app.container().set(pendingMealScanProvider, true);
    EXPECT_TRUE(waitUntil([&] { return w.screen->scansStarted() == 1; }));
    // Gives a second, unwanted scan the chance to start before the counts are checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.screen->scansStarted(), 1);
    EXPECT_EQ(signalled, 1);
    EXPECT_FALSE(w.app.container().get(pendingMealScanProvider));
}

TEST(DietScreen, ANewScreenServesAPendingScanAfterItsFirstFrame)
{
    TestApp app;
    app.backend().on("GET", "/api/client/data", Reply::json(dietScreenData(true, true)));
    // Set before the screen exists, so there is no change for it to notice later; it has to look
    // at the flag itself.
    app.container().set(pendingMealScanProvider, true);
    QWidget window;
    auto* screen = new DietScreen(app.container(), clientDietHost(), &window);
    // The constructor must not start the scan. It begins once the event loop runs.
    EXPECT_EQ(screen->scansStarted(), 0);
    EXPECT_TRUE(waitUntil([&] { return screen->scansStarted() == 1; }));
    EXPECT_FALSE(app.container().get(pendingMealScanProvider));
}

TEST(DietScreen, PullToRefreshEndsOnlyAfterTheSlowestRead)
{
    DietWindow w(dietScreenData(true, true));
    ASSERT_TRUE(w.shows("diet"));
    // The messages' count is held until the other two reads of the refresh have been handled.
    w.app.backend().on("GET", "/api/messages/unread-count",
                       Reply::json(QJsonObject{{"unread_count", 3}}).withDelay(60000));
    // Drops the reads made while the screen loaded, so the counts at the end are those of the
    // refresh alone.
    w.app.backend().clearRequests();
    bool finished = false;
    bool allSettledAtFinish = false;
    ProviderContainer& c = w.app.container();
    // A provider that refreshes keeps its old value, so having a value proves nothing; both the
    // first load and a refresh in progress must be over.
    auto settled = [&c](const auto& provider) {
        const auto& v = c.state(provider)->value();
        return !v.isLoading() && !v.isRefreshing;
    };
    // The state is captured inside the signal's handler. Looking after the wait would miss a
    // refresh that ended too early and settled a moment later.
    QObject::connect(w.screen, &DietScreen::refreshFinished, [&] {
        finished = true;
        allSettledAtFinish = settled(clientDataProvider) && settled(unreadMessagesProvider) &&
                             settled(unreadNotificationsProvider);
    });
    // Pulled down past the threshold with the mouse.
    QWidget* viewport = w.screen->refreshArea()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(200, 40));
    // Ten past the threshold, so the release counts as a pull and not as a short drag.
    const QPointF to(200, 40 + PullRefreshArea::kPullThreshold + 10);
    // Built by hand so that the move carries the held left button, as a real drag does.
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to.toPoint());
    // The refresh starts on the release itself, before any answer can come in.
    EXPECT_TRUE(w.screen->refreshArea()->isRefreshing());
    EXPECT_TRUE(w.screen->refreshArea()->indicator()->isVisible());
    // The other two reads answered and were handled while the slowest is still out.
    ASSERT_TRUE(waitUntil([&] {
        return w.app.backend().requestsTo("GET", "/api/messages/unread-count").size() == 1 &&
               settled(clientDataProvider) && settled(unreadNotificationsProvider);
    }, 20000));
    QCoreApplication::processEvents();
    // The heart of the test: two of three reads are done and the refresh must still be running.
    EXPECT_FALSE(finished);
    EXPECT_TRUE(w.screen->refreshArea()->isRefreshing());
    EXPECT_FALSE(settled(unreadMessagesProvider));
    w.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return finished; }, 20000));
    // Not before the slowest read answered.
    EXPECT_TRUE(allSettledAtFinish);
    // The 3 comes from the held answer, as the first load had returned 2.
    EXPECT_EQ(c.state(unreadMessagesProvider)->value().value, std::optional<qint64>(3));
    EXPECT_FALSE(w.screen->refreshArea()->isRefreshing());
    // One read per source: the pull must not ask for the same thing twice.
    EXPECT_EQ(w.app.backend().requestsTo("GET", "/api/client/data").size(), 1);
    EXPECT_EQ(w.app.backend().requestsTo("GET", "/api/messages/unread-count").size(), 1);
    EXPECT_EQ(w.app.backend().requestsTo("GET", "/api/notifications/unread-count").size(), 1);
}

TEST(DietScreen, ResetAsksFirstAndSendsOnlyOnConfirm)
{
    DietWindow w(dietScreenData(false, false));
    w.app.backend().on("POST", "/api/client/debug/reset-diet-onboarding", Reply::json(QJsonObject{}));
    ASSERT_TRUE(w.shows("setup"));
    w.find<QAbstractButton>("dietResetButton")->click();
    ASSERT_TRUE(waitUntil([&] { return w.find<QAbstractButton>("cancelButton") != nullptr; }));
    w.find<QAbstractButton>("cancelButton")->click();
    // Lets a request sent by mistake go out before the list is checked to be empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.app.backend().requestsTo("POST", "/api/client/debug/reset-diet-onboarding").isEmpty());

    // The count before the second attempt is the baseline for showing that the client's data is
    // read again after the reset.
    const int reads = int(w.app.backend().requestsTo("GET", "/api/client/data").size());
    // The cancelled sheet may still be listed, so the new one is found as the sheet that was not
    // there before.
    const QList<AppSheet*> before = w.host->sheets();
    w.find<QAbstractButton>("dietResetButton")->click();
    AppSheet* second = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (AppSheet* s : w.host->sheets())
            if (!before.contains(s))
                second = s;
        return second != nullptr;
    }));
    // Searched for inside the new sheet, because a lookup over the whole window could return the
    // button of the cancelled one.
    second->findChild<QAbstractButton*>("confirmButton")->click();
    ASSERT_TRUE(waitUntil([&] { return w.snack() == QStringLiteral("Reset completato"); }));
    EXPECT_EQ(w.app.backend().requestsTo("POST", "/api/client/debug/reset-diet-onboarding").size(), 1);
    // The message alone is not enough: the screen must also fetch the client's data afresh.
    EXPECT_TRUE(waitUntil([&] {
        return int(w.app.backend().requestsTo("GET", "/api/client/data").size()) > reads;
    }));
}

TEST(DietScreen, AFailedResetSaysWhy)
{
    DietWindow w(dietScreenData(false, false));
    w.app.backend().on("POST", "/api/client/debug/reset-diet-onboarding",
                       Reply::json(QJsonObject{{"detail", "no"}}, 500));
    ASSERT_TRUE(w.shows("setup"));
    w.find<QAbstractButton>("dietResetButton")->click();
    ASSERT_TRUE(waitUntil([&] { return w.find<QAbstractButton>("confirmButton") != nullptr; }));
    w.find<QAbstractButton>("confirmButton")->click();
    // Just the prefix is compared, since the rest of the text is the reason for the failure.
    EXPECT_TRUE(waitUntil([&] { return w.snack().startsWith(QStringLiteral("Errore reset: ")); }));
}

// ---- manual targets

namespace {

struct ManualTargetsCase {
    const char* calories;
    const char* protein;
    const char* message; // nullptr: sent
};

// The text goes in as key presses after clearing, so the fields see it as typed input.
// Carbohydrates and fat are fixed at valid values, the fat at 0, so that calories and protein
// alone decide the outcome.
void typeTargets(DietWindow& w, const ManualTargetsCase& c)
{
    auto put = [&](const char* name, const char* text) {
        auto* e = w.find<QLineEdit>(name);
        e->clear();
        QTest::keyClicks(e, QString::fromUtf8(text));
    };
    put("caloriesField", c.calories);
    put("proteinField", c.protein);
    put("carbsField", "200");
    put("fatField", "0");
}

} // namespace

TEST(DietScreen, ManualTargetsCheckTheNumbersBeforeSending)
{
    // The calorie limits are inclusive at the top: 10000 passes, 10001 and 499 do not. Fractions,
    // blanks, signs and letters get the message about invalid numbers, spaces around a number are
    // ignored, and 0 is a valid amount of protein.
    const ManualTargetsCase cases[] = {
        {"10001", "120", "Le calorie devono essere tra 500 e 10000."},
        {"499", "120", "Le calorie devono essere tra 500 e 10000."},
        {"2000.5", "120", "Compila tutti i campi con un numero valido."},
        {"2000", "", "Compila tutti i campi con un numero valido."},
        {"2000", "-5", "Compila tutti i campi con un numero valido."},
        {"2000", "abc", "Compila tutti i campi con un numero valido."},
        {"10000", "120", nullptr},
        {" 2000 ", "0", nullptr},
    };
    for (const ManualTargetsCase& c : cases) {
        DietWindow w(dietScreenData(false, false));
        w.app.backend().on("POST", "/api/client/diet/self-assign", Reply::json(QJsonObject{{"ok", true}}));
        ASSERT_TRUE(w.shows("setup"));
        w.find<QAbstractButton>("manualTargetsButton")->click();
        ASSERT_TRUE(waitUntil([&] { return w.find<ManualTargetsSheet>("manualTargetsSheet"); }));
        typeTargets(w, c);
        w.find<QAbstractButton>("saveTargetsButton")->click();
        if (c.message) {
            // Checked without waiting, because the numbers are tested within the tap itself.
            EXPECT_EQ(w.snack(), QString::fromUtf8(c.message)) << c.calories << " " << c.protein;
            QCoreApplication::processEvents();
            EXPECT_TRUE(w.app.backend().requestsTo("POST", "/api/client/diet/self-assign").isEmpty());
            // A refused entry leaves the sheet open so that the user can correct it.
            EXPECT_TRUE(w.find<ManualTargetsSheet>("manualTargetsSheet"));
            continue;
        }
        const int reads = int(w.app.backend().requestsTo("GET", "/api/client/data").size());
        // The sheet closing is the sign that the save went through; the request is examined after
        // that.
        ASSERT_TRUE(waitUntil([&] { return !w.find<ManualTargetsSheet>("manualTargetsSheet"); }))
            << c.calories;
        const auto sent = w.app.backend().requestsTo("POST", "/api/client/diet/self-assign");
        ASSERT_EQ(sent.size(), 1);
        const QJsonObject body = sent.first().json().toObject();
        EXPECT_EQ(body.value("calories").toInt(), QString::fromUtf8(c.calories).trimmed().toInt());
        EXPECT_EQ(body.value("protein").toInt(), QString::fromUtf8(c.protein).toInt());
        EXPECT_EQ(body.value("carbs").toInt(), 200);
        EXPECT_EQ(body.value("fat").toInt(), 0);
        // Nobody typed this value: the sheet adds it to the four targets.
        EXPECT_EQ(body.value("hydration_target").toInt(), 2500);
        // The new targets are read back.
        EXPECT_TRUE(waitUntil([&] {
            return int(w.app.backend().requestsTo("GET", "/api/client/data").size()) > reads;
        }));
    }
}

TEST(DietScreen, ManualTargetsReportFailuresAndSendOncePerTap)
{
    struct Case {
        Reply reply;
        const char* message;
    };
    // An answer with a detail text shows that text as it is, and one without it gets the general
    // message.
    const Case cases[] = {
        {Reply::json(QJsonObject{{"error", "x"}}, 500), "Errore nel salvataggio"},
        {Reply::json(QJsonObject{{"detail", "Hai già una dieta"}}, 409), "Hai già una dieta"},
    };
    for (const Case& c : cases) {
        DietWindow w(dietScreenData(false, false));
        // Copied because the cases are const and the delay changes the reply.
        Reply slow = c.reply;
        slow.withDelay(60000);
        w.app.backend().on("POST", "/api/client/diet/self-assign", slow);
        ASSERT_TRUE(w.shows("setup"));
        w.find<QAbstractButton>("manualTargetsButton")->click();
        ASSERT_TRUE(waitUntil([&] { return w.find<ManualTargetsSheet>("manualTargetsSheet"); }));
        typeTargets(w, {"2000", "120", nullptr});
        auto* save = w.find<QAbstractButton>("saveTargetsButton");
        save->click();
        // The second tap comes before the first save has ended, and the count below must still be
        // one.
        save->click();
        auto* sheet = w.find<ManualTargetsSheet>("manualTargetsSheet");
        EXPECT_TRUE(sheet->isSaving());
        // Held until both taps are in and the save is still under way.
        ASSERT_TRUE(waitUntil([&] {
            return !w.app.backend().requestsTo("POST", "/api/client/diet/self-assign").isEmpty();
        }));
        QCoreApplication::processEvents();
        // The request has reached the backend and its answer is held, so the sheet must still
        // report that it is saving.
        EXPECT_TRUE(sheet->isSaving());
        w.app.backend().answerDelayedNow();
        ASSERT_TRUE(waitUntil([&] { return w.snack() == QString::fromUtf8(c.message); }, 8000)) << c.message;
        // The flag has to drop after a failure too, or the user could not try again.
        EXPECT_FALSE(sheet->isSaving());
        EXPECT_EQ(w.app.backend().requestsTo("POST", "/api/client/diet/self-assign").size(), 1);
        // The sheet stays open with the values as typed.
        EXPECT_EQ(w.find<QLineEdit>("caloriesField")->text(), QStringLiteral("2000"));
    }
}

TEST(DietScreen, BothContentsFitTheWindowAt1280By720)
{
    struct Case {
        bool onboarded;
        const char* view;
        const char* widget;
    };
    const Case cases[] = {{false, "setup", "createDietCta"}, {true, "diet", "dietHeroCard"}};
    for (const Case& c : cases) {
        DietWindow w(dietScreenData(false, c.onboarded, 1340));
        ASSERT_TRUE(w.shows(QString::fromLatin1(c.view)));
        // Jumps to the end of the ring's animation so that the picture shows the final value and
        // not a moment on the way.
        w.screen->heroCard()->ring()->animation()->setCurrentTime(AnimatedRing::kDurationMs);
        QWidget* part = w.find<QWidget>(c.widget);
        ASSERT_TRUE(part);
        QCoreApplication::processEvents();
        // The part's position is turned into window coordinates, since its own geometry is
        // relative to its parent.
        const QRect inWindow(part->mapTo(&w.window, QPoint(0, 0)), part->size());
        EXPECT_TRUE(QRect(0, 0, 1280, 720).contains(inWindow)) << c.view;
        // A collapsed widget would fit in any window, so a minimum height is asked for as well.
        EXPECT_GT(part->height(), 100) << c.view;
        const QImage shot = w.window.grab().toImage();
        EXPECT_EQ(shot.size(), QSize(1280, 720));
        shot.save(QDir::temp().filePath(QStringLiteral("diet_%1.png").arg(QLatin1String(c.view))));
    }
}

TEST(DietScreen, AMealAddedFromASlotStartsOnThatSlotInTheSearchAndTheScan)
{
    // Evening in Rome: by the hour the scan would start on "Cena", the search on "Pranzo".
    testutil::ScopedTimeZone zone("Europe/Rome");
    TestApp app;
    // 19:00 UTC on 4 March is 20:00 in Rome, where winter time is one hour ahead. Clock and timers
    // are replaced before the screen is built, so that it picks up these ones.
    app.container().overrideWith<Clock>(
        clockProvider, std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 4), QTime(19, 0), Qt::UTC)));
    // The test never advances these timers, so the search does not depend on a pause in typing.
    auto timers = std::make_shared<testutil::ManualTimerSource>();
    app.container().overrideWith(foodSearchTimersProvider, std::shared_ptr<TimerSource>(timers));
    app.storeSession("tok-1", TestApp::storedUser("u1", "giulia", "tok-1"));
    app.backend().on("GET", "/api/client/data", Reply::json(dietScreenData(false, true)));
    app.backend().on("GET", "/api/client/weekly-meal-plan", Reply::json(QJsonObject{{"plan", QJsonObject{}}}));
    app.backend().on("GET", "/api/client/diet-log/:day", Reply::json(QJsonObject{{"meals", QJsonArray{}}}));
    app.backend().on("GET", "/api/client/diet/food-search",
                     Reply::json(QJsonObject{{"results", QJsonArray{QJsonObject{
                                                 {"name", "Mela zz"}, {"kcal100", 52}, {"protein100", 0},
                                                 {"carbs100", 14}, {"fat100", 0}}}}}));
    app.backend().on("GET", "/api/client/diet/barcode/8001234567890",
                     Reply::json(QJsonObject{{"found", true}, {"product", QJsonObject{{"name", "Biscotti"}, {"kcal", 450}}}}));
    app.backend().on("POST", "/api/client/diet/log", Reply::json(QJsonObject{{"log_id", 9}}));
    QWidget window;
    window.resize(1280, 720);
    auto* screen = new DietScreen(app.container(), clientDietHost(), &window);
    screen->resize(window.size());
    auto* host = new OverlayHost(&window);
    window.show();
    CalendarMealPlanCard* card = nullptr;
    // The card must have finished loading and show the self-managed view, since the breakfast slot
    // is taken from that view's cards.
    ASSERT_TRUE(waitUntil([&] {
        card = window.findChild<CalendarMealPlanCard*>();
        return card && !card->isLoading() && card->shownView() == "self";
    }, 8000));
    // Opens the menu from the breakfast slot and picks a tile by position. A failed ASSERT in here
    // leaves the lambda and not the test.
    const auto openFromBreakfast = [&](int tile) {
        SelfSlotCard* breakfast = card->selfCards().value(0);
        ASSERT_TRUE(breakfast);
        ASSERT_EQ(breakfast->key(), QStringLiteral("colazione"));
        breakfast->click();
        // The menu of this tap (an earlier one may not be deleted yet).
        AppSheet* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // value(0) gives null on an empty list, so the wait goes on until a sheet is there and
            // its content is the menu.
            menu = host->sheets().value(0);
            return menu && menu->content()->objectName() == QLatin1String("addMealsMenu");
        }));
        menu->findChildren<QAbstractButton*>("addMealsMenuTile").at(tile)->click();
    };

    // "Cerca alimento": the picked food's meal is the slot's.
    openFromBreakfast(2);
    FoodSearchSheet* search = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (search = window.findChild<FoodSearchSheet*>()) != nullptr; }));
    QTest::keyClicks(search->searchField(), "zzmela");
    // Return starts the search at once, without the timers.
    QTest::keyClick(search->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return search->results()->rowCount() == 1; }, 8000));
    // The rows are drawn by a delegate and have no button widget, so the click goes to the place
    // where the toggle is painted.
    const QRect row = search->resultList()->visualRect(search->results()->index(0));
    QTest::mouseClick(search->resultList()->viewport(), Qt::LeftButton, {},
                      FoodResultDelegate::toggleRect(row).center());
    ASSERT_EQ(search->selection()->entries.size(), 1);
    search->continueButton()->click();
    BatchPortionSheet* recap = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (recap = window.findChild<BatchPortionSheet*>()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return recap->mealBoxes().size() == 1; }));
    // Neither the clock nor a default may win here: the slot that was tapped decides.
    EXPECT_EQ(recap->mealBoxes().at(0)->currentText(), QStringLiteral("Colazione"));
    recap->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return app.backend().requestsTo("POST", "/api/client/diet/log").size() == 1; }));
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/client/diet/log").at(0).json().toObject().value("meal_type"),
              QJsonValue("colazione"));
    // The search's sheets must all be gone before the next tap, because the helper takes the first
    // sheet in the list as its menu.
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }, 8000));

    // "Scansiona pasto": the dialog opens on the slot, not on the evening's "Cena".
    openFromBreakfast(1);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<LiveScannerPage*>() != nullptr; }));
    LiveScannerPage* page = window.findChild<LiveScannerPage*>();
    // Plays a barcode into the most recent fake camera; the code is the one whose product the
    // backend knows.
    app.cameras()->last()->emitDetection({QStringLiteral("8001234567890")});
    // The confirmation is there as soon as the detection has been delivered, so no wait is needed.
    ASSERT_TRUE(page->confirmationSheet());
    page->confirmationSheet()->findChild<QAbstractButton*>("scanConfirmButton")->click();
    ScanResultDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<ScanResultDialog*>()) != nullptr; }, 8000));
    // Checked in the dialog's own state and in the box the user sees, as the two could differ.
    EXPECT_EQ(dialog->mealType(), QStringLiteral("colazione"));
    EXPECT_EQ(dialog->findChild<QComboBox*>("scanMealType")->currentText(), QStringLiteral("Colazione"));
    dialog->findChild<QAbstractButton*>("scanSaveButton")->click();
    ASSERT_TRUE(waitUntil([&] { return app.backend().requestsTo("POST", "/api/client/diet/log").size() == 2; }));
    // Index 1 is the scan's entry, as index 0 came from the search.
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/client/diet/log").at(1).json().toObject().value("meal_type"),
              QJsonValue("colazione"));
}
