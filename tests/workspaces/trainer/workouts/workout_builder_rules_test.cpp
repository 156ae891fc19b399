/*
 * Pins down the rules that turn stored trainer data into schedules, exercise entries and request
 * bodies, without a window or a backend. Loose JSON goes in through the parse and stored
 * functions, and the result is checked both as a value and as the JSON written back. Schedule and
 * split bodies are compared as text, so key order counts there, while exercise bodies are compared
 * as parsed objects.
 */
#include "workspaces/trainer/workouts/workout_builder_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace tw = trainerworkouts;

namespace {

QJsonObject builderRulesJson(const OJson& value)
{
    // Parsing the written text back makes the comparison independent of key order. Text that is
    // not a JSON object gives an empty object.
    return QJsonDocument::fromJson(value.toJson()).object();
}

} // namespace

TEST(WorkoutScheduleRules, NamesNumbersAndRestAcrossBothForms)
{
    // Keys match in either language, whatever their case, outer blanks or missing accent: "
    // martedi " is day 2. The number 42 becomes the text "42". Upper-case "REST" stays as a value,
    // while "rest", null and the unknown "someday" leave no entry.
    const tw::DayMap named = tw::parseSchedule(QJsonObject{{"MONDAY", "w1"},
                                                           {" martedi ", "w2"},
                                                           {"Mercoledì", "REST"},
                                                           {"giovedi", "rest"},
                                                           {"9", 42},
                                                           {"domenica", QJsonValue::Null},
                                                           {"someday", "w5"}});
    EXPECT_EQ(named, (tw::DayMap{{1, "w1"}, {2, "w2"}, {3, "REST"}, {9, "42"}}));
    // Written back as the seven keys: day 9 is dropped, rest days are null.
    EXPECT_EQ(QString::fromUtf8(tw::writeSchedule(named).toJson()),
              R"({"1":"w1","2":"w2","3":"REST","4":null,"5":null,"6":null,"7":null})");

    // Day 2 is written three times: "a", then "b", then an empty id that clears it, so it is
    // absent from the result. The text entry is skipped without stopping the rest of the list, and
    // the numeric id 7 becomes "7".
    const QJsonArray list{QJsonObject{{"day", "Sabato"}, {"workout_id", 7}}, "not a map",
                          QJsonObject{{"day", 2}, {"workout_id", "a"}}, QJsonObject{{"day", "2"}, {"workout_id", "b"}},
                          QJsonObject{{"day", "tuesday"}, {"workout_id", ""}}, QJsonObject{{"day", 5}, {"workout_id", "c"}}};
    // A later entry of a day replaces the earlier one, a rest one too.
    EXPECT_EQ(tw::parseSchedule(list), (tw::DayMap{{5, "c"}, {6, "7"}}));
    EXPECT_TRUE(tw::parseSchedule(QJsonValue("lunedi")).isEmpty());
    EXPECT_TRUE(tw::parseSchedule(QJsonValue()).isEmpty());
}

TEST(WorkoutScheduleRules, ZeroBasedScheduleKeepsMondayAndEveryDay)
{
    // A key 0 with no key 7 marks the numbers as zero-based, so each moves up by one: 0 becomes
    // day 1 and 6 becomes day 7.
    const tw::DayMap days = tw::parseSchedule(QJsonObject{{"0", "mon"}, {"1", "tue"}, {"5", "sat"}, {"6", "sun"}});
    EXPECT_EQ(days, (tw::DayMap{{1, "mon"}, {2, "tue"}, {6, "sat"}, {7, "sun"}}));
    EXPECT_EQ(QString::fromUtf8(tw::writeSchedule(days).toJson()),
              R"({"1":"mon","2":"tue","3":null,"4":null,"5":null,"6":"sat","7":"sun"})");
    // With a day 7 the numbers are the days themselves; 0 is then simply not shown.
    EXPECT_EQ(tw::parseSchedule(QJsonObject{{"0", "x"}, {"7", "sun"}}), (tw::DayMap{{0, "x"}, {7, "sun"}}));
    EXPECT_EQ(QString::fromUtf8(tw::splitBody(" A ", "", {}).toJson()),
              R"({"name":" A ","description":"","days_per_week":7,"schedule":{"1":null,"2":null,"3":null,"4":null,"5":null,"6":null,"7":null}})");
}

