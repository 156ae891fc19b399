#include "core/theme/theme.h"
#include "features/nutrition/body_wizard.h"
#include "features/nutrition/diet_screen.h"
#include "features/nutrition/diet_sheet.h"
#include "features/nutrition/preferences_wizard.h"
#include "features/nutrition/weight_goal_chart.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_diet_host.h"
#include "workspaces/client/client_provider.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// With onboarded false the completion stamp is left out altogether rather than sent as null; the
// diet screen built on that answer shows its "setup" view.
QJsonObject wizardClientData(bool onboarded)
{
    QJsonObject data{{"name", "Giulia"},
                     {"progress", QJsonObject{{"macros", QJsonObject{}}}}};
    if (onboarded)
        data.insert("onboarding_completed_at", "2026-03-01T10:00:00");
    return data;
}

// A signed-in client window with an overlay for the sheets, the stand-in answering every save.
struct WizardWindow {
    // Members are destroyed in reverse order, so the window and its sheets go before the app whose
    // container they were given. Keep app declared first.
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;

    WizardWindow()
    {
        // The session and the answers are in place before a screen exists, since a screen may
        // start reading as soon as it is built. A test that registers the same method and path
        // again replaces the answer given here.
        app.storeSession("tok-1", TestApp::storedUser("u1", "giulia", "tok-1"));
        app.backend().on("GET", "/api/client/data", Reply::json(wizardClientData(false)));
        app.backend().on("GET", "/api/client/diet-log/:day", Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", 0}}));
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{{"count", 0}}));
        app.backend().on("POST", "/api/client/complete-onboarding", Reply::json(QJsonObject{{"ok", true}}));
        app.backend().on("POST", "/api/client/weight-goal", Reply::json(QJsonObject{{"ok", true}}));
        app.backend().on("POST", "/api/client/diet/self-assign", Reply::json(QJsonObject{{"ok", true}}));
        window.resize(1280, 720);
        // The window is the Qt parent and deletes the overlay; the host pointer only observes it.
        host = new OverlayHost(&window);
        window.show();
    }
    // The shown one first: a closed sheet lingers hidden until its deferred deletion.
    template <typename T> T* find(const QString& name)
    {
        // The search is recursive and covers hidden widgets too, which lets tests inspect a wizard
        // step that is not on screen yet.
        const QList<T*> all = window.findChildren<T*>(name);
        for (T* w : all)
            if (w->isVisible())
                return w;
        // No visible match falls back to the first hidden one; value(0) on an empty list gives a
        // null pointer instead of an out-of-range access.
        return all.value(0);
    }
    // Uses EXPECT because ASSERT can only return from a void function. A failed lookup is
    // therefore recorded and null is handed back, which click() checks for.
    QAbstractButton* button(const QString& name)
    {
        auto* b = find<QAbstractButton>(name);
        EXPECT_TRUE(b) << name.toStdString();
        return b;
    }
    // QAbstractButton::click() acts at once and does not need the button to be visible, but does
    // nothing on a disabled one. So a test can press a chip on a later step, and a press on a
    // blocked button has no effect.
    void click(const QString& name)
    {
        if (QAbstractButton* b = button(name))
            b->click();
    }
    // An ASSERT here leaves only this helper; the calling test goes on with the failure recorded.
    void type(const QString& field, const QString& text)
    {
        auto* e = find<QLineEdit>(field);
        ASSERT_TRUE(e) << field.toStdString();
        e->clear();
        // Keys arrive one at a time, so the field's validator judges each character as it would
        // for a user, which setText() would bypass. An empty text leaves the field cleared.
        QTest::keyClicks(e, text);
    }
    QString label(const QString& name)
    {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    // The same object name serves the last step, where the button carries the save text and starts
    // the save.
    bool nextEnabled() { return button(QStringLiteral("wizardNextButton"))->isEnabled(); }
    QString snack() const { return host->currentSnackText(); }
    // Returns the matching requests recorded since the last clearRequests(), so a count taken
    // earlier is comparable only if no clearing happened in between.
    QList<standin::RecordedRequest> sent(const char* method, const char* path)
    {
        return app.backend().requestsTo(QString::fromLatin1(method), QString::fromLatin1(path));
    }
};

// What one opening of a wizard answered.
struct WizardOutcome {
    // Kept apart from answer because a sheet closed without saving also yields an empty answer;
    // done alone tells "closed" from "still open".
    bool done = false;
    std::optional<bool> answer;
};

// Both parameters are taken by value, so they live in the coroutine frame. The shared outcome
// stays valid for the write below even if the test function has already returned after a failed
// assertion.
QCoro::Task<> dietWizardAwait(QCoro::Task<std::optional<bool>> task, std::shared_ptr<WizardOutcome> out)
{
    out->answer = co_await std::move(task);
    // Set last, so whoever waits for done finds the answer already written.
    out->done = true;
}

// One run through the body wizard's steps, answers as a user gives them.
struct BodyRun {
    const char* sex; // "M" / "F"
    int age;
    // Weights and heights are the text to be typed, not numbers, so a case can exercise the
    // field's own parsing.
    const char* weight;
    const char* height;
    const char* activity;
    const char* goal;
    // From here on the defaults, null or 0, mean that the question is left unanswered; the test
    // then expects its key to be absent from the request.
    const char* training = nullptr;
    int session = 0;
    const char* steps = nullptr;
    const char* work = nullptr;
};

// Looks the year up by the item's data rather than its position, so the helper does not depend on
// the order or the range of the list. A year that is not offered fails the test.
void bodyWizardSelectYear(WizardWindow& w, int year)
{
    auto* years = w.find<QComboBox>(QStringLiteral("birthYearBox"));
    ASSERT_TRUE(years);
    const int at = years->findData(year);
    ASSERT_GE(at, 0) << year;
    years->setCurrentIndex(at);
}

