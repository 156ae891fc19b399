/*
 * Checks how ClientProfile::fromJson turns a JSON body into a profile: which object a key is read
 * from, which odd values become null and which raise ModelError. The main test is a table whose
 * expected profiles start from the defaults and change only some fields, so a row also shows that
 * a value was ignored. Separate tests cover bodies that are refused, calendar entries that are
 * dropped with a log line, and times without a zone, which count as UTC before they become a local
 * day. The show and PrintTo helpers make a failed comparison readable.
 */
#include "core/models/client_profile.h"
#include "core/models/model_error.h"
#include "support/log_capture.h"
#include "support/scoped_time_zone.h"
#include "support/json_text.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <sstream>
#include <vector>

namespace {

using testutil::parseObject;

// Quotes a text that is set, so that in a failure message an empty text ("") differs from a
// missing one (null). As a plain function it wins over the template below for an optional QString,
// which an std::ostream could not print.
std::string show(const std::optional<QString>& v)
{
    return v ? '"' + v->toStdString() + '"' : std::string("null");
}

template <typename N>
std::string show(const std::optional<N>& v)
{
    if (!v)
        return "null";
    std::ostringstream os;
    os << *v;
    return os.str();
}

// Builds an expected profile from the defaults plus the given change. A row therefore names only
// what its JSON sets, and a new field with a default needs no edit in the rows that do not use it.
ClientProfile profileWith(const std::function<void(ClientProfile&)>& change)
{
    ClientProfile p;
    change(p);
    return p;
}

// The same for one calendar event; it nests inside profileWith, where the event list is assigned
// as a whole.
CalendarEvent eventWith(const std::function<void(CalendarEvent&)>& change)
{
    CalendarEvent e;
    change(e);
    return e;
}

} // namespace

// gtest finds PrintTo by argument-dependent lookup, which does not search the unnamed namespace,
// so both printers stand outside it. Being static, they stay local to this source file and cannot
// clash with a printer of the same signature in another test.
static void PrintTo(const CalendarEvent& e, std::ostream* os)
{
    *os << "{id=" << show(e.id) << " date=" << e.date.toStdString()
        << " title=" << e.title.toStdString() << " type=" << e.type.toStdString()
        << " completed=" << e.completed << " details=" << show(e.details)
        << " appointment=" << show(e.appointmentId) << '}';
}

// Prints the fields under short labels for gtest's failure text. Of the progress it shows just
// three values, because the diet progress tests have a printer of their own for the whole object.
// A new profile field should be added here too, or a mismatch in it would print two equal texts.
static void PrintTo(const ClientProfile& p, std::ostream* os)
{
    *os << "name=" << show(p.name) << " email=" << show(p.email) << " streak=" << p.streak
        << " gems=" << p.gems << " health=" << show(p.healthScore) << " weight=" << show(p.weight)
        << " goal=" << show(p.fitnessGoal) << " gymId=" << show(p.gymId)
        << " gymName=" << show(p.gymName) << " gymEntity=" << show(p.gymEntityId)
        << " sub=" << p.hasActiveGymSubscription << " trainerId=" << show(p.trainerId)
        << " trainerName=" << show(p.trainerName) << " trainerPic=" << show(p.trainerProfilePicture)
        << " trainerHash=" << show(p.trainerProfilePictureBlurhash)
        << " nutritionistId=" << show(p.nutritionistId) << " kcal=" << show(p.caloriesTarget)
        << " protein=" << show(p.proteinTarget) << " carbs=" << show(p.carbsTarget)
        << " fat=" << show(p.fatTarget) << " pic=" << show(p.profilePicture)
        << " bio=" << show(p.bio) << " onboarded=" << show(p.onboardingCompletedAt)
        << " height=" << show(p.heightCm) << " gender=" << show(p.gender)
        << " allergies=" << show(p.allergies) << " activity=" << show(p.activityLevel)
        << " born=" << show(p.dateOfBirth) << " weightGoal=" << show(p.weightGoal)
        << " taste=" << show(p.tastePreferences) << " meals=" << show(p.mealFrequency)
        << " cooking=" << show(p.cookingTimeMinutes) << " occupation=" << show(p.occupationType)
        << " training=" << show(p.trainingType) << " session=" << show(p.sessionDurationMinutes)
        << " steps=" << show(p.dailyStepsBucket) << " experience=" << show(p.trainingExperience)
        << " workout=" << (p.todaysWorkout ? QJsonDocument(*p.todaysWorkout).toJson(
                                                 QJsonDocument::Compact).toStdString()
                                           : std::string("null"))
        << " events=[";
    // Uses the event overload above, so that one must stay declared before this function. The
    // braces it writes separate the entries.
    for (const CalendarEvent& e : p.calendarEvents)
        PrintTo(e, os);
    *os << "] kcalEaten=" << p.progress.calories.current
        << " consistency=" << p.progress.consistencyTarget
        << " plan=" << p.progress.planMode.toStdString();
}

