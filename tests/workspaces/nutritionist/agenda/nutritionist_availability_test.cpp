/*
 * Tests the editor for a nutritionist's weekly hours and session rate, opened in a sheet over a
 * scripted test backend. Each rig scripts the two reads, waits for the session, opens the editor
 * as either its sheet or its page kind and stores the value the sheet finishes with. The tests
 * follow one path: the week and rate are read, days and times are edited, and a save posts the
 * week first and the rate after it. Failures are placed at different points of that path to check
 * that unread defaults are never sent and that a failed save keeps the editor open. Days count
 * from 0 for Monday.
 */
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/loaded_area.h"
#include "kit/primary_button.h"
#include "kit/time_picker_dialog.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/nutritionist/agenda/nutritionist_availability_editor.h"
#include "workspaces/nutritionist/nutritionist_service_provider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// A signed-in nutritionist, the saved week and rate the stand-in answers, one editor.
struct AvailabilityRig {
    testutil::TestApp app;
    QWidget window;
    // A QPointer because the editor can be deleted with its sheet after a save, while the rig
    // lives on.
    QPointer<NutritionistAvailabilityEditor> editor;
    // Empty until the sheet finishes. The optional separates "still open" from a sheet that
    // finished with an empty QVariant.
    std::optional<QVariant> result;

    // The caller decides what the two reads answer; both posts succeed unless a test replaces
    // their replies later.
    AvailabilityRig(NutritionistAvailabilityEditor::Kind kind, Reply week, Reply rate)
    {
        app.storeSession("tok-n", testutil::TestApp::storedUser("N1", "sara", "tok-n", "nutritionist"));
        auto& b = app.backend();
        b.on("GET", "/api/nutritionist/availability", std::move(week));
        b.on("GET", "/api/nutritionist/session-rate", std::move(rate));
        b.on("POST", "/api/nutritionist/availability", Reply::json(QJsonObject{{"ok", true}}));
        b.on("POST", "/api/nutritionist/session-rate", Reply::json(QJsonObject{{"ok", true}}));
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(700, 800);
        new OverlayHost(&window);
        window.show();
        // Built after the session is restored and the replies are scripted, so its first reads
        // find both in place.
        editor = new NutritionistAvailabilityEditor(app.container(), app.container().read(nutritionistServiceProvider),
                                                    kind);
        SheetOptions options;
        options.isScrollControlled = true;
        AppSheet* sheet = OverlayHost::of(&window)->openSheet(editor, AppColors::surface, options);
        // The lambda writes into this rig, so it must be connected before anything can close the
        // sheet, and the rig has to stay at the same address.
        QObject::connect(sheet, &AppSheet::finished, [this](const QVariant& r) { result = r; });
        QApplication::processEvents();
    }
    // Clears the process-wide picker answer, which may refer to local variables of the test that
    // set it.
    ~AvailabilityRig() { setTimePickerAnswer({}); }
    bool settled() { return editor && !editor->isLoaded() ? editor->shownState() == QLatin1String("error") : true; }
    QList<standin::RecordedRequest> posts(const char* path)
    {
        return app.backend().requestsTo("POST", QLatin1String(path));
    }
    // The two chip texts as shown, so seconds that came from the server stay visible in the
    // comparison.
    QString times(int day) { return editor->startChip(day)->text() + "-" + editor->endChip(day)->text(); }
};

} // namespace

// An empty week and a null rate leave seven disabled days with default hours. Enabling one of them
// must send that day and no other.
TEST(NutritionistAvailability, NothingSavedGivesTheDefaultsAndSaturdayIsSentAlone)
{
    AvailabilityRig rig(NutritionistAvailabilityEditor::Kind::sheet, Reply::json(QJsonArray{}),
                        Reply::json(QJsonObject{{"session_rate", QJsonValue()}}));
    // Shown at once, but "Salva" waits for the reads.
    EXPECT_EQ(rig.editor->subtitle()->text(), "Imposta quando sei disponibile per consulenze");
    // Saving before the reads have ended could replace a stored week with defaults.
    EXPECT_FALSE(rig.editor->saveButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return rig.editor->isLoaded(); }));
    EXPECT_TRUE(rig.editor->saveButton()->isEnabled());
    for (int d = 0; d < 7; ++d) {
        EXPECT_FALSE(rig.editor->days()[d].enabled) << d;
        // Monday to Friday default to 09:00-17:00, Saturday and Sunday to 10:00-14:00.
        EXPECT_EQ(rig.times(d), d < 5 ? "09:00-17:00" : "10:00-14:00") << d;
    }
    EXPECT_EQ(rig.editor->rateField()->text(), "");
    rig.editor->daySwitch(5)->click();
    rig.editor->daySwitch(1)->click();
    rig.editor->daySwitch(1)->click(); // off again: never sent
    rig.editor->saveButton()->click();
    // The result arrives when the sheet closes, which here follows both posts, so the request
    // counts below are final.
    ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); }));
    ASSERT_EQ(rig.posts("/api/nutritionist/availability").size(), 1);
    // Disabled days are left out of the array altogether instead of being sent with a flag.
    EXPECT_EQ(rig.posts("/api/nutritionist/availability").first().body,
              QByteArray(R"({"availability":[{"day_of_week":5,"start_time":"10:00","end_time":"14:00"}]})"));
    ASSERT_EQ(rig.posts("/api/nutritionist/session-rate").size(), 1);
    // An empty field is sent as an explicit null. A missing key would read as undefined, for which
    // isNull is false.
    EXPECT_TRUE(rig.posts("/api/nutritionist/session-rate").first().json()["session_rate"].isNull());
    EXPECT_EQ(OverlayHost::of(&rig.window)->currentSnackText(), QString::fromUtf8("Disponibilità salvata!"));
}