// Expects a freshly opened wizard on its first step with nothing chosen and leaves it on the
// sixth, the recap, without saving. On the way it checks that each required answer is what unlocks
// the next button.
void bodyWizardFill(WizardWindow& w, const BodyRun& r)
{
    ASSERT_FALSE(w.nextEnabled());
    w.click(QStringLiteral("sexTile_") + QLatin1String(r.sex));
    EXPECT_FALSE(w.nextEnabled()); // no year yet
    // Only the year is asked and the wizard sends 1 January of it. That day has passed or is today
    // on any date, so the age is exactly the difference of the years and the check below holds
    // whatever day the test runs.
    bodyWizardSelectYear(w, QDate::currentDate().year() - r.age);
    EXPECT_EQ(w.label("ageLine"), QStringLiteral("Età calcolata: %1 anni").arg(r.age));
    ASSERT_TRUE(w.nextEnabled());
    w.click("wizardNextButton");

    EXPECT_EQ(w.label("wizardStepCaption"), QStringLiteral("Passaggio 2 di 6"));
    w.type("weightField", QString::fromUtf8(r.weight));
    EXPECT_FALSE(w.nextEnabled()); // no height yet
    w.type("heightField", QString::fromUtf8(r.height));
    ASSERT_TRUE(w.nextEnabled());
    w.click("wizardNextButton");

    EXPECT_FALSE(w.nextEnabled()); // the weekly training is required
    w.click(QStringLiteral("activity_") + QLatin1String(r.activity));
    // The remaining training questions are optional: the button must be enabled below whether or
    // not the case answers them.
    if (r.training)
        w.click(QStringLiteral("training_") + QLatin1String(r.training));
    if (r.session)
        w.click(QStringLiteral("session_%1").arg(r.session));
    if (r.steps)
        w.click(QStringLiteral("steps_") + QLatin1String(r.steps));
    if (r.work)
        w.click(QStringLiteral("work_") + QLatin1String(r.work));
    ASSERT_TRUE(w.nextEnabled());
    w.click("wizardNextButton");

    EXPECT_FALSE(w.nextEnabled()); // no goal weight yet
    w.type("goalWeightField", QString::fromUtf8(r.goal));
    ASSERT_TRUE(w.nextEnabled());
    w.click("wizardNextButton");
    ASSERT_TRUE(w.nextEnabled()); // allergies are optional
    w.click("wizardNextButton");
    EXPECT_EQ(w.label("wizardStepTitle"), QStringLiteral("Il tuo piano"));
}

// Builds the diet screen as a child of the window and returns once it shows its "setup" view,
// where the buttons that open the sheets are. The window owns the screen.
DietScreen* wizardDietScreen(WizardWindow& w)
{
    auto* screen = new DietScreen(w.app.container(), clientDietHost(), &w.window);
    screen->resize(w.window.size());
    screen->show();
    // A new child widget is stacked above its older siblings, so the overlay, made earlier, has to
    // be raised again to keep the sheets on top of the screen.
    w.host->raise();
    EXPECT_TRUE(waitUntil([&] { return screen->shownView() == QStringLiteral("setup"); }));
    return screen;
}

} // namespace

// Walks the whole path from the diet screen: the recap shows the computed targets, one
// confirmation sends three requests in a fixed order, and the preferences wizard opens after them.
// The same expected numbers are checked on the recap and in the request, so the user confirms what
// is sent.
TEST(DietWizards, TheBodyWizardSendsAnswersGoalAndTargetsInOrderThenOpensThePreferences)
{
    struct Case {
        BodyRun run;
        // Grams follow from the energy at 4 kcal per gram of protein and carbohydrate and 9 per
        // gram of fat. In the first case (1524 - 4 x 120 - 9 x 42) / 4 = 166.5, expected as 167.
        int kcal, protein, carbs, fat;
        const char* goalCode;
    };
    // In the last case protein and fat alone make 4 x 300 + 9 x 35 = 1515 kcal against a target of
    // 1263, so the remainder for carbohydrates is negative and must be held at 0. The goal code
    // follows the two weights: 60 to 60 is "maintain", 80 to 75 is "lose".
    const Case cases[] = {
        {{"F", 40, "60", "165", "sedentary", "60"}, 1524, 120, 167, 42, "maintain"},
        {{"M", 30, "80", "180", "moderate", "75", "weights", 90, "4k_to_10k", "sedentary"}, 2454, 176, 285, 68, "lose"},
        // Protein and fat past the energy: carbohydrates stay at 0.
        {{"F", 99, "150", "100", "sedentary", "140"}, 1263, 300, 0, 35, "lose"},
    };
    for (const Case& c : cases) {
        WizardWindow w;
        wizardDietScreen(w);
        w.click("guidedSetupButton");
        ASSERT_TRUE(waitUntil([&] { return w.find<DietOnboardingWizard>("dietOnboardingWizard"); }));
        bodyWizardFill(w, c.run);
        EXPECT_EQ(w.label("summaryKcal"), QString::number(c.kcal));
        EXPECT_EQ(w.label("summaryProtein"), QStringLiteral("%1g").arg(c.protein));
        EXPECT_EQ(w.label("summaryCarbs"), QStringLiteral("%1g").arg(c.carbs));
        EXPECT_EQ(w.label("summaryFat"), QStringLiteral("%1g").arg(c.fat));
        EXPECT_EQ(w.label("recap_Allergie"), QStringLiteral("Nessuna"));
        auto* confirm = w.find<PrimaryButton>("wizardNextButton");
        EXPECT_EQ(confirm->label(), QStringLiteral("Conferma e attiva"));
        // Taken before the log is cleared and printed only if the last check fails; it is no
        // baseline, because counting starts again from zero on the next line.
        const int reads = int(w.sent("GET", "/api/client/data").size());
        // Drops what the screen requested while loading, so the list of POST requests below holds
        // the save alone.
        w.app.backend().clearRequests();
        confirm->click();
        // The second press must be swallowed while the first save runs. A repeated save would add
        // entries to the exact list of three paths compared below.
        confirm->click();
        ASSERT_TRUE(waitUntil([&] { return w.find<DietPreferencesWizard>("dietPreferencesWizard"); }, 10000));
        // A closed sheet may still exist, hidden, until its deferred deletion, so both "gone" and
        // "there but not visible" count as closed.
        EXPECT_FALSE(w.find<DietOnboardingWizard>("dietOnboardingWizard") &&
                     w.find<DietOnboardingWizard>("dietOnboardingWizard")->isVisible());

        QStringList order;
        for (const auto& r : w.app.backend().requests())
            if (r.method == QStringLiteral("POST"))
                order.append(r.path);
        // The whole list is compared, which checks the order and also that nothing else was
        // posted.
        EXPECT_EQ(order, (QStringList{"/api/client/complete-onboarding", "/api/client/weight-goal",
                                      "/api/client/diet/self-assign"}));
        const QJsonObject answers = w.sent("POST", "/api/client/complete-onboarding").first().json().toObject();
        EXPECT_EQ(answers.value("fitness_goal").toString(), QString::fromLatin1(c.goalCode));
        EXPECT_DOUBLE_EQ(answers.value("weight").toDouble(), QString::fromUtf8(c.run.weight).toDouble());
        EXPECT_DOUBLE_EQ(answers.value("height_cm").toDouble(), QString::fromUtf8(c.run.height).toDouble());
        EXPECT_EQ(answers.value("gender").toString(),
                  QLatin1String(c.run.sex) == QLatin1String("M") ? "male" : "female");
        EXPECT_EQ(answers.value("allergies").toString(), QStringLiteral("Nessuna"));
        EXPECT_EQ(answers.value("activity_level").toString(), QString::fromLatin1(c.run.activity));
        EXPECT_EQ(answers.value("date_of_birth").toString(),
                  QStringLiteral("%1-01-01").arg(QDate::currentDate().year() - c.run.age));
        // Unchosen answers are left out.
        EXPECT_EQ(answers.contains("training_type"), c.run.training != nullptr);
        EXPECT_EQ(answers.contains("session_duration_minutes"), c.run.session != 0);
        // The filling helper never answers this question, so the key must be absent in each case,
        // as must the tastes, which belong to the other wizard.
        EXPECT_FALSE(answers.contains("training_experience"));
        EXPECT_FALSE(answers.contains("taste_preferences"));
        // The goal weight travels in the query string, unlike the two other saves, which carry a
        // JSON body.
        EXPECT_EQ(w.sent("POST", "/api/client/weight-goal").first().queryItem("weight_goal").toDouble(),
                  QString::fromUtf8(c.run.goal).toDouble());
        const QJsonObject targets = w.sent("POST", "/api/client/diet/self-assign").first().json().toObject();
        EXPECT_EQ(targets.value("calories").toInt(), c.kcal) << c.run.weight;
        EXPECT_EQ(targets.value("protein").toInt(), c.protein);
        EXPECT_EQ(targets.value("carbs").toInt(), c.carbs);
        EXPECT_EQ(targets.value("fat").toInt(), c.fat);
        // The fresh client data was read before the sheet closed.
        EXPECT_GE(int(w.sent("GET", "/api/client/data").size()), 1) << reads;
    }
}