// Runs bodies that must parse, and compares the whole profile each time, so a key read from the
// wrong place fails even when the row is about another field.
TEST(ClientProfileTest, ReadsEachFieldFromItsPlace)
{
    // One row: the label names it in a failure, json is the body and expected the full profile,
    // defaults included.
    struct Case {
        const char* label;
        const char* json;
        ClientProfile expected;
    };
    // The rows go from the empty and the complete body to precedence between profile and top
    // level, then to ids, flags, decimals, whole numbers and the calendar. Rows on precedence give
    // the competing places different values, so the result tells which one was read.
    const std::vector<Case> cases = {
        {"empty body: every default", "{}", ClientProfile{}},
        {"complete body",
         R"({"profile":{"name":"Giulia","email":"g@example.it","streak":4,"gems":120,
              "health_score":81.5,"weight":61,"fitness_goal":"tone","profile_picture":"/p.jpg",
              "bio":"Ciao","onboarding_completed_at":"2024-03-01T10:00:00","height_cm":"168",
              "gender":"female","allergies":"nuts","activity_level":"moderate",
              "date_of_birth":"1994-05-02","weight_goal":58.5,"taste_preferences":"veg",
              "meal_frequency":"3","cooking_time_minutes":30,"occupation_type":"desk",
              "training_type":"gym","session_duration_minutes":60,"daily_steps_bucket":"5k",
              "training_experience":"beginner","calories_target":1900,"protein_target":"110",
              "carbs_target":200.5,"fat_target":60},
            "gym":{"id":"g1","name":"Fit Roma"},"gym_entity_id":"e9",
            "has_active_gym_subscription":true,
            "trainer":{"id":7,"name":"Marco","profile_picture":"/t.jpg",
                       "profile_picture_blurhash":"LEHV6n"},
            "nutritionist":{"id":"n3"},"todays_workout":{"name":"Push","exercises":[]},
            "calendar":{"events":[{"id":3,"date":"2024-03-04","title":"Gambe","type":"workout",
                                   "completed":true,"details":"45 min","appointment_id":"a1"}]},
            "progress":{"macros":{"calories":{"current":900,"target":1900}},
                        "consistency_target":90,"plan_mode":"flexible"}})",
         profileWith([](ClientProfile& p) {
             p.name = QStringLiteral("Giulia");
             p.email = QStringLiteral("g@example.it");
             // Streak and gems are counts and must be JSON numbers; the text "4" for a streak is
             // refused in the next test.
             p.streak = 4;
             p.gems = 120;
             p.healthScore = 81.5;
             p.weight = 61;
             p.fitnessGoal = QStringLiteral("tone");
             p.gymId = QStringLiteral("g1");
             p.gymName = QStringLiteral("Fit Roma");
             p.gymEntityId = QStringLiteral("e9");
             p.hasActiveGymSubscription = true;
             // The JSON holds the number 7: trainer, gym and nutritionist ids may be numbers or
             // texts and are kept as text.
             p.trainerId = QStringLiteral("7");
             p.trainerName = QStringLiteral("Marco");
             p.trainerProfilePicture = QStringLiteral("/t.jpg");
             p.trainerProfilePictureBlurhash = QStringLiteral("LEHV6n");
             p.nutritionistId = QStringLiteral("n3");
             // This target comes from profile.calories_target. The 1900 in progress.calories
             // further down is a separate field, read from the progress object.
             p.caloriesTarget = 1900;
             // Sent as the text "110". Decimal fields take numeric strings as well as numbers, as
             // the height "168" does below.
             p.proteinTarget = 110;
             p.carbsTarget = 200.5;
             p.fatTarget = 60;
             p.profilePicture = QStringLiteral("/p.jpg");
             p.bio = QStringLiteral("Ciao");
             p.onboardingCompletedAt = QStringLiteral("2024-03-01T10:00:00");
             p.heightCm = 168;
             p.gender = QStringLiteral("female");
             p.allergies = QStringLiteral("nuts");
             p.activityLevel = QStringLiteral("moderate");
             p.dateOfBirth = QStringLiteral("1994-05-02");
             p.weightGoal = 58.5;
             p.tastePreferences = QStringLiteral("veg");
             // Stays text although it looks like a number; only the decimal fields convert.
             p.mealFrequency = QStringLiteral("3");
             p.cookingTimeMinutes = 30;
             p.occupationType = QStringLiteral("desk");
             p.trainingType = QStringLiteral("gym");
             p.sessionDurationMinutes = 60;
             p.dailyStepsBucket = QStringLiteral("5k");
             p.trainingExperience = QStringLiteral("beginner");
             // The workout is kept as the JSON object itself, so the expected value is parsed from
             // the same text rather than built field by field.
             p.todaysWorkout = parseObject(R"({"name":"Push","exercises":[]})");
             p.calendarEvents = {eventWith([](CalendarEvent& e) {
                 // An event id is a number, unlike the ids of gym and trainer, and the text "x" in
                 // its place makes the entry malformed.
                 e.id = 3;
                 e.date = QStringLiteral("2024-03-04");
                 e.title = QStringLiteral("Gambe");
                 e.type = QStringLiteral("workout");
                 e.completed = true;
                 e.details = QStringLiteral("45 min");
                 e.appointmentId = QStringLiteral("a1");
             })};
             // Current and target, in that order, from progress.macros.calories; the macros left
             // out of the body stay at their defaults.
             p.progress.calories = {900, 1900};
             p.progress.consistencyTarget = 90;
             p.progress.planMode = QStringLiteral("flexible");
         })},
        {"profile first, the top level for what it lacks or holds null",
         R"({"profile":{"name":"Dal profilo","gems":null,"streak":2},
             "name":"In cima","email":"top@example.it","gems":5,"streak":9})",
         profileWith([](ClientProfile& p) {
             // The name stands in both places, and the profile's wins over "In cima".
             p.name = QStringLiteral("Dal profilo");
             p.email = QStringLiteral("top@example.it");
             p.streak = 2;
             // A null in the profile counts as missing, so 5 is taken from the top level, while
             // the streak stays 2 and not 9 because the profile has a real value.
             p.gems = 5;
         })},
        {"no profile object: the body is the profile (null profile too)",
         R"({"profile":null,"name":"Luca","gym_id":44,"trainer_id":"t2","weight":80})",
         profileWith([](ClientProfile& p) {
             p.name = QStringLiteral("Luca");
             // With a null profile the top level plays its part, so gym_id is found here. In the
             // next row a profile object exists and the same key at the top is ignored.
             p.gymId = QStringLiteral("44");
             p.trainerId = QStringLiteral("t2");
             p.weight = 80;
         })},
        {"gym and trainer ids and names: fallbacks read only where they belong",
         R"({"profile":{"gym_name":"Solo nel profilo","trainer_name":"Solo nel profilo"},
             "gym_id":"top-only","trainer_id":"top-only"})",
         ClientProfile{}},
        {"fallbacks when the nested objects lack the key",
         R"({"profile":{"gym_id":"g5","trainer_id":11},"gym":{"logo":"x"},"trainer":{},
             "gym_name":"Fit Milano","trainer_name":"Anna"})",
         profileWith([](ClientProfile& p) {
             // The id falls back to the profile and the name to the top level. The row before puts
             // each key in the opposite place and expects nothing to be read.
             p.gymId = QStringLiteral("g5");
             p.gymName = QStringLiteral("Fit Milano");
             p.trainerId = QStringLiteral("11");
             p.trainerName = QStringLiteral("Anna");
         })},
        {"numeric gym id as text; nested names win over the top level",
         R"({"gym":{"id":12,"name":"Fit Roma"},"gym_name":"altro","nutritionist":{"id":2.5}})",
         profileWith([](ClientProfile& p) {
             p.gymId = QStringLiteral("12");
             // The name inside gym beats "altro" at the top level, which is only a fallback.
             p.gymName = QStringLiteral("Fit Roma");
             // An id with a fraction is not refused: 2.5 becomes the text "2.5".
             p.nutritionistId = QStringLiteral("2.5");
         })},
        {"subscription flag: top level first",
         R"({"profile":{"has_active_gym_subscription":false},"has_active_gym_subscription":true})",
         profileWith([](ClientProfile& p) { p.hasActiveGymSubscription = true; })},
        {"subscription flag: the profile when the top level lacks it",
         R"({"profile":{"has_active_gym_subscription":true}})",
         profileWith([](ClientProfile& p) { p.hasActiveGymSubscription = true; })},
        {"decimals: numeric strings parse, anything else is null",
         R"({"weight":"72.5","height_cm":" 180 ","health_score":"abc","weight_goal":true,
             "calories_target":[1],"protein_target":"1e2","carbs_target":"NaN","fat_target":{}})",
         profileWith([](ClientProfile& p) {
             p.weight = 72.5;
             // Spaces around the digits are accepted: " 180 " gives 180.
             p.heightCm = 180;
             // Exponents parse too, so "1e2" is 100. The other decimals in this body ("abc", true,
             // a list, "NaN", a map) stay null without an error.
             p.proteinTarget = 100;
         })},
        {"whole numbers with no fraction are whole",
         R"({"streak":3.0,"cooking_time_minutes":45})",
         profileWith([](ClientProfile& p) {
             // 3.0 has no fraction and reads as 3; a count such as 2.5 is an error instead.
             p.streak = 3;
             p.cookingTimeMinutes = 45;
         })},
        {"calendar: only maps, in order; an empty map takes every default",
         R"({"calendar":{"events":[{},5,"x",{"id":2,"type":"rest","date":"2024-03-02"}]}})",
         profileWith([](ClientProfile& p) {
             // Four entries give two events. The empty map becomes a default event, 5 and "x" are
             // left out, and the last map follows in its original order.
             p.calendarEvents = {CalendarEvent{}, eventWith([](CalendarEvent& e) {
                                     e.id = 2;
                                     e.type = QStringLiteral("rest");
                                     e.date = QStringLiteral("2024-03-02");
                                 })};
         })},
        {"calendar without events, null workout and progress",
         R"({"calendar":{},"todays_workout":null,"progress":null})", ClientProfile{}},
    };
    for (const Case& tc : cases) {
        // The trace lives until the end of the loop body and puts the label in a failure message,
        // since the line number is the same for each row.
        SCOPED_TRACE(tc.label);
        EXPECT_EQ(ClientProfile::fromJson(parseObject(tc.json)), tc.expected);
    }
}

