/*
 * Checks the exercise search and the workout draft without a window, mostly through tables of
 * inputs and expected results. A query is cut into tokens, the tokens are scored against an item,
 * and the ranked list follows from those scores, with library order deciding ties. One small
 * library feeds both the ranking and the filter tests, so changing a row shifts expectations in
 * both. The draft tests cover what loading makes of gaps and odd JSON values, and where a moved
 * entry lands.
 */
#include "features/workouts/builder/exercise_search.h"
#include "features/workouts/builder/workout_draft.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <vector>

using namespace exercisesearch;

namespace {

QJsonObject searchItem(const char* name, const char* id, const char* muscle, const char* type = "")
{
    return QJsonObject{{"name", name}, {"id", id}, {"muscle", muscle}, {"type", type}};
}

// Row order is part of the expectations, because items of equal score keep it. The id of "Tapis
// Roulant" is "corsa" and that of "Spinte manubri" is "spinte-panca", so the queries "corsa" and
// "panca" reach these two only through the id.
QList<QJsonObject> searchLibrary()
{
    return {
        searchItem("Panca Piana", "panca-piana", "Petto", "Forza"),
        searchItem("Squat", "squat-bilanciere", "Gambe", "Forza"),
        searchItem("Panca Inclinata", "panca-inclinata", "Petto", "Forza"),
        searchItem("Lat Machine", "lat-machine", "Schiena", "Forza"),
        searchItem("Tapis Roulant", "corsa", "Cardio", "cardio"),
        searchItem("Crunch", "crunch", "Addominali", "Forza"),
        searchItem("Spinte manubri", "spinte-panca", "Petto", "Forza"),
        searchItem("Affondi", "affondi", "Gambe", "Forza"),
    };
}

QStringList searchNames(const QList<QJsonObject>& items)
{
    QStringList names;
    for (const QJsonObject& i : items)
        names << i.value("name").toString();
    return names;
}

} // namespace

// Each pair is measured in both directions, as the distance must be symmetric. Two swapped letters
// cost two edits ("squat" / "sqaut"), not one, and an accented letter is one character that
// differs from the plain one.
TEST(ExerciseSearchTest, LevenshteinTable)
{
    const std::vector<std::tuple<QString, QString, int>> cases{
        {"", "", 0},          {"", "abc", 3},         {"abc", "", 3},     {"panca", "panca", 0},
        {"pamca", "panca", 1}, {"pnca", "panca", 1},  {"kitten", "sitting", 3},
        {"squat", "sqaut", 2}, {"abc", "cba", 2},     {"è", "e", 1},
    };
    for (const auto& [a, b, d] : cases) {
        EXPECT_EQ(levenshtein(a, b), d) << a.toStdString() << " / " << b.toStdString();
        EXPECT_EQ(levenshtein(b, a), d) << b.toStdString() << " / " << a.toStdString();
    }
}

// Token scores add up: "pan" starts the name (11) and "piana" is a whole word of it (6), which
// gives 17. A result of -1 means the item is left out, so it must not be mixed up with a low score
// such as 1.
TEST(ExerciseSearchTest, ScoresOfTheWorkedExample)
{
    const QJsonObject panca = searchItem("Panca Piana", "panca-piana", "Petto");
    const std::vector<std::pair<QString, int>> cases{
        {"pan piana", 17},   // prefix 11 + whole word 6
        {"pamca", 2},        // one edit, five letters allow two
        {"xyz", -1},         // left out
        {"petto", 1},        // only in the muscle
        {"PANCA", 11},       // case folded
        {"ana", 1},          // inside a word
        {"piana", 6},
        {"panca  piana", 17}, // two blanks are one separator
        {"pnca", 2},         // four letters, one edit
        {"pncaa", 2},        // five letters, two edits
        {"pancapiana", -1},  // longer than every word by more than the limit
        {"panca xyz", -1},   // one token that matches nothing hides the item
    };
    for (const auto& [query, score] : cases)
        EXPECT_EQ(searchScore(panca, searchTokens(query)), score) << query.toStdString();
}

