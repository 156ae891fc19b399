/*
 * Tests the functions that turn workout and split records into what the list shows: colours,
 * labels, search results, schedules and preview lines. Each test passes small JSON records or
 * plain values straight to the workoutlist functions and compares the returned values, so no
 * window or backend is involved. Many records mix in numeric ids, missing fields and entries of
 * the wrong type, to pin down how each is read.
 */
#include "core/theme/theme.h"
#include "core/theme/workout_list_palette.h"
#include "features/workouts/list/workout_list_logic.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace wl = workoutlist;

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object without an
// error, so a typo in a test record shows up only as missing fields.
QJsonObject logicJson(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Texts that fit several rows fix the order of the rows: "Medio-Avanzato" is purple although
// "Intermedio" is yellow, and "Gambe e Petto" is orange although "Petto" alone is blue. "EXPERT"
// shows that case is ignored.
TEST(WorkoutListLogic, ColoursFollowTheFirstMatchingRow)
{
    struct Colour {
        const char* text;
        QColor colour;
    };
    for (const Colour& c : {Colour{"Intermedio", WorkoutListPalette::yellow},
                            Colour{"Medio-Avanzato", WorkoutListPalette::purple},
                            Colour{"Principiante", WorkoutListPalette::green},
                            Colour{"EXPERT", WorkoutListPalette::purple},
                            Colour{"Boh", WorkoutListPalette::neutralText}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wl::difficultyColors(QString::fromUtf8(c.text)).text, c.colour);
    }
    // The fill is the text colour at 15% opacity; an empty difficulty gets a faint white instead.
    EXPECT_EQ(wl::difficultyColors("Facile").fill, AppColors::withOpacity(WorkoutListPalette::green, 0.15));
    EXPECT_EQ(wl::difficultyColors("").fill, AppColors::white(0.06));
    for (const Colour& c : {Colour{"Gambe e Petto", WorkoutListPalette::orange},
                            Colour{"Back & Biceps", WorkoutListPalette::green},
                            Colour{"Upper Body", WorkoutListPalette::orange},
                            Colour{"Warm up", WorkoutListPalette::cyan},
                            Colour{"Petto", WorkoutListPalette::blue},
                            Colour{"Spalle", WorkoutListPalette::purple},
                            Colour{"Core", WorkoutListPalette::yellow},
                            Colour{"HIIT", WorkoutListPalette::red}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wl::muscleGroupColor(QString::fromUtf8(c.text)), c.colour);
    }
}

TEST(WorkoutListLogic, DurationsSearchAndTodayFirst)
{
    // A number gets the unit added, text that already has it is not given a second one, and both
    // empty text and null show a dash.
    EXPECT_EQ(wl::durationLabel(45), "45 min");
    EXPECT_EQ(wl::durationLabel("45 min"), "45 min");
    EXPECT_EQ(wl::durationLabel(""), "— min");
    EXPECT_EQ(wl::durationLabel(QJsonValue()), "— min");
    EXPECT_EQ(wl::queryOf("   "), "");
    // The number 5 is not a workout and is skipped. today_workout_id is the text "3" while the
    // workout has the number 3, so ids have to match across both types.
    const QJsonObject record = logicJson(R"({"workouts": [{"id": 1, "title": "Push Day"},
        {"id": 2}, {"id": 3, "title": "Pull"}, 5], "today_workout_id": "3"})");
    // The query is trimmed and matched regardless of case, so "  PUSH " finds "Push Day"; workout
    // 2 has no title and drops out.
    QList<QJsonObject> shown = wl::visibleWorkouts(record, wl::queryOf("  PUSH "));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].value("title").toString(), "Push Day");
    shown = wl::visibleWorkouts(record, QString());
    // Without a query the untitled workout stays. Today's workout moves to the front and the
    // others keep their order: 3, 1, 2.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].value("id").toInt(), 3);
    EXPECT_EQ(shown[1].value("id").toInt(), 1);
    EXPECT_EQ(shown[2].value("id").toInt(), 2);
    // No today: the backend's order.
    const QJsonObject plain = logicJson(R"({"workouts": [{"id": 1}, {"id": 3}], "today_workout_id": null})");
    EXPECT_FALSE(wl::todayWorkoutId(plain).has_value());
    EXPECT_EQ(wl::visibleWorkouts(plain, {})[0].value("id").toInt(), 1);
}