// Feeds the editor a week with missing times, an end before its start and a day that is no
// integer, then edits part of it and checks what goes back.
TEST(NutritionistAvailability, SavedSlotsTheirFallbacksAndTimesSentBackAsTheyCame)
{
    // The order matters: days 2, 6 and 0 precede the bad entry 3.5 and are kept, while the valid
    // day 4 comes after it and is not read.
    const QJsonArray week{QJsonObject{{"day_of_week", 2}},
                          QJsonObject{{"day_of_week", 6}},
                          QJsonObject{{"day_of_week", 0}, {"start_time", "09:00:00"}, {"end_time", "08:00"}},
                          QJsonObject{{"day_of_week", 3.5}, {"start_time", "11:00"}},
                          QJsonObject{{"day_of_week", 4}, {"start_time", "12:00"}}};
    AvailabilityRig rig(NutritionistAvailabilityEditor::Kind::page, Reply::json(week),
                        Reply::json(QJsonObject{{"session_rate", 45}}));
    EXPECT_EQ(rig.editor->shownState(), "reading");
    ASSERT_TRUE(waitUntil([&] { return rig.editor->isLoaded(); }));
    EXPECT_EQ(rig.editor->subtitle()->text(), "Quando sei disponibile per consulenze");
    EXPECT_TRUE(rig.editor->days()[2].enabled);
    EXPECT_EQ(rig.times(2), "09:00-17:00");
    EXPECT_EQ(rig.times(6), "09:00-17:00"); // a Sunday without times: not the weekend's default
    // Times are kept as received, with seconds and with an end before the start; nothing is
    // reordered or normalised on reading.
    EXPECT_EQ(rig.times(0), "09:00:00-08:00");
    // The reading stopped at the day that is no integer: Thursday and Friday stay off.
    EXPECT_FALSE(rig.editor->days()[3].enabled);
    EXPECT_FALSE(rig.editor->days()[4].enabled);
    EXPECT_EQ(rig.editor->rateField()->text(), "45.00");
    // The picker opens on 9:00 for "09:00:00"; a dismissed picker changes nothing.
    std::optional<QTime> opened;
    // Records the time the picker was opened with and returns nothing, which stands for a
    // dismissal.
    setTimePickerAnswer([&](QTime initial) -> std::optional<QTime> {
        opened = initial;
        return std::nullopt;
    });
    rig.editor->startChip(0)->click();
    // The click starts the pick asynchronously, so the test waits until the answer function has
    // been called.
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(*opened, QTime(9, 0));
    EXPECT_EQ(rig.times(0), "09:00:00-08:00");
    setTimePickerAnswer([](QTime) -> std::optional<QTime> { return QTime(18, 0); });
    // The second argument false picks the start of the day: 09:00 becomes 18:00 and the end stays
    // at 17:00.
    testutil::run(rig.editor->pickTime(2, false));
    EXPECT_EQ(rig.times(2), "18:00-17:00");
    // The rate: a decimal comma reads, letters are refused and block "Salva".
    QTest::keyClicks(rig.editor->rateField(), "x");
    EXPECT_TRUE(rig.editor->rateError()->isVisibleTo(rig.editor));
    EXPECT_FALSE(rig.editor->saveButton()->isEnabled());
    rig.editor->rateField()->clear();
    QTest::keyClicks(rig.editor->rateField(), "45,50");
    EXPECT_FALSE(rig.editor->rateError()->isVisibleTo(rig.editor));
    EXPECT_EQ(rig.editor->rate(), std::optional<double>(45.5));
    rig.editor->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); }));
    // The days go out in weekday order, 0, 2, 6, though they were read as 2, 6, 0. The untouched
    // Monday keeps "09:00:00", and Sunday carries the hours that were filled in on reading.
    EXPECT_EQ(rig.posts("/api/nutritionist/availability").first().body,
              QByteArray(R"({"availability":[{"day_of_week":0,"start_time":"09:00:00","end_time":"08:00"},)"
                         R"({"day_of_week":2,"start_time":"18:00","end_time":"17:00"},)"
                         R"({"day_of_week":6,"start_time":"09:00","end_time":"17:00"}]})"));
    EXPECT_EQ(rig.posts("/api/nutritionist/session-rate").first().json()["session_rate"].toDouble(), 45.5);
}