// "pamca piana" shows the sum at work: "Panca Piana" gets 2 for the misspelt word and 6 for the
// whole one, 8 in total, while "Panca Inclinata" gets 2 + 2 = 4 from two tolerant matches. A query
// of blanks has no tokens and gives the whole library in its own order.
TEST(ExerciseSearchTest, RankedSearchTable)
{
    const QList<QJsonObject> lib = searchLibrary();
    struct Case {
        const char* query;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"", searchNames(lib)},
        {"   ", searchNames(lib)},
        // Prefix hits first, then substrings elsewhere (id "spinte-panca"), library order kept.
        {"panca", {"Panca Piana", "Panca Inclinata", "Spinte manubri"}},
        {"inclinata", {"Panca Inclinata"}},
        // Misspelt names.
        {"sqaut", {"Squat"}},
        // Tolerant matches count too, below the item that holds the word itself: "piana" is
        // two edits from "panca".
        {"pamca piana", {"Panca Piana", "Panca Inclinata", "Spinte manubri"}},
        {"lat machne", {"Lat Machine"}},
        {"crnch", {"Crunch"}},
        // A whole word of the name above a mere substring of another field.
        {"machine", {"Lat Machine"}},
        {"petto", {"Panca Piana", "Panca Inclinata", "Spinte manubri"}},
        {"corsa", {"Tapis Roulant"}},
        {"squat xyz", {}},
        {"zzzzzzzz", {}},
    };
    // With kAll in both filters the query alone decides what is left.
    for (const Case& c : cases)
        EXPECT_EQ(searchNames(filteredLibrary(lib, kAll, kAll, c.query)), c.expected) << c.query;
}

// In library order the scores are 11, 6, 1 and 11. The item named just "Curl" earns no more than
// any other prefix hit, so it stays behind "Curl bilanciere", which comes earlier in the library.
TEST(ExerciseSearchTest, ExactAndPrefixHitsRankAboveTheRest)
{
    const QList<QJsonObject> lib{
        searchItem("Curl bilanciere", "x1", "Bicipiti"),
        searchItem("Leg curl", "x2", "Gambe"),
        searchItem("Hammercurl", "x3", "Bicipiti"),
        searchItem("Curl", "x4", "Bicipiti"),
    };
    // Prefixes (11) in library order, the whole word (6), then the substring (1).
    EXPECT_EQ(searchNames(filteredLibrary(lib, kAll, kAll, "curl")),
              (QStringList{"Curl bilanciere", "Curl", "Leg curl", "Hammercurl"}));
}

TEST(ExerciseSearchTest, FiltersAndTheirOptions)
{
    const QList<QJsonObject> lib = searchLibrary();
    // Duplicates collapse into one option, "Tutti" comes first and the rest is sorted by character
    // code. That is why "Forza" stands before "cardio" below: capitals sort ahead of small
    // letters.
    EXPECT_EQ(filterOptions(lib, "muscle"),
              (QStringList{"Tutti", "Addominali", "Cardio", "Gambe", "Petto", "Schiena"}));
    EXPECT_EQ(filterOptions(lib, "type"), (QStringList{"Tutti", "Forza", "cardio"}));
    EXPECT_EQ(filterOptions({}, "muscle"), QStringList{"Tutti"});
    // Both filters must hold at once, and an empty query keeps the library order.
    EXPECT_EQ(searchNames(filteredLibrary(lib, "Gambe", "Forza", "")),
              (QStringList{"Squat", "Affondi"}));
    EXPECT_EQ(searchNames(filteredLibrary(lib, "Gambe", "cardio", "")), QStringList{});
    // Exact values: the case matters.
    EXPECT_EQ(searchNames(filteredLibrary(lib, "gambe", kAll, "")), QStringList{});
    EXPECT_EQ(searchNames(filteredLibrary(lib, "Petto", kAll, "panca")),
              (QStringList{"Panca Piana", "Panca Inclinata", "Spinte manubri"}));
}

// A type that is given settles the matter, in either case of letters: "Rowing" with "Forza" is no
// cardio, though "Rowing" without a type is. Only an empty type lets the name decide, and then by
// whole words, so the "run" inside "Crunch" and "Prunes" does not count.
TEST(ExerciseSearchTest, CardioByTypeThenByWholeWords)
{
    const std::vector<std::tuple<const char*, const char*, bool>> cases{
        {"Crunch", "", false},
        {"Bicycle Crunch", "", false},
        {"Walking Lunges", "", false},
        {"Walking Lunges", "Forza", false},
        {"Seated cable rowing", "strength", false},
        {"Rowing", "Forza", false},
        {"Brunch run", "cardio", true},
        {"Tapis Roulant", "Cardio", true},
        {"Tapis Roulant", "", false},
        {"Treadmill", "", true},
        {"Running", "", true},
        {"Jump rope", "", true},
        {"Rowing", "", true},
        {"HIIT 20", "", true},
        {"Prunes", "", false},
        {"Sprinter squat", "", false},
    };
    for (const auto& [name, type, cardio] : cases)
        EXPECT_EQ(isCardio(name, type), cardio) << name << " / " << type;
}