// Runs the same double press on both buttons of the setup view, each in a new window so that one
// sheet cannot influence the other's count.
TEST(DietWizards, ADoubleTapOnTheSetUpOpensOneSheet)
{
    for (const char* trigger : {"guidedSetupButton", "manualTargetsButton"}) {
        WizardWindow w;
        DietScreen* screen = wizardDietScreen(w);
        // Sheets are counted relative to this number, so the test does not assume that the overlay
        // starts out empty.
        const int before = int(w.host->sheets().size());
        w.click(QString::fromLatin1(trigger));
        w.click(QString::fromLatin1(trigger));
        ASSERT_TRUE(waitUntil([&] { return int(w.host->sheets().size()) > before; })) << trigger;
        // Gives a second opening that may still be queued its chance to appear; without it the
        // count could be read too early and pass for the wrong reason.
        QCoreApplication::processEvents();
        EXPECT_EQ(int(w.host->sheets().size()), before + 1) << trigger;
        // Closed, the sheet can open again.
        w.host->sheets().last()->close();
        // The overlay's list and the screen's own flag both have to clear first, because a press
        // while the screen still believes a sheet is open could be ignored.
        ASSERT_TRUE(waitUntil([&] { return int(w.host->sheets().size()) == before && !screen->isSheetOpen(); }));
        w.click(QString::fromLatin1(trigger));
        EXPECT_TRUE(waitUntil([&] { return int(w.host->sheets().size()) == before + 1; })) << trigger;
    }
}

// Stays on one wizard and checks the live reactions to typing: parsing, the blocked next button,
// the banner, the chart, and the answers kept when going back.
TEST(DietWizards, TypedWeightsAndTheGoalBannerFollowTheAnswers)
{
    WizardWindow w;
    auto* screen = wizardDietScreen(w);
    Q_UNUSED(screen);
    w.click("guidedSetupButton");
    ASSERT_TRUE(waitUntil([&] { return w.find<DietOnboardingWizard>("dietOnboardingWizard"); }));
    auto* wizard = w.find<DietOnboardingWizard>("dietOnboardingWizard");
    w.click("sexTile_M");
    bodyWizardSelectYear(w, QDate::currentDate().year() - 30);
    w.click("wizardNextButton");
    // A comma reads as the decimal point; the field refuses letters.
    w.type("weightField", "72,5");
    // The answers are updated while the user types, not when the step is left.
    EXPECT_DOUBLE_EQ(wizard->answers().weightKg, 72.5);
    w.type("heightField", "17a8");
    EXPECT_EQ(w.find<QLineEdit>("heightField")->text(), QStringLiteral("178"));
    // Emptying a field that was valid must lock the step again; a value remembered from before
    // would wrongly leave it open.
    w.type("weightField", "");
    EXPECT_FALSE(w.nextEnabled());
    w.type("weightField", "70");
    w.click("wizardNextButton");
    w.click("activity_light");
    w.click("wizardNextButton");
    EXPECT_EQ(w.label("currentWeightTile"), QStringLiteral("70.0 kg"));
    EXPECT_EQ(w.label("goalWeightTile"), QStringLiteral("—"));
    // The hint stands in for the banner while no goal weight is typed, and must come back when the
    // field is emptied.
    EXPECT_TRUE(w.find<QLabel>("goalHint")->isVisible());
    struct Case {
        const char* goal;
        const char* banner;
    };
    // Against a current weight of 70, a difference of up to and including 0.5 kg still counts as
    // maintenance: 70.5 stays "Mantenimento" while 70.6 turns into "Massa". An exact match has its
    // own wording, "da mantenere". Both comma and point are used on purpose as the decimal mark.
    const Case cases[] = {
        {"70,5", "Mantenimento — 0.5 kg da guadagnare"},
        {"70.6", "Massa — 0.6 kg da guadagnare"},
        {"69,5", "Mantenimento — 0.5 kg da perdere"},
        {"70", "Mantenimento — 0.0 kg da mantenere"},
        {"65", "Definizione — 5.0 kg da perdere"},
    };
    for (const Case& c : cases) {
        w.type("goalWeightField", QString::fromUtf8(c.goal));
        EXPECT_EQ(w.label("goalBanner"), QString::fromUtf8(c.banner)) << c.goal;
        EXPECT_FALSE(w.find<QLabel>("goalHint")->isVisible());
        EXPECT_TRUE(w.nextEnabled());
    }
    auto* chart = w.find<WeightGoalChart>("weightGoalChart");
    ASSERT_TRUE(chart);
    // The chart has followed the last case of the loop, from 70 to 65, and so wears the colour of
    // the "cut" goal.
    EXPECT_DOUBLE_EQ(chart->current(), 70);
    EXPECT_DOUBLE_EQ(chart->target(), 65);
    EXPECT_EQ(chart->accent(), DietOnboardingWizard::goalColour(QStringLiteral("cut")));
    w.type("goalWeightField", "");
    EXPECT_FALSE(w.nextEnabled());
    EXPECT_TRUE(w.find<QLabel>("goalHint")->isVisible());

    // "Indietro" goes back one step and keeps the answers.
    w.click("wizardBackButton");
    EXPECT_EQ(w.label("wizardStepTitle"), QStringLiteral("Quanto ti muovi?"));
    EXPECT_TRUE(w.button("activity_light")->isChecked());
    w.click("wizardBackButton");
    EXPECT_EQ(w.find<QLineEdit>("weightField")->text(), QStringLiteral("70"));
    // Moving between the steps, forward or back, must not save anything; only the confirmation on
    // the recap does.
    EXPECT_TRUE(w.sent("POST", "/api/client/complete-onboarding").isEmpty());
}

