/*
 * Checks how DietProgress and its parts, MacroValue and DietItem, are read from JSON and copied.
 * Tables pair JSON texts with expected objects built on an explicit all-zero progress, while other
 * tests list shapes that must raise ModelError. Between the two lies a lenient zone: bad macro
 * amounts and scores become 0, and bad diary items are dropped with a log line. The last test
 * covers copyWith, which has to leave unnamed fields as they were.
 */
#include "core/models/diet_progress.h"
#include "core/models/model_error.h"
#include "support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Turns any JSON text into a value, null and plain numbers included. QJsonDocument is made for a
// top-level array or object, so the text is wrapped in a one-element array and taken out again.
QJsonValue parseValue(const char* text)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]", &err);
    // EXPECT, because gtest's ASSERT returns without a value and cannot be used in a function that
    // returns one.
    EXPECT_EQ(err.error, QJsonParseError::NoError) << text;
    return doc.array().at(0);
}

// The all-zero progress spelled out, so that a wrong default in the struct shows.
DietProgress zeroProgress(const std::function<void(DietProgress&)>& change = {})
{
    DietProgress p;
    // Sets the five amounts explicitly instead of relying on the struct; likewise 80 and "fixed"
    // below are the defaults a missing key must give.
    p.calories = p.protein = p.carbs = p.fat = p.hydration = MacroValue{0, 0};
    p.weeklyHealthScores = {};
    p.consistencyTarget = 80;
    p.dietLog = {};
    p.photos = {};
    p.planMode = QStringLiteral("fixed");
    // The default argument is an empty std::function, and calling that would throw, hence the
    // test.
    if (change)
        change(p);
    return p;
}

// Shortens the expected items. The arguments follow the member order of DietItem: meal, cals,
// time.
DietItem item(const char* meal, int cals, const char* time)
{
    return DietItem{QString::fromUtf8(meal), cals, QString::fromUtf8(time)};
}

} // namespace

// Stands before the DietProgress printer, which calls it for each of the five amounts.
static void PrintTo(const MacroValue& m, std::ostream* os)
{
    *os << m.current << '/' << m.target;
}

static void PrintTo(const DietProgress& p, std::ostream* os)
{
    *os << "kcal=";
    PrintTo(p.calories, os);
    *os << " protein=";
    PrintTo(p.protein, os);
    *os << " carbs=";
    PrintTo(p.carbs, os);
    *os << " fat=";
    PrintTo(p.fat, os);
    *os << " water=";
    PrintTo(p.hydration, os);
    *os << " scores=[";
    for (int s : p.weeklyHealthScores)
        *os << s << ' ';
    *os << "] consistency=" << p.consistencyTarget << " log={";
    for (auto it = p.dietLog.begin(); it != p.dietLog.end(); ++it) {
        *os << it.key().toStdString() << ":[";
        // An empty list prints as key:[], so a meal with no items can be told from a meal that is
        // absent.
        for (const DietItem& i : it.value())
            *os << i.meal.toStdString() << ' ' << i.cals << ' ' << i.time.toStdString() << ';';
        *os << "] ";
    }
    *os << "} photos=[" << p.photos.join(QLatin1Char(',')).toStdString()
        << "] plan=" << p.planMode.toStdString();
}