// Runs both kinds through a failed read of the week, then through a retry that succeeds.
TEST(NutritionistAvailability, AFailedReadNeverLetsTheDefaultsOverwriteTheSavedWeek)
{
    for (auto kind : {NutritionistAvailabilityEditor::Kind::sheet, NutritionistAvailabilityEditor::Kind::page}) {
        AvailabilityRig rig(kind, Reply::json(QJsonObject{{"detail", "boom"}}, 500),
                            Reply::json(QJsonObject{{"session_rate", 30}}));
        ASSERT_TRUE(waitUntil([&] { return rig.editor->shownState() == QLatin1String("error"); }));
        EXPECT_FALSE(rig.editor->saveButton()->isEnabled());
        // Called directly, past the disabled button, to show that the method has its own guard.
        testutil::run(rig.editor->save());
        EXPECT_TRUE(rig.posts("/api/nutritionist/availability").isEmpty());
        // The page stops at the failed week; the sheet reads the rate all the same.
        EXPECT_EQ(rig.app.backend().requestsTo("GET", "/api/nutritionist/session-rate").size(),
                  kind == NutritionistAvailabilityEditor::Kind::sheet ? 1 : 0);
        // "Riprova" reads again.
        rig.app.backend().on("GET", "/api/nutritionist/availability",
                             Reply::json(QJsonArray{QJsonObject{{"day_of_week", 1}}}));
        // The retry must repeat the whole load: the page reads the rate for the first time here,
        // and both kinds end with 30.00.
        Q_EMIT rig.editor->area()->retryRequested();
        ASSERT_TRUE(waitUntil([&] { return rig.editor->isLoaded(); }));
        EXPECT_EQ(rig.editor->shownState(), "ready");
        EXPECT_TRUE(rig.editor->days()[1].enabled);
        EXPECT_EQ(rig.editor->rateField()->text(), "30.00");
        EXPECT_TRUE(rig.editor->saveButton()->isEnabled());
    }
}

// The week and the rate are separate posts, so the first can be stored while the second fails. The
// editor must then stay open with its values so that the user can save again.
TEST(NutritionistAvailability, ARateFailureAfterTheWeekKeepsTheEditor)
{
    // The rate reply has no "session_rate" key, and the load still completes.
    AvailabilityRig rig(NutritionistAvailabilityEditor::Kind::sheet,
                        Reply::json(QJsonArray{QJsonObject{{"day_of_week", 0}}}), Reply::json(QJsonObject{}));
    // Replaced after the rig is built, which is early enough because nothing is posted before a
    // save.
    rig.app.backend().on("POST", "/api/nutritionist/session-rate", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    ASSERT_TRUE(waitUntil([&] { return rig.editor->isLoaded(); }));
    rig.editor->saveButton()->click();
    // The flag is set during the click itself, so the button is already blocked before any reply
    // arrives.
    EXPECT_TRUE(rig.editor->isSaving());
    EXPECT_FALSE(rig.editor->saveButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !rig.editor->isSaving(); }));
    EXPECT_EQ(rig.posts("/api/nutritionist/availability").size(), 1);
    EXPECT_EQ(rig.posts("/api/nutritionist/session-rate").size(), 1);
    // Still without a result: the failed save did not close the sheet.
    EXPECT_FALSE(rig.result.has_value());
    EXPECT_TRUE(rig.editor->days()[0].enabled);
    EXPECT_TRUE(rig.editor->saveButton()->isEnabled());
    EXPECT_TRUE(OverlayHost::of(&rig.window)->currentSnackText().startsWith("Errore: "));
    // A failed week sends no rate.
    rig.app.backend().on("POST", "/api/nutritionist/availability", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    // The second save posts the week again, raising its count to 2, and stops at that failure, so
    // the rate count remains 1.
    testutil::run(rig.editor->save());
    EXPECT_EQ(rig.posts("/api/nutritionist/availability").size(), 2);
    EXPECT_EQ(rig.posts("/api/nutritionist/session-rate").size(), 1);
}
