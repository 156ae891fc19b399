/*
 * Pins down the rules the trainer workouts screen relies on: colours and chips for muscle groups,
 * video addresses, fallback labels, selection payloads, choice lists, the JSON bodies for exercise
 * writes, and the width at which columns appear. The tests call free functions directly with
 * literal JSON or strings, so no window or server is involved. Tables of input and expected result
 * cover the edge cases, and request bodies are turned into plain Qt objects before their fields
 * are compared.
 */
#include "core/theme/trainer_workouts_palette.h"
#include "workspaces/trainer/workouts/workouts_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tw = trainerworkouts;

namespace {

// Serialises the body and parses it back, so values can be compared as Qt JSON. QJsonObject does
// not keep insertion order, so order has to be checked on the OJson itself.
QJsonObject rulesObject(const OJson& body)
{
    return QJsonDocument::fromJson(body.toJson()).object();
}

} // namespace

TEST(WorkoutsRules, MuscleColoursFollowTheKeywordOrder)
{
    // "Chest/Back" gets the same red as "Pettorali", not the blue of "Schiena", so the chest match
    // must come first. Unmatched names give 9E9E9E, while empty or blank ones give 757575.
    const QList<QPair<QString, QRgb>> table = {
        {"Chest/Back", 0xFFEF4444}, {"Forearms", 0xFFEC4899}, {"Rear delts", 0xFFEAB308},
        {"Glutes", 0xFF22C55E},     {"abs", 0xFF06B6D4},      {"Calves", 0xFF9E9E9E},
        {"Bicipiti", 0xFF9E9E9E},   {"Dorsali", 0xFF9E9E9E},  {"Pettorali", 0xFFEF4444},
        {"", 0xFF757575},           {"  ", 0xFF757575},       {" CARDIO ", 0xFFF97316},
        {"Polpacci", 0xFF8B5CF6},   {"Mobilita", 0xFF14B8A6}, {"Schiena", 0xFF3B82F6},
    };
    for (const auto& row : table)
        EXPECT_EQ(tw::muscleColor(row.first).rgba(), row.second) << row.first.toStdString();
}

TEST(WorkoutsRules, HiddenCategoriesAreWholeValuesAndChipsSortByCode)
{
    EXPECT_TRUE(tw::isHiddenCategory(" Warm Up "));
    EXPECT_TRUE(tw::isHiddenCategory("Yoga"));
    EXPECT_FALSE(tw::isHiddenCategory("Yoga flow"));
    EXPECT_FALSE(tw::isHiddenCategory(""));
    const QList<QJsonObject> list = {
        {{"name", "A"}, {"muscle", "addome"}},      {{"name", "B"}, {"muscle", "Schiena"}},
        {{"name", "C"}, {"muscle", "Petto"}},       {{"name", "D"}, {"muscle", "petto"}},
        {{"name", "E"}, {"muscle", "Yoga"}},        {{"name", "F"}, {"muscle_group", "Petto"}},
        {{"name", "G"}, {"muscle", " Warm Up "}},   {{"name", "H"}},
    };
    // E and G are hidden categories and H has no muscle, so none yields a chip. F repeats C's
    // "Petto" and collapses into it. Sorting by character code puts capitals first, and "petto"
    // stays separate from "Petto".
    EXPECT_EQ(tw::muscleChips(list), (QStringList{"Petto", "Schiena", "addome", "petto"}));
    // `muscle` wins over `muscle_group`.
    EXPECT_EQ(tw::muscleOf({{"muscle", "Petto"}, {"muscle_group", "Chest"}}), "Petto");
    EXPECT_EQ(tw::muscleOf({{"muscle", QJsonValue::Null}, {"muscle_group", "Chest"}}), "Chest");
}

TEST(WorkoutsRules, VideoSourcesStayOnTheApiHost)
{
    const QString base = "http://127.0.0.1:8811";
    struct Row {
        QJsonObject exercise;
        std::optional<QString> source;
    };
    // An empty video_url falls back to video_id, but the ftp row gives no source even though an id
    // is present. Leading slashes are reduced to one, so "//evil.test/v.mp4" becomes a path under
    // the base rather than a new host.
    const QList<Row> table = {
        {{{"video_url", "https://cdn.example.org/v.mp4"}}, QString("https://cdn.example.org/v.mp4")},
        {{{"video_url", "/media/v.mp4"}}, base + "/media/v.mp4"},
        {{{"video_url", ""}, {"video_id", 123}}, base + "/static/videos/123.mp4"},
        {{{"video_id", "abc"}}, base + "/static/videos/abc.mp4"},
        {{{"video_url", "evil.test/v.mp4"}}, base + "/evil.test/v.mp4"},
        {{{"video_url", "//evil.test/v.mp4"}}, base + "/evil.test/v.mp4"},
        {{{"video_url", "ftp://x"}, {"video_id", 5}}, std::nullopt},
        {{{"video_url", "javascript:alert(1)"}}, base + "/javascript:alert(1)"},
        {{}, std::nullopt},
    };
    for (const Row& row : table) {
        const std::optional<QString> got = tw::videoSource(row.exercise, base);
        EXPECT_EQ(got, row.source) << QJsonDocument(row.exercise).toJson().toStdString();
        // Absolute http addresses keep their own host, so the host check covers only sources built
        // from the base.
        if (got && !row.exercise.value("video_url").toString().startsWith("http")) {
            EXPECT_EQ(QUrl(*got).host(), "127.0.0.1");
        }
    }
}