// Covers the accepted input, from null and an empty map, which give the same defaults, to a
// complete object and the values that are repaired or dropped.
TEST(DietProgressTest, ReadsTheProgressObject)
{
    struct Case {
        const char* label;
        const char* json;
        DietProgress expected;
    };
    const std::vector<Case> cases = {
        {"null", "null", zeroProgress()},
        {"empty map", "{}", zeroProgress()},
        {"complete",
         R"({"macros":{"calories":{"current":1250.5,"target":2000},
                       "protein":{"current":80,"target":120},"carbs":{"current":150,"target":250},
                       "fat":{"current":40,"target":70}},
             "hydration":{"current":1.5,"target":2.5},"weekly_health_scores":[70,82,91],
             "consistency_target":85,"diet_log":{"breakfast":[{"meal":"Yogurt","cals":150,
             "time":"08:10"}],"lunch":[]},"photos":["a.jpg","b.jpg"],"plan_mode":"flexible"})",
         zeroProgress([](DietProgress& p) {
             p.calories = {1250.5, 2000};
             p.protein = {80, 120};
             p.carbs = {150, 250};
             p.fat = {40, 70};
             p.hydration = {1.5, 2.5};
             p.weeklyHealthScores = {70, 82, 91};
             p.consistencyTarget = 85;
             // An empty list keeps its key: lunch stays in the log with no items, while a lunch of
             // null, in a later row, leaves no key at all.
             p.dietLog = {{QStringLiteral("breakfast"), {item("Yogurt", 150, "08:10")}},
                          {QStringLiteral("lunch"), {}}};
             p.photos = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
             p.planMode = QStringLiteral("flexible");
         })},
        {"no macros: other keys still read; hydration is not a macro",
         R"({"hydration":{"current":1,"target":2},"plan_mode":"fixed","consistency_target":60})",
         zeroProgress([](DietProgress& p) {
             // Hydration is read beside macros, not inside it; the next row puts it inside and
             // expects 0/0.
             p.hydration = {1, 2};
             p.consistencyTarget = 60;
         })},
        {"hydration inside macros is not read",
         R"({"macros":{"hydration":{"current":9,"target":9}}})", zeroProgress()},
        {"macro amounts: numeric strings parse, other values are 0",
         R"({"macros":{"calories":{"current":"1800","target":"abc"},"protein":{"current":true},
                       "carbs":{"target":[3]},"fat":null}})",
         zeroProgress([](DietProgress& p) { p.calories = {1800, 0}; })},
        {"numbers truncate toward zero; a null score is 0",
         R"({"consistency_target":72.9,"weekly_health_scores":[55.7,null,-3.9,100]})",
         zeroProgress([](DietProgress& p) {
             // The fraction is cut, not rounded: 72.9 gives 72, and -3.9 in the scores gives -3,
             // not -4.
             p.consistencyTarget = 72;
             p.weeklyHealthScores = {55, 0, -3, 100};
         })},
        {"a non-number score keeps its day as 0",
         R"({"weekly_health_scores":[60,"70",true,80]})",
         zeroProgress([](DietProgress& p) { p.weeklyHealthScores = {60, 0, 0, 80}; })},
        {"diary: non-list entries left out, non-map and malformed items skipped",
         R"({"diet_log":{"snack":"none","dinner":[{"meal":"Pasta","cals":620.8,"time":"20:00"},
             5,{"meal":7},{"cals":"300"},{}],"lunch":null}})",
         zeroProgress([](DietProgress& p) {
             // Of five dinner entries two remain: Pasta, with 620.8 cut to 620, and the empty map,
             // which is a default item. The number 5 and the two maps with a wrongly typed field
             // are skipped.
             p.dietLog = {{QStringLiteral("dinner"), {item("Pasta", 620, "20:00"), DietItem{}}}};
         })},
        {"photos: only texts",
         R"({"photos":[1,"front.jpg",null,"side.jpg",{}]})",
         zeroProgress([](DietProgress& p) {
             p.photos = {QStringLiteral("front.jpg"), QStringLiteral("side.jpg")};
         })},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        // Parsed once, so both calls below see the same value.
        const QJsonValue json = parseValue(tc.json);
        EXPECT_EQ(DietProgress::fromJson(json), tc.expected);
        // An object must give the same result when passed as a QJsonObject. The null row has no
        // object and skips this check.
        if (json.isObject()) {
            EXPECT_EQ(DietProgress::fromJson(json.toObject()), tc.expected);
        }
    }
}

// Containers and plain fields are strict. A macro must be a map or null, so "fat":"40" is an
// error, although the text "40" as its current amount would parse.
TEST(DietProgressTest, AProgressOfTheWrongShapeIsAModelError)
{
    const std::vector<const char*> bodies = {
        R"([])",
        R"("progress")",
        R"({"macros":"none"})",
        R"({"macros":[]})",
        R"({"macros":{"calories":1800}})",
        R"({"macros":{"fat":"40"}})",
        R"({"hydration":[1,2]})",
        R"({"weekly_health_scores":{"mon":1}})",
        R"({"weekly_health_scores":"70,80"})",
        R"({"consistency_target":"80"})",
        R"({"diet_log":[]})",
        R"({"photos":"a.jpg"})",
        R"({"plan_mode":1})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_THROW(DietProgress::fromJson(parseValue(body)), ModelError);
    }
}