// The allergy step is the fifth, yet the wizard stays on its first step here: the helpers reach
// hidden widgets, so the chips can be tried without filling in the steps before.
TEST(DietWizards, AllergyChipsAndTheFreeTextMakeTheAllergiesText)
{
    WizardWindow w;
    auto outcome = std::make_shared<WizardOutcome>();
    auto task = dietWizardAwait(showDietBodyWizard(&w.window, w.app.container(), clientDietHost()), outcome);
    Q_UNUSED(task);
    ASSERT_TRUE(waitUntil([&] { return w.find<DietOnboardingWizard>("dietOnboardingWizard"); }));
    auto* wizard = w.find<DietOnboardingWizard>("dietOnboardingWizard");
    EXPECT_EQ(w.label("allergyInfo"), QStringLiteral("Nessuna allergia segnalata"));
    // Tests isHidden() and not isVisible(): on a step that is not shown isVisible() is false for
    // every widget, while isHidden() reports whether this box itself was hidden.
    EXPECT_TRUE(w.find<QWidget>("otherAllergiesBox")->isHidden());
    w.click("allergy_Glutine");
    w.click("allergy_Altro");
    EXPECT_FALSE(w.find<QWidget>("otherAllergiesBox")->isHidden());
    w.type("otherAllergiesField", " Kiwi ");
    // The text lists the chips first and the free text after them, trimmed: " Kiwi " becomes
    // "Kiwi".
    EXPECT_EQ(wizard->allergiesText(), QStringLiteral("Glutine, Kiwi"));
    EXPECT_EQ(w.label("allergyInfo"), QStringLiteral("Allergie: Glutine, Kiwi"));
    // Turning "Altro" off forgets its text.
    w.click("allergy_Altro");
    EXPECT_TRUE(w.find<QLineEdit>("otherAllergiesField")->text().isEmpty());
    EXPECT_TRUE(w.find<QWidget>("otherAllergiesBox")->isHidden());
    EXPECT_EQ(wizard->allergiesText(), QStringLiteral("Glutine"));
    w.click("allergy_Glutine");
    // With nothing chosen the text is the word "Nessuna" and not an empty string; the same word
    // goes into the request when the step is skipped.
    EXPECT_EQ(wizard->allergiesText(), QStringLiteral("Nessuna"));
    // Closing the sheet answers nothing and sends nothing.
    w.click("wizardCloseButton");
    // Closing has to finish the awaited task too, otherwise the caller of the wizard would wait
    // forever.
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->answer.has_value());
    EXPECT_TRUE(w.app.backend().requests().isEmpty() ||
                w.sent("POST", "/api/client/complete-onboarding").isEmpty());
}

namespace {

// Puts the given answers under "profile", beside the name, the nesting from which
// ClientProfile::fromJson is asked to read them.
ClientProfile wizardStoredProfile(const QJsonObject& profile)
{
    return ClientProfile::fromJson(QJsonObject{{"name", "Marco"}, {"profile", profile}});
}

// Five presses lead from the first step to the sixth. It works only with a wizard whose required
// answers are already filled in, and reports the index of the first step that is not.
void bodyWizardToTheEnd(WizardWindow& w)
{
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(w.nextEnabled()) << i;
        w.click("wizardNextButton");
    }
}

} // namespace