TEST(WorkoutsRules, PillsNamesAndPayloads)
{
    EXPECT_EQ(tw::difficultyPill(QJsonValue("beginner"))->label, "Principiante");
    const auto odd = tw::difficultyPill(QJsonValue("estremo"));
    // Stops the test here if there is no pill, since the next lines dereference it.
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->label, "estremo");
    EXPECT_EQ(odd->colour.rgba(), 0xFF9E9E9Eu);
    EXPECT_FALSE(tw::difficultyPill(QJsonValue("")));
    EXPECT_FALSE(tw::difficultyPill(QJsonValue()));

    const QJsonObject split{{"id", 7}, {"days_per_week", 3}};
    EXPECT_EQ(tw::splitName(split), "Split");
    EXPECT_EQ(tw::splitPayload(split), (QJsonObject{{"type", "split"}, {"id", 7}, {"name", "Split"}}));
    // The payload keeps a missing title empty, whereas the sheet title below falls back to
    // "Workout".
    EXPECT_EQ(tw::workoutPayload({{"id", "w1"}}), (QJsonObject{{"type", "workout"}, {"id", "w1"}, {"title", ""}}));
    EXPECT_EQ(tw::workoutSheetTitle({{"id", "w1"}}), "Workout");
}

TEST(WorkoutsRules, ChoicesKeepAnUnknownCurrentValue)
{
    const QList<tw::Choice> course = tw::editTypeChoices("Course");
    // The four standard types plus the unknown "Course", appended last. "Compound" is already
    // listed, so the count stays at four.
    ASSERT_EQ(course.size(), 5);
    EXPECT_EQ(course.last(), tw::Choice("Course", "Course"));
    EXPECT_EQ(tw::editTypeChoices("Compound").size(), 4);
    EXPECT_EQ(tw::editDifficultyChoices("").size(), 3);
    EXPECT_EQ(tw::createTypeChoices().size(), 3);
}

TEST(WorkoutsRules, BodiesOfTheExerciseWrites)
{
    // A picked file: the URL field is not sent.
    EXPECT_FALSE(rulesObject(tw::createExerciseBody("Panca", "Petto", "weight_reps", " https://x/v.mp4 ", true))
                     .contains("video_url"));
    // The URL is trimmed, but the blank name is passed through unchanged.
    EXPECT_EQ(rulesObject(tw::createExerciseBody("   ", "", "cardio", " https://x/v.mp4 ", false)),
              (QJsonObject{{"name", "   "}, {"muscle_group", ""}, {"type", "cardio"}, {"video_url", "https://x/v.mp4"}}));

    tw::ExerciseEdit edit;
    edit.name = " Panca ";
    edit.duration = "abc";
    edit.steps = "Stendi\n\n  Spingi";
    edit.type = "weight_reps";
    edit.difficulty = "beginner";
    const QJsonObject cleared = rulesObject(tw::editExerciseBody(edit));
    // Read from the ordered body, because the converted object would lose the sequence being
    // checked.
    EXPECT_EQ(tw::editExerciseBody(edit).keys(),
              (QStringList{"name", "muscle_group", "description", "video_url", "type", "difficulty",
                           "default_duration", "steps"}));
    EXPECT_TRUE(cleared.value("video_url").isNull());
    // "abc" is not a number, so the duration becomes 60.
    EXPECT_EQ(cleared.value("default_duration").toInt(), 60);
    EXPECT_EQ(cleared.value("name").toString(), "Panca");
    // Blank lines are dropped, yet the indentation of "  Spingi" survives.
    EXPECT_EQ(cleared.value("steps").toArray(), (QJsonArray{"Stendi", "  Spingi"}));
    // After an upload that answered only a video_id, an empty field leaves the key out.
    edit.uploadedWithoutUrl = true;
    EXPECT_FALSE(rulesObject(tw::editExerciseBody(edit)).contains("video_url"));
    // A typed address is sent even while uploadedWithoutUrl is still set; the flag matters only
    // for an empty field.
    edit.videoUrl = " /media/new.mp4 ";
    EXPECT_EQ(rulesObject(tw::editExerciseBody(edit)).value("video_url").toString(), "/media/new.mp4");

    const tw::ExerciseEdit start = tw::editStartOf({{"name", "X"}, {"default_duration", 0}, {"type", "Course"}});
    // A stored 0 is kept as "0"; only a missing duration starts at 60.
    EXPECT_EQ(start.duration, "0");
    EXPECT_EQ(start.type, "Course");
    EXPECT_EQ(start.difficulty, "intermediate");
    EXPECT_EQ(tw::editStartOf({}).duration, "60");
}

TEST(WorkoutsRules, WidthRuleIsStrict)
{
    // Exactly 1024 still counts as narrow; columns begin at 1025.
    EXPECT_FALSE(tw::usesColumns(1024));
    EXPECT_TRUE(tw::usesColumns(1025));
}