// One good and one bad lunch item must leave one item and one log line. The capture is created
// before the parse, which is when the line is written.
TEST(DietProgressTest, SkippedDiaryItemsAreLogged)
{
    const testutil::LogCapture log;
    const DietProgress p = DietProgress::fromJson(
        parseValue(R"({"diet_log":{"lunch":[{"meal":"Riso","cals":400,"time":"13:00"},{"time":9}]}})"));
    // value() gives an empty list when the key is missing, so a lost lunch fails this check
    // instead of breaking the test.
    EXPECT_EQ(p.dietLog.value(QStringLiteral("lunch")).size(), 1);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Models] skipped DietItem")).size(), 1)
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

// Reads the parts without a progress around them, so a failure here points at the part and not at
// the code that calls it.
TEST(DietProgressTest, MacroValuesAndItemsOnTheirOwn)
{
    struct Case {
        const char* json;
        std::optional<MacroValue> expected;   // none: ModelError
    };
    // The amounts follow the decimal rule: " 7 " is 7 and "1e3" is 1000, while a word or a map is
    // 0. Only the outer shape can fail, as with a list or a bare number.
    const std::vector<Case> macros = {
        {"null", MacroValue{0, 0}},
        {R"({"current":12.5})", MacroValue{12.5, 0}},
        {R"({"current":" 7 ","target":"1e3"})", MacroValue{7, 1000}},
        {R"({"current":"dodici","target":{}})", MacroValue{0, 0}},
        {"[1,2]", std::nullopt},
        {"5", std::nullopt},
    };
    for (const Case& tc : macros) {
        SCOPED_TRACE(tc.json);
        if (tc.expected)
            EXPECT_EQ(MacroValue::fromJson(parseValue(tc.json)), *tc.expected);
        else
            EXPECT_THROW(MacroValue::fromJson(parseValue(tc.json)), ModelError);
    }

    // Calories are cut like the other whole numbers: 95.99 becomes 95.
    EXPECT_EQ(DietItem::fromJson(parseValue(R"({"meal":"Mela","cals":95.99,"time":"10:30"})")
                                     .toObject()),
              item("Mela", 95, "10:30"));
    // Called directly, a wrongly typed item throws; it is the diary reader that turns this into a
    // skipped entry.
    for (const char* bad : {R"({"meal":1})", R"({"cals":"95"})", R"({"time":1030})",
                            R"({"cals":true})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(DietItem::fromJson(parseValue(bad).toObject()), ModelError);
    }
}

// Shows that a copy replaces the named fields, carries over the rest and can be made with no
// change at all.
TEST(DietProgressTest, CopiesChangeOnlyWhatTheyAreGiven)
{
    // The values differ from the defaults, so a copy that reset a field instead of carrying it
    // over would show up.
    const DietProgress base = DietProgress::fromJson(parseValue(
        R"({"macros":{"calories":{"current":500,"target":2000},
            "protein":{"current":20,"target":100},"carbs":{"current":60,"target":250},"fat":{"current":10,"target":70}},
            "hydration":{"current":1,"target":2},"weekly_health_scores":[1,2],
            "consistency_target":70,"diet_log":{"lunch":[{"meal":"Riso"}]},"photos":["p.jpg"],
            "plan_mode":"flexible"})"));

    // One argument replaces the current amount; the target of 2000 is kept.
    EXPECT_EQ(base.calories.copyWith(750), (MacroValue{750, 2000}));

    // Designated initialisers must follow the order in which the members are declared, so
    // calories, carbs, fat, protein cannot be rearranged freely.
    const DietProgress totals = base.copyWith({.calories = MacroValue{750, 2000},
                                               .carbs = MacroValue{90, 250},
                                               .fat = MacroValue{15, 70},
                                               .protein = MacroValue{30, 100}});
    // Starts from base, so the comparison also covers hydration, scores, log, photos and plan,
    // which the call does not name.
    DietProgress expected = base;
    expected.calories = {750, 2000};
    expected.carbs = {90, 250};
    expected.fat = {15, 70};
    expected.protein = {30, 100};
    EXPECT_EQ(totals, expected);

    DietLog log = base.dietLog;
    // The [] operator creates the missing dinner list before the append. It works on a copy, so
    // base keeps its log with lunch alone.
    log[QStringLiteral("dinner")].append(item("Zuppa", 300, "20:00"));
    const DietProgress withLog = base.copyWith({.dietLog = log});
    EXPECT_EQ(withLog.dietLog, log);
    EXPECT_EQ(withLog.calories, base.calories);
    EXPECT_EQ(withLog.photos, base.photos);
    EXPECT_EQ(base.copyWith({}), base);
}