// Opens the body wizard on a stored profile, checks that each step shows the stored answer, saves,
// and compares what is sent back.
TEST(DietWizards, EditModeFillsTheStepsAndKeepsTheStoredBirthDateUnlessTheYearChanges)
{
    struct Case {
        // The wizard shows only the year, so a stored day and month would be lost if the date were
        // rebuilt on each save. Untouched, 1990-05-17 goes back whole; with 1991 picked the old
        // day no longer applies and 1991-01-01 is sent.
        int newYear; // 0: kept
        const char* sentDate;
    };
    const Case cases[] = {{0, "1990-05-17"}, {1991, "1991-01-01"}};
    for (const Case& c : cases) {
        WizardWindow w;
        // The values are chosen to show the conversions: the height 178.6 appears as "178", cut
        // and not rounded, and the goal 70 as "70.0". Of the allergies, "kiwi" has no chip and
        // sits between two that do.
        const ClientProfile profile = wizardStoredProfile(QJsonObject{
            {"gender", "male"}, {"date_of_birth", "1990-05-17"}, {"weight", 72.5}, {"height_cm", 178.6},
            {"activity_level", "light"}, {"weight_goal", 70}, {"allergies", "Uova, kiwi, Soia"},
            {"training_type", "cardio"}, {"session_duration_minutes", 45}, {"daily_steps_bucket", "over_10k"},
            {"occupation_type", "heavy_physical"}, {"training_experience", "2y_5y"}});
        auto outcome = std::make_shared<WizardOutcome>();
        auto task = dietWizardAwait(showDietBodyWizard(&w.window, w.app.container(), clientDietHost(), profile),
                                    outcome);
        Q_UNUSED(task);
        ASSERT_TRUE(waitUntil([&] { return w.find<DietOnboardingWizard>("dietOnboardingWizard"); }));
        EXPECT_TRUE(w.button("sexTile_M")->isChecked());
        EXPECT_EQ(w.find<QComboBox>("birthYearBox")->currentText(), QStringLiteral("1990"));
        EXPECT_EQ(w.find<QLineEdit>("weightField")->text(), QStringLiteral("72.5"));
        EXPECT_EQ(w.find<QLineEdit>("heightField")->text(), QStringLiteral("178"));
        EXPECT_EQ(w.find<QLineEdit>("goalWeightField")->text(), QStringLiteral("70.0"));
        // Most of these buttons are on steps not yet shown; their checked state can be read all
        // the same.
        for (const char* on : {"activity_light", "training_cardio", "session_45", "steps_over_10k",
                               "work_heavy_physical", "experience_2y_5y", "allergy_Uova", "allergy_Soia",
                               "allergy_Altro"})
            EXPECT_TRUE(w.button(QString::fromLatin1(on))->isChecked()) << on;
        EXPECT_FALSE(w.button("allergy_Glutine")->isChecked());
        EXPECT_EQ(w.find<QLineEdit>("otherAllergiesField")->text(), QStringLiteral("kiwi"));
        // An allergy without a chip moves into the free text and switches "Altro" on. Joining the
        // two parts puts the chips first, so the stored "Uova, kiwi, Soia" comes back as "Uova,
        // Soia, kiwi", and the saved text has that order too.
        EXPECT_EQ(w.label("allergyInfo"), QStringLiteral("Allergie: Uova, Soia, kiwi"));
        if (c.newYear)
            bodyWizardSelectYear(w, c.newYear);
        bodyWizardToTheEnd(w);
        auto* save = w.find<PrimaryButton>("wizardNextButton");
        EXPECT_EQ(save->label(), QStringLiteral("Salva modifiche"));
        save->click();
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 10000));
        EXPECT_EQ(outcome->answer, std::optional<bool>(true));
        const QJsonObject answers = w.sent("POST", "/api/client/complete-onboarding").first().json().toObject();
        EXPECT_EQ(answers.value("date_of_birth").toString(), QString::fromLatin1(c.sentDate));
        EXPECT_EQ(answers.value("allergies").toString(), QStringLiteral("Uova, Soia, kiwi"));
        // Not stored in the profile but derived again from the weights: 72.5 to 70 is a loss.
        EXPECT_EQ(answers.value("fitness_goal").toString(), QStringLiteral("lose"));
        EXPECT_EQ(answers.value("training_type").toString(), QStringLiteral("cardio"));
        EXPECT_EQ(answers.value("session_duration_minutes").toInt(), 45);
        EXPECT_EQ(answers.value("training_experience").toString(), QStringLiteral("2y_5y"));
        EXPECT_EQ(w.sent("POST", "/api/client/diet/self-assign").size(), 1);
    }
}

// The three saves are not equal when they fail. A refusal of the answers stops everything and
// keeps the sheet open, a failed goal weight is not reported, and refused targets show a message
// but still close the sheet with a positive answer.
TEST(DietWizards, BodyWizardFailuresSayWhyAndATargetsRefusalStillCloses)
{
    struct Case {
        Reply answers, goal, targets;
        const char* message;
        bool closes;
    };
    // The middle case fails twice, with the goal weight at 500 and the targets at 403; the only
    // message expected is the one about the nutritionist, in the wizard's own words instead of the
    // server's detail. In the other two cases the detail is appended to a prefix.
    const Case cases[] = {
        {Reply::json(QJsonObject{{"detail", "Dati non validi"}}, 422), Reply::json(QJsonObject{}),
         Reply::json(QJsonObject{}), "Errore salvataggio profilo: Dati non validi", false},
        {Reply::json(QJsonObject{}), Reply::json(QJsonObject{{"detail", "x"}}, 500),
         Reply::json(QJsonObject{{"detail", "Hai un nutrizionista: contatta il tuo nutrizionista"}}, 403),
         "Hai un nutrizionista assegnato: i target macro li imposta lui.", true},
        {Reply::json(QJsonObject{}), Reply::json(QJsonObject{}),
         Reply::json(QJsonObject{{"detail", "Target fuori scala"}}, 400),
         "Errore salvataggio target: Target fuori scala", true},
    };
    for (const Case& c : cases) {
        WizardWindow w;
        // These replace the successful answers registered by the window's constructor, and must be
        // set before the save starts.
        w.app.backend().on("POST", "/api/client/complete-onboarding", c.answers);
        w.app.backend().on("POST", "/api/client/weight-goal", c.goal);
        w.app.backend().on("POST", "/api/client/diet/self-assign", c.targets);
        auto outcome = std::make_shared<WizardOutcome>();
        auto task = dietWizardAwait(showDietBodyWizard(&w.window, w.app.container(), clientDietHost()), outcome);
        Q_UNUSED(task);
        ASSERT_TRUE(waitUntil([&] { return w.find<DietOnboardingWizard>("dietOnboardingWizard"); }));
        bodyWizardFill(w, {"F", 40, "60", "165", "sedentary", "58"});
        auto* save = w.find<PrimaryButton>("wizardNextButton");
        save->click();
        // Loading has to begin within the click itself, before control returns to the event loop,
        // or a quick second press could slip through.
        EXPECT_TRUE(save->isLoading());
        ASSERT_TRUE(waitUntil([&] { return w.snack() == QString::fromUtf8(c.message); }, 10000)) << c.message;
        if (c.closes) {
            ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 10000));
            EXPECT_EQ(outcome->answer, std::optional<bool>(true));
            EXPECT_EQ(w.sent("POST", "/api/client/diet/self-assign").size(), 1);
            continue;
        }
        // The answers' failure stops the save on the last step, ready for another try.
        EXPECT_FALSE(outcome->done);
        EXPECT_FALSE(save->isLoading());
        EXPECT_TRUE(save->isEnabled());
        EXPECT_EQ(w.label("wizardStepTitle"), QStringLiteral("Il tuo piano"));
        // The answers are sent first and the other two wait for them, so their refusal must leave
        // the goal weight and the targets unsent.
        EXPECT_TRUE(w.sent("POST", "/api/client/weight-goal").isEmpty());
        EXPECT_TRUE(w.sent("POST", "/api/client/diet/self-assign").isEmpty());
        w.app.backend().on("POST", "/api/client/complete-onboarding", Reply::json(QJsonObject{}));
        save->click();
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 10000));
        // The retry starts over from the answers, hence two requests there, while the targets were
        // reached only on the second attempt.
        EXPECT_EQ(w.sent("POST", "/api/client/complete-onboarding").size(), 2);
        EXPECT_EQ(w.sent("POST", "/api/client/diet/self-assign").size(), 1);
    }
}

