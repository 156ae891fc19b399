/*
 * Checks the tour in three layers: the state value with its derived getters, the controller that
 * moves through the checklist and stores two flags, and the welcome sheet inside a real window. A
 * controller test builds preferences on a temporary INI file, has the stored flags read, hands the
 * checklist to syncSteps and then calls start, back, dismiss or skipWelcome. The outcome is read
 * from the controller's state and, for the flags, through a separate settings object on the same
 * file. The order of loading and syncing matters, because a step is picked only once the flags are
 * known; one test reverses that order on purpose.
 */
#include "core/config/app_settings.h"
#include "kit/app_overlay.h"
#include "support/wait.h"
#include "workspaces/owner/onboarding/onboarding_tour.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// Preferences in a real INI file, as the application keeps them.
struct TourPrefs {
    // Has to stay declared before settings: members are initialised in this order and make()
    // builds the file path from dir. In the reverse order on destruction, the settings pointer
    // goes before the folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<AppSettings> settings = make();

    // Gives a new AppSettings and QSettings on the same prefs.ini with each call, so stored() does
    // not look through the object that the controller writes with.
    std::shared_ptr<AppSettings> make() const
    {
        return std::make_shared<AppSettings>(
            std::make_shared<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    }
    // What a later start of the application reads from the file.
    QVariant stored(const char* key) const { return make()->prefs().value(QLatin1String(key)); }
};

// A controller whose stored flags have been read.
std::unique_ptr<OnboardingTourController> hydratedTour(const TourPrefs& prefs)
{
    // Callers declare their TourPrefs before the tour, so the controller is destroyed first and
    // the folder is still there while it lives.
    auto tour = std::make_unique<OnboardingTourController>(prefs.settings);
    // Without this wait a following syncSteps would find the flags unknown and leave the step
    // empty, and checks on the step after it would fail.
    testutil::run(tour->hydration());
    return tour;
}

} // namespace

TEST(OnboardingTourState, GettersOverTheChecklist)
{
    // One row is a state and what its getters must answer. The current number counts from 1 in the
    // whole checklist, done steps included: "fiscal" in {plans, fiscal} gives 2 of 2. It is 0
    // without a step and also for a step that the list does not hold.
    struct Case {
        const char* name;
        // Done ids are matched by membership, not by position: the "every step done" row lists
        // them in the other order and still has nothing open.
        QStringList all, done;
        std::optional<QString> step;
        bool welcomed;
        std::optional<QString> firstIncomplete;
        // Takes both an open step and a tour not yet welcomed. The fresh row has "fiscal" open and
        // gives true; the welcomed row has "plans" open and gives false.
        bool autoStart;
        int current, total;
    };
    const QList<Case> cases = {
        {"empty checklist", {}, {}, std::nullopt, false, std::nullopt, false, 0, 0},
        {"every step done", {"plans", "fiscal"}, {"fiscal", "plans"}, std::nullopt, false, std::nullopt, false, 0, 2},
        {"fresh, two open", {"plans", "fiscal", "staff"}, {"plans"}, std::nullopt, false, "fiscal", true, 0, 3},
        {"welcomed: no auto start", {"plans", "fiscal"}, {}, "fiscal", true, "plans", false, 2, 2},
        {"an id outside the ten still counts", {"plans", "new_thing", "fiscal"}, {"plans"}, "new_thing", true,
         "new_thing", false, 2, 3},
        {"a step not in the list", {"plans"}, {}, "fiscal", true, "plans", false, 0, 1},
    };
    for (const Case& c : cases) {
        const TourState s = TourState().copyWith(
            {.stepId = c.step, .welcomed = c.welcomed, .doneIds = c.done, .allIds = c.all});
        EXPECT_EQ(s.firstIncompleteId(), c.firstIncomplete) << c.name;
        EXPECT_EQ(s.shouldAutoStart(), c.autoStart) << c.name;
        EXPECT_EQ(s.currentNumber(), c.current) << c.name;
        EXPECT_EQ(s.totalNumber(), c.total) << c.name;
    }
    // The clear flags win over a value given with them; a field left out keeps its value.
    const TourState s = TourState().copyWith({.stepId = "plans", .justCompletedId = "fiscal"});
    // Leaving stepId out would keep "plans", so emptying the step needs its own flag. The next
    // check shows that clearStep leaves the just completed id alone.
    EXPECT_EQ(s.copyWith({.stepId = "staff", .clearStep = true}).stepId(), std::nullopt);
    EXPECT_EQ(s.copyWith({.stepId = "staff", .clearStep = true}).justCompletedId(), QStringLiteral("fiscal"));
    EXPECT_EQ(s.copyWith({.justCompletedId = "staff", .clearJustCompleted = true}).justCompletedId(), std::nullopt);
    EXPECT_EQ(s.copyWith({.dismissed = true}).stepId(), QStringLiteral("plans"));
}