// Numbers joined by dashes must each be above zero, so "10-0" fails although its first part is
// fine. Blanks around the dash are allowed, and so are words such as "AMRAP".
TEST(ExerciseSearchTest, RepetitionRules)
{
    const std::vector<std::pair<const char*, bool>> cases{
        {"10", true},    {"1", true},        {"12-10-8", true}, {"12 - 10", true},
        {"AMRAP", true}, {"Sfinimento", true}, {"0", false},   {"-2", false},
        {"", false},     {"   ", false},       {"10-0", false}, {"-", false},
    };
    for (const auto& [reps, ok] : cases)
        EXPECT_EQ(isValidReps(reps), ok) << reps;
}

TEST(WorkoutDraftTest, LoadsAnExistingWorkout)
{
    const QJsonObject existing = QJsonDocument::fromJson(R"({
        "id": 7, "title": "Push", "duration": "50 min", "difficulty": "Avanzato",
        "exercises": [
          {"name": "Solo nome"},
          "not a map",
          {"name": "Corsa", "type": "cardio", "duration_min": 25.7, "video_id": 12,
           "muscle_group": "ignored", "muscle": "Cardio",
           "alternatives": [{"name": "A"}, {"name": "B"}, {"name": "C"}, {"name": "D"}, {"name": "E"}]},
          {"name": "Panca", "sets": 4.9, "reps": 8, "rest": "90"}
        ]})").object();
    const WorkoutDraft d = WorkoutDraft::fromExisting(existing);
    EXPECT_EQ(d.title, "Push");
    EXPECT_EQ(d.duration, "50");
    EXPECT_EQ(d.difficulty, "Avanzato");
    // Four elements were given, and the one that is no object is skipped instead of ending the
    // load.
    ASSERT_EQ(d.exercises.size(), 3);
    const ExerciseEntry& plain = d.exercises[0];
    // An entry with nothing but a name takes the defaults for every number.
    EXPECT_EQ(plain.sets, 3);
    EXPECT_EQ(plain.reps, "10");
    EXPECT_EQ(plain.rest, 60);
    EXPECT_EQ(plain.durationMin, 20);
    EXPECT_TRUE(plain.alternatives.isEmpty());
    EXPECT_FALSE(plain.videoId);
    // Fractions are cut, not rounded: 25.7 becomes 25, and 4.9 sets become 4 further down.
    EXPECT_EQ(d.exercises[1].durationMin, 25);
    EXPECT_EQ(d.exercises[1].muscle, "Cardio");
    EXPECT_EQ(d.exercises[1].videoId, QString("12"));
    // Loading keeps all five alternatives, with no limit applied here.
    EXPECT_EQ(d.exercises[1].alternatives.size(), 5);
    EXPECT_EQ(d.exercises[2].sets, 4);
    // Reps end up as text and rest as a number, whichever way the JSON held them.
    EXPECT_EQ(d.exercises[2].reps, "8");
    EXPECT_EQ(d.exercises[2].rest, 90);

    const WorkoutDraft numeric = WorkoutDraft::fromExisting(QJsonObject{{"duration", 45}});
    EXPECT_EQ(numeric.duration, "45");
    const WorkoutDraft fresh = WorkoutDraft::fromExisting(std::nullopt);
    EXPECT_EQ(fresh.duration, "45");
    EXPECT_EQ(fresh.difficulty, "Intermedio");
}

TEST(WorkoutDraftTest, MovesAnEntryBelowTheLast)
{
    WorkoutDraft d;
    for (const char* n : {"A", "B", "C"}) {
        ExerciseEntry e;
        e.name = n;
        d.exercises << e;
    }
    // A target equal to the number of entries puts the entry behind the last one, so A moves from
    // the front to the end.
    d.moveExercise(0, 3);
    QStringList order;
    for (const ExerciseEntry& e : d.exercises)
        order << e.name;
    EXPECT_EQ(order, (QStringList{"B", "C", "A"}));
    d.moveExercise(2, 0);
    order.clear();
    for (const ExerciseEntry& e : d.exercises)
        order << e.name;
    EXPECT_EQ(order, (QStringList{"A", "B", "C"}));
}