// Closing the sheet during a save must not cut the chain of requests short, but its effects on the
// screen are dropped.
TEST(DietWizards, ASheetClosedMidSaveFinishesItsRequestsButShowsAndInvalidatesNothing)
{
    WizardWindow w;
    // The delay is far longer than the waits in this test, so the first request stays open until
    // answerDelayedNow() releases it.
    w.app.backend().on("POST", "/api/client/complete-onboarding",
                       Reply::json(QJsonObject{}).withDelay(60000));
    // Refused on purpose: with the sheet open this answer shows a message, so the silence checked
    // at the end proves something.
    w.app.backend().on("POST", "/api/client/diet/self-assign",
                       Reply::json(QJsonObject{{"detail", "Target fuori scala"}}, 400));
    wizardDietScreen(w);
    w.click("guidedSetupButton");
    ASSERT_TRUE(waitUntil([&] { return w.find<DietOnboardingWizard>("dietOnboardingWizard"); }));
    bodyWizardFill(w, {"F", 40, "60", "165", "sedentary", "58"});
    const int reads = int(w.sent("GET", "/api/client/data").size());
    w.click("wizardNextButton");
    w.click("wizardCloseButton");
    // Closed while the first save is held; then it answers and the rest runs.
    ASSERT_TRUE(waitUntil([&] { return w.sent("POST", "/api/client/complete-onboarding").size() == 1; }, 10000));
    // The first answer is still held, and the targets must not overtake it.
    EXPECT_TRUE(w.sent("POST", "/api/client/diet/self-assign").isEmpty());
    w.app.backend().answerDelayedNow();
    // A recorded request is not yet an answered one. Waiting until nothing is in flight makes sure
    // the refusal has come back before the test looks for its effects.
    ASSERT_TRUE(waitUntil([&] {
        return w.sent("POST", "/api/client/diet/self-assign").size() == 1 && w.app.api()->requestsInFlight() == 0;
    }, 10000));
    EXPECT_EQ(w.sent("POST", "/api/client/weight-goal").size(), 1);
    // Nothing follows the last answer: no message, no fresh read, no preferences wizard.
    EXPECT_FALSE(waitUntil([&] {
        return !w.snack().isEmpty() || int(w.sent("GET", "/api/client/data").size()) > reads ||
               w.find<DietPreferencesWizard>("dietPreferencesWizard") != nullptr;
    }, 300));
}

// ---- preferences

namespace {

// Moves on one step, but insists first that the step is complete, since a press on a disabled
// button would silently leave the wizard where it was.
void preferencesStep(WizardWindow& w)
{
    ASSERT_TRUE(w.nextEnabled());
    w.click("wizardNextButton");
}

} // namespace

TEST(DietWizards, PreferencesComeBackAsStoredAndSaveOnceWithTheRoundedMinutes)
{
    WizardWindow w;
    // The delay keeps the first save open long enough for the second press to land in the middle
    // of it.
    w.app.backend().on("POST", "/api/client/complete-onboarding",
                       Reply::json(QJsonObject{}).withDelay(300));
    // Mixes usable and unusable values: "Dolce" has a chip and the other two tastes do not, "tre"
    // is no number, and 150 lies beyond the slider's end at 120.
    const ClientProfile profile = wizardStoredProfile(QJsonObject{
        {"taste_preferences", "Dolce, Mediterraneo, Asiatico"}, {"meal_frequency", "tre"},
        {"cooking_time_minutes", 150}});
    auto outcome = std::make_shared<WizardOutcome>();
    auto task = dietWizardAwait(showDietPreferencesWizard(&w.window, w.app.container(), clientDietHost(), profile),
                                outcome);
    Q_UNUSED(task);
    ASSERT_TRUE(waitUntil([&] { return w.find<DietPreferencesWizard>("dietPreferencesWizard"); }));
    auto* wizard = w.find<DietPreferencesWizard>("dietPreferencesWizard");
    EXPECT_EQ(w.label("wizardStepCaption"), QStringLiteral("Passaggio 1 di 4"));
    EXPECT_TRUE(w.button("taste_Dolce")->isChecked());
    EXPECT_TRUE(w.button("taste_Altro")->isChecked());
    EXPECT_FALSE(w.button("taste_Salato")->isChecked());
    EXPECT_EQ(w.find<QLineEdit>("otherTastesField")->text(), QStringLiteral("Mediterraneo, Asiatico"));
    // "tre" and 150 are ignored.
    EXPECT_FALSE(wizard->mealsPerDay().has_value());
    // An unusable time falls back to 30 instead of being clamped to 120, the same default that a
    // wizard without a profile starts with.
    EXPECT_DOUBLE_EQ(wizard->cookingMinutes(), 30);
    preferencesStep(w);
    // Since "tre" was ignored, the number of meals counts as unanswered and blocks the step until
    // one is picked.
    EXPECT_FALSE(w.nextEnabled());
    w.find<QComboBox>("mealsPerDayBox")->setCurrentIndex(3);
    ASSERT_TRUE(w.nextEnabled());
    // Back and forward again keeps the number.
    w.click("wizardBackButton");
    preferencesStep(w);
    EXPECT_EQ(w.find<QComboBox>("mealsPerDayBox")->currentText(), QStringLiteral("4"));
    preferencesStep(w);
    QSlider* slider = wizard->cookingSlider();
    slider->setFocus();
    // The keys show the slider's range and step: End goes to the maximum, labelled "120+", one
    // press down gives 115, and one up returns to the maximum, which the recap and the request
    // then use.
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(w.label("cookingMinutesLabel"), QStringLiteral("120+"));
    QTest::keyClick(slider, Qt::Key_Down);
    EXPECT_EQ(w.label("cookingMinutesLabel"), QStringLiteral("115"));
    QTest::keyClick(slider, Qt::Key_Up);
    preferencesStep(w);
    EXPECT_EQ(w.label("recapTastes"), QStringLiteral("Dolce, Mediterraneo, Asiatico"));
    EXPECT_EQ(w.label("recapMeals"), QStringLiteral("4"));
    EXPECT_EQ(w.label("recapTime"), QStringLiteral("120+ min / giorno"));
    auto* save = w.find<PrimaryButton>("wizardNextButton");
    EXPECT_EQ(save->label(), QStringLiteral("Salva preferenze"));
    save->click();
    save->click();
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 10000));
    EXPECT_EQ(outcome->answer, std::optional<bool>(true));
    const auto sent = w.sent("POST", "/api/client/complete-onboarding");
    // Asserted, not just expected, because first() below needs an element; it is also the check
    // that the second press sent nothing.
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.first().json().toObject();
    EXPECT_EQ(body.value("taste_preferences").toString(), QStringLiteral("Dolce, Mediterraneo, Asiatico"));
    EXPECT_TRUE(body.value("meal_frequency").isString());
    EXPECT_EQ(body.value("meal_frequency").toString(), QStringLiteral("4"));
    // The plus sign exists only in the labels; the request carries the plain number 120.
    EXPECT_EQ(body.value("cooking_time_minutes").toInt(), 120);
    // Just the three preferences are sent, so this save repeats no answer of the body wizard even
    // though both use the same address.
    EXPECT_EQ(body.keys().size(), 3);
}