// The strict side of the parser: a text, count, flag, map or list of another JSON type raises
// ModelError for the whole profile, where a decimal would just become null.
TEST(ClientProfileTest, ABodyOfTheWrongShapeIsAModelError)
{
    // Each body breaks one rule. The fourth shows that the fallback to the top level is for
    // missing or null keys only: a name of 5 in the profile is an error even though a good name
    // follows. The streak 1e12 is whole but too large for an int.
    const std::vector<const char*> bodies = {
        R"({"profile":[]})",
        R"({"profile":"me"})",
        R"({"name":5})",
        R"({"profile":{"name":5},"name":"right at the top"})",
        R"({"email":false})",
        R"({"streak":"4"})",
        R"({"gems":2.5})",
        R"({"streak":1e12})",
        R"({"cooking_time_minutes":"30"})",
        R"({"has_active_gym_subscription":"true"})",
        R"({"has_active_gym_subscription":1})",
        R"({"gym":"Fit Roma"})",
        R"({"trainer":[]})",
        R"({"trainer":{"name":3}})",
        R"({"trainer":{"profile_picture":1}})",
        R"({"nutritionist":7})",
        R"({"gym_name":1})",
        R"({"gym_entity_id":9})",
        R"({"todays_workout":[]})",
        R"({"calendar":[]})",
        R"({"calendar":{"events":{}}})",
        R"({"progress":[]})",
        R"({"progress":{"macros":"none"}})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_THROW(ClientProfile::fromJson(parseObject(body)), ModelError);
    }
}