TEST(OnboardingTourState, TheCatalogueHasTenStepsAndAFallback)
{
    const QList<TourStep>& steps = tourSteps();
    ASSERT_EQ(steps.size(), 10);
    QStringList ids;
    for (const TourStep& s : steps)
        ids << s.id;
    // The order is part of the check, not just the set of ids.
    EXPECT_EQ(ids, (QStringList{"gym_identity", "plans", "fiscal", "payment_mode", "staff", "crm_tour", "import_clients",
                                "welcome_msg", "community_banner", "automations"}));
    EXPECT_EQ(tourStepFor("import_clients").secondaryLabel, QStringLiteral("Salta"));
    EXPECT_EQ(tourStepFor("fiscal").ctaLabel, "Configura");
    EXPECT_EQ(tourStepFor("payment_mode").ctaLabel, "Scegli");
    EXPECT_EQ(tourStepFor("community_banner").ctaLabel, "Crea");
    // A checklist may bring ids outside the catalogue, and these count as steps too, so the lookup
    // must answer with a usable entry: no title, but a button label.
    const TourStep& unknown = tourStepFor("new_thing");
    EXPECT_TRUE(unknown.isFallback());
    EXPECT_TRUE(unknown.title.isEmpty());
    EXPECT_EQ(unknown.ctaLabel, "Vai");
}

TEST(OnboardingTour, BackMovesOneStepOrNothing)
{
    TourPrefs prefs;
    auto tour = hydratedTour(prefs);
    // No step: nothing changes.
    tour->syncSteps({"plans", "fiscal", "staff"}, {});
    // The whole state is compared, so a change to any field that its equality covers would show,
    // not only a change of step.
    const TourState before = tour->state();
    testutil::run(tour->back());
    EXPECT_EQ(tour->state(), before);
    // On the first step: nothing changes either.
    testutil::run(tour->start());
    ASSERT_EQ(tour->state().stepId(), QStringLiteral("plans"));
    const TourState first = tour->state();
    testutil::run(tour->back());
    EXPECT_EQ(tour->state(), first);
}

TEST(OnboardingTour, ACompletedStepMovesBackToAnEarlierOpenOneAndBackClearsTheDonePill)
{
    TourPrefs prefs;
    auto tour = hydratedTour(prefs);
    // The first two of four are done, so start goes straight to the third, "fiscal".
    tour->syncSteps({"gym_identity", "plans", "fiscal", "staff"}, {"gym_identity", "plans"});
    testutil::run(tour->start());
    ASSERT_EQ(tour->state().stepId(), QStringLiteral("fiscal"));
    // The owner reopened the plans meanwhile: fiscal done, plans open again.
    tour->syncSteps({"gym_identity", "plans", "fiscal", "staff"}, {"gym_identity", "fiscal"});
    // The next step is the first open one in list order, not the one after the completed step.
    // "fiscal" is at index 2 and "plans" at index 1 is open again, so the tour goes backwards
    // instead of on to "staff".
    EXPECT_EQ(tour->state().stepId(), QStringLiteral("plans"));
    EXPECT_EQ(tour->state().justCompletedId(), QStringLiteral("fiscal"));
    // A step still open keeps the tour where it is.
    tour->syncSteps({"gym_identity", "plans", "fiscal", "staff"}, {"gym_identity", "fiscal"});
    EXPECT_EQ(tour->state().stepId(), QStringLiteral("plans"));
    EXPECT_EQ(tour->state().justCompletedId(), QStringLiteral("fiscal"));
    testutil::run(tour->back());
    // back goes by place in the list and does not skip done steps: from "plans" at index 1 it
    // lands on "gym_identity" at index 0, which is already done.
    EXPECT_EQ(tour->state().stepId(), QStringLiteral("gym_identity"));
    EXPECT_EQ(tour->state().justCompletedId(), std::nullopt);
    // Everything done: no step, finished.
    tour->syncSteps({"gym_identity", "plans", "fiscal", "staff"}, {"gym_identity", "plans", "fiscal", "staff"});
    EXPECT_EQ(tour->state().stepId(), std::nullopt);
    // The completed id is the step the tour stood on, which is "gym_identity" after back. "plans"
    // went from open to done in this same sync but is not reported.
    EXPECT_EQ(tour->state().justCompletedId(), QStringLiteral("gym_identity"));
}