// Compares a profile that holds the old "no preference" text with no profile at all, and checks
// that the words shown for an empty choice are never sent as if they were a taste.
TEST(DietWizards, PreferencesWithNothingChosenStoreNoTasteAndReadTheOldTextAsNone)
{
    struct Case {
        std::optional<QString> stored;
        const char* pick[2];
        // The two texts differ only for the empty choice: the recap reads "Nessuna preferenza"
        // while the request holds an empty string.
        const char* recap;
        const char* sent;
    };
    const Case cases[] = {
        {QStringLiteral("Nessuna preferenza"), {nullptr, nullptr}, "Nessuna preferenza", ""},
        {std::nullopt, {"taste_Vegano", "taste_Dolce"}, "Vegano, Dolce", "Vegano, Dolce"},
    };
    for (const Case& c : cases) {
        WizardWindow w;
        std::optional<ClientProfile> profile;
        if (c.stored)
            profile = wizardStoredProfile(QJsonObject{{"taste_preferences", *c.stored}, {"meal_frequency", "4"},
                                                      {"cooking_time_minutes", 45}});
        auto outcome = std::make_shared<WizardOutcome>();
        auto task = dietWizardAwait(
            showDietPreferencesWizard(&w.window, w.app.container(), clientDietHost(), profile), outcome);
        Q_UNUSED(task);
        ASSERT_TRUE(waitUntil([&] { return w.find<DietPreferencesWizard>("dietPreferencesWizard"); }));
        // The stored "Nessuna preferenza" must not be taken for a taste without a chip, which
        // would land in the free text and switch "Altro" on.
        for (const QString& t : DietPreferencesWizard::tasteOptions())
            EXPECT_FALSE(w.button(QStringLiteral("taste_") + t)->isChecked()) << t.toStdString();
        EXPECT_FALSE(w.button("taste_Altro")->isChecked());
        for (const char* pick : c.pick)
            if (pick)
                w.click(QString::fromLatin1(pick));
        // "Altro" with only blanks adds nothing.
        EXPECT_TRUE(w.find<QWidget>("otherTastesBox")->isHidden());
        w.click("taste_Altro");
        EXPECT_FALSE(w.find<QWidget>("otherTastesBox")->isHidden());
        w.type("otherTastesField", "   ");
        preferencesStep(w);
        // The stored profile already has four meals; without a profile a number must be picked or
        // the step stays locked.
        if (!c.stored)
            w.find<QComboBox>("mealsPerDayBox")->setCurrentIndex(1);
        preferencesStep(w);
        preferencesStep(w);
        EXPECT_EQ(w.label("recapTastes"), QString::fromUtf8(c.recap));
        EXPECT_EQ(w.label("recapTime"), c.stored ? QStringLiteral("45 min / giorno") : QStringLiteral("30 min / giorno"));
        w.click("wizardNextButton");
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 10000));
        const QJsonObject body = w.sent("POST", "/api/client/complete-onboarding").first().json().toObject();
        // The type is checked first because toString() gives an empty string for an absent key as
        // well; the empty text must really be sent.
        EXPECT_TRUE(body.value("taste_preferences").isString());
        EXPECT_EQ(body.value("taste_preferences").toString(), QString::fromUtf8(c.sent));
    }
}

// Unlike refused targets in the body wizard, a failure here means nothing was stored, so the sheet
// stays open with its choices and its button usable again.
TEST(DietWizards, AFailedPreferencesSaveStaysOnTheRecapForAnotherTry)
{
    WizardWindow w;
    w.app.backend().on("POST", "/api/client/complete-onboarding",
                       Reply::json(QJsonObject{{"detail", "Servizio non disponibile"}}, 503));
    auto outcome = std::make_shared<WizardOutcome>();
    auto task = dietWizardAwait(showDietPreferencesWizard(&w.window, w.app.container(), clientDietHost()), outcome);
    Q_UNUSED(task);
    ASSERT_TRUE(waitUntil([&] { return w.find<DietPreferencesWizard>("dietPreferencesWizard"); }));
    w.click("taste_Salato");
    preferencesStep(w);
    w.find<QComboBox>("mealsPerDayBox")->setCurrentIndex(2);
    preferencesStep(w);
    preferencesStep(w);
    auto* save = w.find<PrimaryButton>("wizardNextButton");
    save->click();
    ASSERT_TRUE(waitUntil([&] {
        return w.snack() == QStringLiteral("Errore salvataggio preferenze: Servizio non disponibile");
    }, 10000));
    EXPECT_FALSE(outcome->done);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(w.label("recapTastes"), QStringLiteral("Salato"));
    // Index 2 of the box is the entry "3", just as index 3 is "4" in the earlier test.
    EXPECT_EQ(w.label("recapMeals"), QStringLiteral("3"));
}

// ---- chart