TEST(WorkoutListLogic, SplitCardsAndTheEditorsSchedule)
{
    const QList<QJsonObject> workouts = wl::mapsOf(QJsonDocument::fromJson(R"([
        {"id": "a", "title": "Push A"}, {"id": "b", "title": "Pull B"},
        {"id": "f", "title": "Full Body 1"}, {"id": "u", "title": "Upper"}, {"id": 12, "title": "Legs"}])")
                                                       .array());
    struct SplitCase {
        const char* split;
        int days;
        const char* label;
    };
    // Days are counted by non-empty ids: "gone" counts although no workout has that id, "" does
    // not, and even key "9" does. The label comes from the titles found, where a full body workout
    // outranks an upper one.
    for (const SplitCase& c : {SplitCase{R"({"name": "x"})", 0, "Custom"},
                               SplitCase{R"({"schedule": {"0": "a", "2": "b"}})", 2, "Push/Pull/Legs"},
                               SplitCase{R"({"schedule": {"1": "u", "3": "f"}})", 2, "Full Body"},
                               SplitCase{R"({"schedule": {"1": "u", "3": "gone", "4": ""}})", 2, "Upper/Lower"},
                               SplitCase{R"({"schedule": {"1": 12, "9": "x"}})", 2, "Custom"}}) {
        SCOPED_TRACE(c.split);
        const QJsonObject split = logicJson(c.split);
        EXPECT_EQ(wl::daysPerWeek(split), c.days);
        EXPECT_EQ(wl::splitTypeLabel(split, workouts), c.label);
    }
    // The editor has slots for the seven days, 0 to 6, so key "7" is dropped. The number 12 is
    // turned into text, and an empty id becomes a free day.
    const wl::DaySchedule days =
        wl::editorSchedule(logicJson(R"({"schedule": {"0": "a", "3": 12, "5": "", "7": "b"}})"));
    EXPECT_EQ(days[0], std::optional<QString>("a"));
    EXPECT_EQ(days[3], std::optional<QString>("12"));
    EXPECT_FALSE(days[5].has_value());
    const auto record = wl::scheduleRecord(days);
    // Free days are left out and the rest come in day order, leaving days 0 and 3.
    ASSERT_EQ(record.size(), 2);
    EXPECT_EQ(record[0], (QPair<QString, QString>("0", "a")));
    EXPECT_EQ(record[1], (QPair<QString, QString>("3", "12")));
    EXPECT_TRUE(wl::scheduleRecord(wl::editorSchedule(std::nullopt)).isEmpty());
    // Index 0 is Monday: 2 gives Wednesday and 6 gives Sunday.
    EXPECT_EQ(wl::longDayNames()[2], "Mercoledì");
    EXPECT_EQ(wl::shortDayNames()[6], "Dom");
}

// Covers planned workouts and finished ones, which are told apart by whether an exercise carries
// performance records.
TEST(WorkoutListLogic, PreviewLinesTargetsAndSetsDone)
{
    const QJsonObject plain = logicJson(R"({"exercises": [{"exercise_name": "Curl"},
        {"name": "Squat", "sets": 5, "target_reps": "AMRAP", "rest_seconds": 120, "muscle_group": "Gambe"}]})");
    EXPECT_FALSE(wl::isCompletedReview(plain));
    EXPECT_FALSE(wl::isCompletedReview(QJsonObject{}));
    const QList<QJsonObject> ex = wl::mapsOf(plain.value("exercises"));
    EXPECT_EQ(wl::exerciseName(ex[0]), "Curl");
    EXPECT_EQ(wl::exerciseName(QJsonObject{}), "Esercizio");
    // "Curl" has no targets, so the defaults of 3 sets, 10 reps and 60 seconds fill the line, and
    // the muscle group is left out with its separator.
    EXPECT_EQ(wl::exerciseDetailLine(ex[0], false), "3 serie × 10 rep  •  60s riposo");
    EXPECT_EQ(wl::exerciseDetailLine(ex[1], false), "5 serie × AMRAP rep  •  120s riposo  •  Gambe");

    const QJsonObject done = logicJson(R"({"exercises": [{"name": "Panca"},
        {"name": "Squat", "muscle_group": "Gambe", "performance": [
            {"weight": 0, "reps": 12}, {"weight": "80", "reps": 8, "rpe": 9}, "x", {"rpe": "0"}]}]})");
    EXPECT_TRUE(wl::isCompletedReview(done));
    const QList<QJsonObject> dex = wl::mapsOf(done.value("exercises"));
    // Exercises without records still show their targets.
    EXPECT_EQ(wl::exerciseDetailLine(dex[0], true), "3 serie × 10 rep  •  60s riposo");
    // All four entries are counted as sets, including the one that is not a map.
    EXPECT_EQ(wl::exerciseDetailLine(dex[1], true), "4 serie svolte  •  Gambe");
    // Lines keep the position of their entry: "x" gives an empty line and the next one is still
    // Set 4. A weight of 0 is hidden, the text "80" is read as a weight, and an RPE of "0" is
    // dropped.
    EXPECT_EQ(wl::performanceLines(dex[1]),
              (QStringList{"Set 1   × 12", "Set 2   80kg × 8   ·  RPE 9", "", "Set 4"}));
}