TEST(OnboardingTour, NeverWelcomedKeepsNoStep)
{
    TourPrefs prefs;
    auto tour = hydratedTour(prefs);
    tour->syncSteps({"plans", "fiscal"}, {"plans"});
    // "fiscal" is open, yet syncing alone does not begin a tour; before the welcome it only
    // records the lists and lets shouldAutoStart answer.
    EXPECT_EQ(tour->state().stepId(), std::nullopt);
    EXPECT_EQ(tour->state().allIds(), (QStringList{"plans", "fiscal"}));
    EXPECT_TRUE(tour->shouldAutoStart());
    tour->syncSteps({"plans", "fiscal"}, {"plans", "fiscal"});
    EXPECT_FALSE(tour->shouldAutoStart());
}

TEST(OnboardingTour, DismissStartAndTheStoredFlags)
{
    TourPrefs prefs;
    {
        // The scope ends the first controller before the second is built, so what the second knows
        // can come only from the preferences.
        auto tour = hydratedTour(prefs);
        tour->syncSteps({"plans", "fiscal"}, {});
        testutil::run(tour->start());
        EXPECT_EQ(prefs.stored(kOnboardingTourWelcomedKey).toBool(), true);
        testutil::run(tour->dismiss());
        EXPECT_TRUE(tour->state().welcomed()); // dismiss keeps it
        EXPECT_TRUE(tour->state().dismissed());
        EXPECT_EQ(tour->state().stepId(), std::nullopt);
        EXPECT_EQ(prefs.stored(kOnboardingTourDismissedKey).toBool(), true);
    }
    // A new controller on the same preferences (the next start): no auto start, no step.
    auto again = hydratedTour(prefs);
    again->syncSteps({"plans", "fiscal"}, {});
    EXPECT_TRUE(again->state().dismissed());
    EXPECT_FALSE(again->shouldAutoStart());
    // The flags block the step here: both ids are open and the tour was welcomed, but dismissed
    // keeps it from resuming.
    EXPECT_EQ(again->state().stepId(), std::nullopt);
    // start clears the dismissed flag in memory and in the store.
    testutil::run(again->start());
    EXPECT_FALSE(again->state().dismissed());
    EXPECT_EQ(again->state().stepId(), QStringLiteral("plans"));
    // A missing key also reads as false, so this holds whether start writes false or removes the
    // key.
    EXPECT_EQ(prefs.stored(kOnboardingTourDismissedKey).toBool(), false);
    // Declining the welcome stores both flags true.
    TourPrefs other;
    auto fresh = hydratedTour(other);
    // Runs without a checklist: declining does not depend on syncSteps having been called.
    testutil::run(fresh->skipWelcome());
    EXPECT_TRUE(fresh->state().welcomed());
    EXPECT_TRUE(fresh->state().dismissed());
    EXPECT_EQ(other.stored(kOnboardingTourWelcomedKey).toBool(), true);
    EXPECT_EQ(other.stored(kOnboardingTourDismissedKey).toBool(), true);
}

TEST(OnboardingTour, FlagsStoredByTheEarlierVersionStillCountUntilTheNewKeysAreWritten)
{
    TourPrefs prefs;
    // The keys are written out because the constants name the new ones. No new key exists yet at
    // this point, so the controller has to fall back to these two.
    prefs.settings->prefs().setValue(QStringLiteral("onboarding_tour/welcomed"), true);
    prefs.settings->prefs().setValue(QStringLiteral("onboarding_tour/dismissed"), true);
    auto tour = hydratedTour(prefs);
    tour->syncSteps({"plans"}, {});
    EXPECT_TRUE(tour->state().welcomed());
    EXPECT_TRUE(tour->state().dismissed());
    EXPECT_FALSE(tour->shouldAutoStart());
    // The new key wins once written.
    testutil::run(tour->start());
    auto again = hydratedTour(prefs);
    // The old dismissed key was set to true above, so the value left by start has to take
    // precedence over it when a new controller loads.
    EXPECT_FALSE(again->state().dismissed());
}