// A broken event costs only itself: the remaining entries and the profile are still read, and one
// log line is written per dropped entry.
TEST(ClientProfileTest, AMalformedCalendarEntryIsSkippedAndLogged)
{
    // Must be in place before fromJson runs, since the lines it is asked for below are written
    // during the parse.
    const testutil::LogCapture log;
    // Five entries have one fault each: a number as title, a text as id, a word as date, a text as
    // completed, and 30 February. Only id 6 is sound; its missing date is allowed.
    const ClientProfile p = ClientProfile::fromJson(parseObject(
        R"({"calendar":{"events":[{"id":1,"title":5},{"id":"x"},{"id":3,"date":"domani"},
            {"id":4,"completed":"yes"},{"id":5,"date":"2024-02-30"},{"id":6,"title":"ok"}]}})"));
    // ASSERT rather than EXPECT, because the next lines index element 0 and an empty list has
    // none.
    ASSERT_EQ(p.calendarEvents.size(), 1);
    EXPECT_EQ(p.calendarEvents[0].id, 6);
    EXPECT_EQ(p.calendarEvents[0].title, QStringLiteral("ok"));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Models] skipped CalendarEvent")).size(), 5)
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

// An event's time becomes the day in the local zone, while a bare date is kept as written, with no
// shift.
TEST(ClientProfileTest, BackendTimesWithoutZoneAreUtc)
{
    // Fixes the zone for this test, so the expected days do not depend on the machine. It comes
    // before the first parse because the conversion uses the local zone.
    const testutil::ScopedTimeZone rome("Europe/Rome");
    struct Case {
        const char* date;
        const char* expectedDay;
    };
    // 23:30 UTC is already the next day in Rome.
    const std::vector<Case> cases = {
        {"2024-03-01", "2024-03-01"},
        {"2024-03-01T23:30:00", "2024-03-02"},
        {"2024-03-01T23:30:00.123456Z", "2024-03-02"},
        {"2024-03-01T23:30:00+02:00", "2024-03-01"},
    };
    // 23:30 UTC is 00:30 in Rome on 2 March. With +02:00 the same clock time is 21:30 UTC, 22:30
    // in Rome, so the day stays 1 March.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.date);
        QJsonObject event;
        event.insert(QStringLiteral("date"), QString::fromLatin1(tc.date));
        EXPECT_EQ(CalendarEvent::fromJson(event).date, QString::fromLatin1(tc.expectedDay));
    }
    const ClientProfile p = ClientProfile::fromJson(
        parseObject(R"({"onboarding_completed_at":"2024-03-01T23:30:00"})"));
    // Read as Rome time, 23:30 would be 22:30 UTC and the comparison below would fail.
    const QDateTime expected(QDate(2024, 3, 1), QTime(23, 30), QTimeZone::utc());
    // Stops the test here if no time came back, since the next line dereferences it.
    ASSERT_TRUE(p.onboardingCompletedTime());
    EXPECT_EQ(p.onboardingCompletedTime()->toUTC(), expected);
    EXPECT_FALSE(ClientProfile{}.onboardingCompletedTime());
}