TEST(DietWizards, TheChartPaintsItsPointsOnTheScaleAndNothingWhenTooSmall)
{
    // The colour is passed to the painter and compared with the pixels, so the checks do not
    // depend on its actual value.
    const QColor accent = DietOnboardingWizard::goalColour(QStringLiteral("cut"));
    auto render = [&](QSize size, double current, double target) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents; clearing it first makes any non-transparent pixel
        // proof that the chart painted there.
        image.fill(Qt::transparent);
        QPainter p(&image);
        WeightGoalChart::paint(p, size, current, target, accent);
        // The painter must be finished before the image is handed back, because an image may not
        // go away while a painter is still active on it.
        p.end();
        return image;
    };
    auto blank = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    return false;
        return true;
    };
    // The margins are 16 on the left and right and 26 above and below. A width of 32 or a height
    // of 52 therefore leaves a plot of zero size, while a width of 33 leaves one pixel and must
    // paint.
    EXPECT_TRUE(blank(render(QSize(32, 160), 80, 75)));
    EXPECT_TRUE(blank(render(QSize(300, 52), 80, 75)));
    EXPECT_FALSE(blank(render(QSize(33, 160), 80, 75)));

    // 80 to 75 in a 300 x 160 box: plot 268 x 108 from (16, 26); today at 1/7, the goal at 6/7.
    const QImage chart = render(QSize(300, 160), 80, 75);
    // The sevenths fit a scale from 81 down to 74: 80 is one unit below the top and 75 is six.
    // With a height of 108 the dots sit at about y = 41.4 and y = 118.6.
    const double h = 160 - 52;
    const QPointF today(16, 26 + h / 7);
    const QPointF goal(284, 26 + 6 * h / 7);
    auto pixelAt = [&](QPointF p) { return QColor(chart.pixel(int(std::floor(p.x())), int(std::floor(p.y())))); };
    for (const QPointF& at : {today, goal}) {
        // The dark centre of the dot (radius 2.5), its accent ring (radius 5) around it.
        EXPECT_EQ(pixelAt(at).name(), AppColors::menuSurface.name());
        // 3.75 is halfway between the two radii, 2.5 and 5, so the sample falls in the middle of
        // the ring, clear of its smoothed edges.
        EXPECT_EQ(pixelAt(at + QPointF(0, 3.75)).name(), accent.name());
        EXPECT_EQ(pixelAt(at - QPointF(0, 3.75)).name(), accent.name());
    }
    // No dot where the other weight would sit.
    EXPECT_NE(pixelAt(QPointF(16, goal.y())).name(), AppColors::menuSurface.name());

    // Without a goal: only the faint dashed middle line, no dots.
    const QImage flat = render(QSize(300, 160), 80, 0);
    EXPECT_GT(qAlpha(flat.pixel(18, 80)), 0);
    EXPECT_EQ(qAlpha(flat.pixel(18, 70)), 0);
    // The place where today's dot sits in the chart above has to stay empty here.
    EXPECT_EQ(qAlpha(flat.pixel(16, int(std::floor(today.y())))), 0);
}

TEST(DietWizards, TheStepBarLightsTheStepsUpToTheCurrentOne)
{
    // The first argument is the current step, counted from 0, and the second the number of steps,
    // so step 3 lights four segments of six.
    OnboardingStepBar bar(0, 6);
    bar.resize(600, 4);
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    auto lit = [&](int current) {
        bar.setCurrent(current);
        // Wiped before each drawing, or segments lit by an earlier call would still be counted.
        image.fill(Qt::transparent);
        bar.render(&image);
        int count = 0;
        for (const QRectF& r : bar.segments())
            count += QColor(image.pixel(r.center().toPoint())).name() == AppColors::primary.name();
        return count;
    };
    EXPECT_EQ(lit(0), 1);
    EXPECT_EQ(lit(3), 4);
    EXPECT_EQ(lit(5), 6);
}

// ---- how the steps look at 1280 x 720

TEST(DietWizards, EveryStepFitsTheWindowAt1280By720)
{
    // One window shows both wizards in turn, and each step is measured with typical answers filled
    // in, including the optional boxes that make a step taller.
    WizardWindow w;
    // The pictures go into the system's temporary folder to be looked at by eye; the test itself
    // judges only sizes and positions.
    const QString dir = QDir::temp().filePath(QStringLiteral("diet_wizard_shots"));
    QDir().mkpath(dir);
    auto check = [&](const QString& name) {
        // Pending layout and paint events are handled first, otherwise the positions could still
        // be those of the previous step.
        QCoreApplication::processEvents();
        auto* next = w.find<QWidget>("wizardNextButton");
        // Translates the button's corner into window coordinates, because its own geometry is
        // relative to its parent and says nothing about the window's edge.
        const QRect inWindow(next->mapTo(&w.window, QPoint(0, 0)), next->size());
        EXPECT_TRUE(QRect(0, 0, 1280, 720).contains(inWindow)) << name.toStdString();
        // The button could also fit because the content was squeezed; a minimum height for the
        // scroll area rules that out.
        EXPECT_GT(w.find<QWidget>("wizardScroll")->height(), 300) << name.toStdString();
        const QImage shot = w.window.grab().toImage();
        // A grabbed picture is measured in device pixels, so this holds only at a scale factor of
        // 1.
        EXPECT_EQ(shot.size(), QSize(1280, 720));
        shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    auto body = std::make_shared<WizardOutcome>();
    auto bodyTask = dietWizardAwait(showDietBodyWizard(&w.window, w.app.container(), clientDietHost()), body);
    Q_UNUSED(bodyTask);
    ASSERT_TRUE(waitUntil([&] { return w.find<DietOnboardingWizard>("dietOnboardingWizard"); }));
    w.click("sexTile_F");
    bodyWizardSelectYear(w, QDate::currentDate().year() - 34);
    check("body_0");
    w.click("wizardNextButton");
    w.type("weightField", "64,5");
    w.type("heightField", "168");
    check("body_1");
    w.click("wizardNextButton");
    w.click("activity_moderate");
    w.click("training_mixed");
    w.click("session_60");
    check("body_2");
    w.click("wizardNextButton");
    w.type("goalWeightField", "60");
    check("body_3");
    w.click("wizardNextButton");
    w.click("allergy_Lattosio");
    w.click("allergy_Altro");
    w.type("otherAllergiesField", "Kiwi");
    check("body_4");
    w.click("wizardNextButton");
    check("body_5");
    w.click("wizardCloseButton");
    // The first sheet must be closed before the second opens: both use the same names for their
    // buttons, and the lookup returns the first visible match.
    ASSERT_TRUE(waitUntil([&] { return body->done; }));

    auto prefs = std::make_shared<WizardOutcome>();
    auto prefsTask = dietWizardAwait(showDietPreferencesWizard(&w.window, w.app.container(), clientDietHost()), prefs);
    Q_UNUSED(prefsTask);
    ASSERT_TRUE(waitUntil([&] {
        auto* p = w.find<DietPreferencesWizard>("dietPreferencesWizard");
        // Existing is not enough here, since the measurements below need the sheet to be on
        // screen.
        return p && p->isVisible();
    }));
    w.click("taste_Proteico");
    w.click("taste_Altro");
    w.type("otherTastesField", "Mediterraneo");
    check("preferences_0");
    w.click("wizardNextButton");
    w.find<QComboBox>("mealsPerDayBox")->setCurrentIndex(3);
    check("preferences_1");
    w.click("wizardNextButton");
    check("preferences_2");
    w.click("wizardNextButton");
    check("preferences_3");
}