TEST(OnboardingTour, APreferenceLoadEndingAfterTheChecklistKeepsItsLists)
{
    TourPrefs prefs;
    prefs.settings->prefs().setValue(QLatin1String(kOnboardingTourWelcomedKey), true);
    prefs.settings->prefs().sync();
    // Built directly, because hydratedTour would wait for the load and the checklist could no
    // longer arrive first.
    OnboardingTourController tour(prefs.settings);
    ASSERT_FALSE(tour.isHydrated());
    // The checklist arrives first: the flags are not known yet, so no step.
    tour.syncSteps({"plans", "fiscal"}, {"plans"});
    EXPECT_EQ(tour.state().stepId(), std::nullopt);
    testutil::run(tour.hydration());
    // The end of the load must merge the flags into the current state. Replacing the state would
    // lose the lists that came in before it.
    EXPECT_EQ(tour.state().allIds(), (QStringList{"plans", "fiscal"}));
    EXPECT_EQ(tour.state().doneIds(), QStringList{"plans"});
    EXPECT_TRUE(tour.state().welcomed());
    // Welcomed and not dismissed: the tour runs again on the first open step.
    EXPECT_EQ(tour.state().stepId(), QStringLiteral("fiscal"));
}

TEST(OnboardingTour, TheWelcomeSheetCountsTheOpenStepsAndAnswers)
{
    struct Case {
        const char* name;
        QStringList all, done;
        QString text;
    };
    const QList<Case> cases = {
        {"three open, one outside the ten", {"plans", "fiscal", "new_thing", "staff"}, {"plans"},
         "Ti guido in 3 passi per attivare la palestra. Ogni passo si apre direttamente dove serve — niente cose da "
         "imparare a memoria."},
        {"empty checklist", {}, {}, "Ti guido attraverso le sezioni della palestra. Ogni passo si apre direttamente dove serve."},
        {"every step done", {"plans"}, {"plans"},
         "Ti guido attraverso le sezioni della palestra. Ogni passo si apre direttamente dove serve."},
    };
    for (const Case& c : cases) {
        // New preferences for each row, so the welcomed flag stored by one row does not reach the
        // next.
        TourPrefs prefs;
        auto tour = hydratedTour(prefs);
        tour->syncSteps(c.all, c.done);
        QWidget window;
        window.resize(800, 600);
        auto* host = new OverlayHost(&window);
        window.show();
        tour->showWelcomeSheet(&window);
        // The count in the text is of open steps, unknown ids included: four ids with "plans" done
        // give 3. With nothing open the text carries no number.
        ASSERT_TRUE(waitUntil([&] { return host->sheets().size() == 1; })) << c.name;
        QWidget* sheet = host->sheets().first();
        EXPECT_EQ(sheet->findChild<QLabel*>("onboardingWelcomeTitle")->text(),
                  "Benvenuto in Corvanta")
            << c.name;
        EXPECT_EQ(sheet->findChild<QLabel*>("onboardingWelcomeText")->text(), c.text) << c.name;
        EXPECT_EQ(sheet->findChild<QPushButton*>("onboardingWelcomeSkip")->text(), "Salta per ora") << c.name;
        EXPECT_EQ(sheet->findChild<QPushButton*>("onboardingWelcomeStart")->text(), "Inizia tour") << c.name;
        // "Inizia tour" starts the tour and closes the sheet; the flag is stored.
        sheet->findChild<QPushButton*>("onboardingWelcomeStart")->click();
        ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); })) << c.name;
        EXPECT_TRUE(tour->state().welcomed()) << c.name;
        EXPECT_FALSE(tour->state().dismissed()) << c.name;
        // Comparing sizes is enough because the done ids in these rows are all in the list: 4
        // against 1 gives a step, 0 against 0 and 1 against 1 give none.
        EXPECT_EQ(tour->state().stepId().has_value(), c.all.size() > c.done.size()) << c.name;
        // Holds for the rows with no open step as well: start stores the welcome even when there
        // is nowhere to go.
        EXPECT_EQ(prefs.stored(kOnboardingTourWelcomedKey).toBool(), true) << c.name;
    }
    // "Salta per ora" declines: welcomed and dismissed.
    TourPrefs prefs;
    auto tour = hydratedTour(prefs);
    tour->syncSteps({"plans"}, {});
    QWidget window;
    window.resize(800, 600);
    auto* host = new OverlayHost(&window);
    window.show();
    tour->showWelcomeSheet(&window);
    ASSERT_TRUE(waitUntil([&] { return host->sheets().size() == 1; }));
    host->sheets().first()->findChild<QPushButton*>("onboardingWelcomeSkip")->click();
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    EXPECT_TRUE(tour->state().dismissed());
    EXPECT_TRUE(tour->state().welcomed());
    EXPECT_EQ(prefs.stored(kOnboardingTourDismissedKey).toBool(), true);
}