TEST(WorkoutBuilderRules, StoredRepsSetRepsAndRefusedNumbers)
{
    // The target counts positions before the item is taken out. Moving 0 to 3 closes the gap
    // behind it, so it lands at 2; moving up to 0 needs no correction.
    EXPECT_EQ(tw::movedIndex(0, 3), 2);
    EXPECT_EQ(tw::movedIndex(3, 0), 0);
    // The numeric id 4 is sent as text, and a rest of 90.7 loses its fraction.
    const tw::BuilderExercise own = tw::storedBuilderExercise(
        QJsonObject{{"exercise_id", 4}, {"name", "Squat"}, {"sets", 3}, {"reps", 6}, {"rest", 90.7}, {"set_reps", QJsonArray{6, 8, 10}}});
    EXPECT_EQ(own.setReps, (QList<int>{6, 8, 10}));
    EXPECT_EQ(builderRulesJson(tw::builderExerciseBody(own)),
              (QJsonObject{{"exercise_id", "4"}, {"name", "Squat"}, {"sets", 3}, {"reps", 6}, {"rest", 90},
                           {"set_reps", QJsonArray{6, 8, 10}}}));
    // Without an exercise_id the plain id is used. A textual reps value passes through unchanged
    // with no set_reps beside it, and the missing rest becomes 60.
    const tw::BuilderExercise amrap =
        tw::storedBuilderExercise(QJsonObject{{"id", "e9"}, {"name", "Trazioni"}, {"sets", 2}, {"reps", "AMRAP"}});
    EXPECT_EQ(builderRulesJson(tw::builderExerciseBody(amrap)),
              (QJsonObject{{"exercise_id", "e9"}, {"name", "Trazioni"}, {"sets", 2}, {"reps", "AMRAP"}, {"rest", 60}}));

    tw::EditExercise row = tw::EditExercise::fromMap(
        QJsonObject{{"exercise_id", "4"}, {"name", "Squat"}, {"sets", 3}, {"reps", 6}, {"set_reps", QJsonArray{6, 8, 10}}});
    EXPECT_EQ(builderRulesJson(row.toMap()).value("set_reps").toArray(), (QJsonArray{6, 8, 10}));
    // The stored list holds as long as reps is untouched. A new reps value replaces it with one
    // equal count per set, here three fives.
    row.reps = 5;
    EXPECT_EQ(builderRulesJson(row.toMap()).value("set_reps").toArray(), (QJsonArray{5, 5, 5}));
    // Without a stored set_reps the row sends none.
    EXPECT_FALSE(builderRulesJson(tw::EditExercise::fromMap(QJsonObject{{"sets", 3}, {"reps", 8}}).toMap()).contains("set_reps"));
    EXPECT_EQ(builderRulesJson(tw::EditExercise::fromMap(QJsonObject{{"reps", "AMRAP"}}).toMap()).value("reps"), "AMRAP");

    // The minimum itself is accepted, so 0 passes with a minimum of 0 and fails with 1. Refusal is
    // nullopt rather than 0, which keeps it apart from an accepted zero.
    EXPECT_EQ(tw::wholeAtLeast("12", 1), 12);
    EXPECT_EQ(tw::wholeAtLeast("0", 1), std::nullopt);
    EXPECT_EQ(tw::wholeAtLeast("0", 0), 0);
    EXPECT_EQ(tw::wholeAtLeast("-5", 0), std::nullopt);
    EXPECT_EQ(tw::wholeAtLeast("7s", 0), std::nullopt);
}
