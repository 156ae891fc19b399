// Ids and counts out of range or of the wrong type, for every model: each reads as its error
// or its default, never by an unchecked cast (the fuzz targets run the same under the
// sanitizers).
#include "core/models/calendar_event.h"
#include "core/models/client_profile.h"
#include "core/models/diet_progress.h"
#include "core/models/json_read.h"
#include "core/models/trainer_models.h"
#include "core/models/user.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

// A record as the JSON parser makes it from text (so 1e20 is a double, 9007199254740993 an
// integer).
QJsonObject parsed(const QByteArray& text)
{
    // Parse errors are reported with the text, so a mistake in a row's JSON does not pass for a
    // result of the model.
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << text.toStdString();
    return doc.object();
}

// The raw values every table runs through.
const char* const kHuge = "1e20";
const char* const kNegHuge = "-1e20";
// One more than the largest 32-bit int, 2147483647, yet well within 64 bits; the next one is one
// less than the smallest.
const char* const kIntPastInt = "2147483648";
const char* const kIntBelowInt = "-2147483649";
// One more than kInt64Max, so no qint64 can hold it. As a double it is exact, which makes it the
// sharpest test of the upper bound.
const char* const kTwoTo63 = "9223372036854775808";
const char* const kInt64Max = "9223372036854775807";
const char* const kFraction = "1.5";
// Still a finite double, as the type reaches about 1.8e308, so it arrives as a number and not as a
// parse error.
const char* const kHugeExp = "1e308";

} // namespace

// Tests the shared readers directly: wholeNumber refuses a fraction, truncatedWhole drops it, and
// both give nothing for a value outside qint64.
TEST(ModelRangesTest, CheckedWholeNumberReading)
{
    struct Case {
        const char* json;
        std::optional<qint64> expected;
    };
    // Text, flags, null, lists and maps give no number. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold: a reader that went through double would return ...992 and fail the row.
    const QList<Case> cases{
        {"42", 42},
        {"42.0", 42},
        {"-0.0", 0},
        {kInt64Max, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9007199254740993", 9007199254740993LL},
        {kTwoTo63, std::nullopt},
        {kHuge, std::nullopt},
        {kNegHuge, std::nullopt},
        {kHugeExp, std::nullopt},
        {"-1e308", std::nullopt},
        {kFraction, std::nullopt},
        {"\"42\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{\"a\":1}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonValue v = parsed(QByteArray("{\"v\":") + c.json + "}").value("v");
        EXPECT_EQ(jsonread::wholeNumber(v), c.expected);
        // For a number that fits, the id text is its plain digits, so 42.0 gives "42" and not
        // "42.0".
        if (c.expected)
            EXPECT_EQ(jsonread::idText(v), QString::number(*c.expected));
    }
    // Truncating: a fraction goes, the range still holds.
    const QList<Case> truncating{
        {"42.9", 42}, {"-42.9", -42}, {kInt64Max, std::numeric_limits<qint64>::max()},
        {kTwoTo63, std::nullopt}, {kHuge, std::nullopt}, {kNegHuge, std::nullopt}, {"\"4\"", std::nullopt},
    };
    // 42.9 and -42.9 lose the fraction toward zero, but 2^63 and the text "4" still give nothing.
    for (const Case& c : truncating) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(jsonread::truncatedWhole(parsed(QByteArray("{\"v\":") + c.json + "}").value("v")), c.expected);
    }
}

// Ids here are text, so size does not matter: a number too big for qint64 is written as a double
// instead of being refused.
TEST(ModelRangesTest, UserAndGymIdsOfAnyNumberReadAsTheirText)
{
    struct Case {
        const char* json;
        QString expected;
    };
    // The largest qint64 keeps its digits, but 2^63 is past the whole range and takes the exponent
    // form. 7.0 gives "7", and even true becomes a text.
    const QList<Case> cases{
        {"7", "7"},
        {"7.0", "7"},
        {kInt64Max, "9223372036854775807"},
        {kTwoTo63, "9.2233720368547758e+18"},
        {kHuge, "1e+20"},
        {kNegHuge, "-1e+20"},
        {kHugeExp, "1e+308"},
        {kFraction, "1.5"},
        {"\"u-1\"", "u-1"},
        {"true", "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const QByteArray id(c.json);
        // The id is put in twice, as the user's and as the gym's, to show that both follow one
        // rule. The login answer below names the same data user_id and access_token.
        const User stored = User::fromJson(parsed(
            R"({"id":)" + id + R"(,"username":"anna","role":"client","token":"t","gyms":[{"id":)" + id + "}]}"));
        EXPECT_EQ(stored.id, c.expected);
        // Guards the index in the next two lines.
        ASSERT_EQ(stored.gyms.size(), 1);
        EXPECT_EQ(stored.gyms[0].id, c.expected);
        // The gym in the JSON has no name, so this is the default name.
        EXPECT_EQ(stored.gyms[0].name, QStringLiteral("Palestra"));
        const User answer = User::fromLoginResponse(
            parsed(R"({"user_id":)" + id + R"(,"username":"anna","role":"client","access_token":"t"})"));
        EXPECT_EQ(answer.id, c.expected);
    }
}

// Contrasts two policies: counts and event ids throw when they do not fit, while diet amounts are
// cut and held at the int limits.
TEST(ModelRangesTest, CountsOutOfRangeOrOfTheWrongTypeGiveTheModelsErrorOrDefault)
{
    // read: builds the model from the value under test and gives the field as a number.
    using Read = std::function<qint64(const QByteArray& value)>;
    // Pairs a field's name with a function that reads it, so one loop can test fields of different
    // models.
    struct Field {
        const char* name;
        Read read;
        qint64 absent;      // the default when the key is null or missing
    };
    // Each reader pastes the value into a small JSON body and widens the result to qint64, giving
    // them all one signature. The event id is optional; -1 is returned when it is missing, and is
    // listed as its absent value.
    const QList<Field> strict{
        {"ClientProfile.streak",
         [](const QByteArray& v) { return qint64(ClientProfile::fromJson(parsed(R"({"profile":{"streak":)" + v + "}}")).streak); }, 0},
        {"ClientProfile.gems",
         [](const QByteArray& v) { return qint64(ClientProfile::fromJson(parsed(R"({"gems":)" + v + "}")).gems); }, 0},
        {"TrainerClient.upcoming_workouts",
         [](const QByteArray& v) { return qint64(TrainerClient::fromJson(parsed(R"({"upcoming_workouts":)" + v + "}")).upcomingWorkouts); }, 0},
        {"TrainerProfile.active_clients",
         [](const QByteArray& v) { return qint64(TrainerProfile::fromJson(parsed(R"({"active_clients":)" + v + "}")).activeClients); }, 0},
        {"TrainerProfile.at_risk_clients",
         [](const QByteArray& v) { return qint64(TrainerProfile::fromJson(parsed(R"({"at_risk_clients":)" + v + "}")).atRiskClients); }, 0},
        {"CalendarEvent.id",
         [](const QByteArray& v) { return CalendarEvent::fromJson(parsed(R"({"id":)" + v + "}")).id.value_or(-1); }, -1},
    };
    for (const Field& f : strict) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.read("12"), 12);
        EXPECT_EQ(f.read("12.0"), 12);
        EXPECT_EQ(f.read("null"), f.absent);
        // Only whole JSON numbers pass: the text "12" and the flag true are refused, and so is
        // 1.5, since a count is not truncated.
        for (const char* bad : {kHuge, kNegHuge, kHugeExp, kFraction, "\"12\"", "true", "[12]", "{}"}) {
            SCOPED_TRACE(bad);
            EXPECT_THROW(f.read(bad), ModelError);
        }
        // Past int: an error for the int counts; a 64-bit id takes it.
        const bool wide = QByteArray(f.name) == "CalendarEvent.id";
        // Both values are whole, so only the width decides: the int counts throw, and the 64-bit
        // id returns the value unchanged.
        for (const char* past : {kIntPastInt, kIntBelowInt}) {
            SCOPED_TRACE(past);
            if (wide)
                EXPECT_EQ(f.read(past), QByteArray(past).toLongLong());
            else
                EXPECT_THROW(f.read(past), ModelError);
        }
        // The id's own limit is tested at the edge: 2^63 - 1 is taken and 2^63 throws.
        if (wide) {
            EXPECT_EQ(f.read(kInt64Max), std::numeric_limits<qint64>::max());
            EXPECT_THROW(f.read(kTwoTo63), ModelError);
        }
    }

    // A calendar event with a bad id is skipped from the profile's calendar, not the profile.
    const ClientProfile p = ClientProfile::fromJson(parsed(
        R"({"calendar":{"events":[{"id":1e20,"date":"2026-01-05"},{"id":3,"date":"2026-01-06"}]}})"));
    // Of two events only the one with id 3 remains, and the size must be checked before element 0
    // is read.
    ASSERT_EQ(p.calendarEvents.size(), 1);
    EXPECT_EQ(p.calendarEvents[0].id, std::optional<qint64>(3));

    // Amounts that the diet reads as numbers: truncated and held within int.
    struct Amount {
        const char* json;
        int expected;
    };
    // The limits hold after the cut: -12.9 gives -12, and 2147483648 gives INT_MAX, one less,
    // rather than wrapping to a negative number.
    const QList<Amount> amounts{
        {"12.9", 12}, {"-12.9", -12}, {kHuge, INT_MAX}, {kNegHuge, INT_MIN},
        {kHugeExp, INT_MAX}, {kIntPastInt, INT_MAX}, {kIntBelowInt, INT_MIN}, {"null", 0},
    };
    for (const Amount& a : amounts) {
        SCOPED_TRACE(a.json);
        const QByteArray v(a.json);
        EXPECT_EQ(DietItem::fromJson(parsed(R"({"cals":)" + v + "}")).cals, a.expected);
        // Puts the same value in as the target and as the only score, since both follow the rule
        // for calories.
        const DietProgress d =
            DietProgress::fromJson(parsed(R"({"consistency_target":)" + v + R"(,"weekly_health_scores":[)" + v + "]}"));
        // Null is the one value where they part: the target falls back to its default of 80,
        // whereas calories and scores become 0.
        EXPECT_EQ(d.consistencyTarget, QByteArray(a.json) == "null" ? 80 : a.expected);
        ASSERT_EQ(d.weeklyHealthScores.size(), 1);
        EXPECT_EQ(d.weeklyHealthScores[0], a.expected);
    }
    // Holding within int is for numbers only. A text as calories or a list as target still throws,
    // but in the score list a wrong type counts as 0 so that later days keep their place.
    EXPECT_THROW(DietItem::fromJson(parsed(R"({"cals":"12"})")), ModelError);
    EXPECT_THROW(DietProgress::fromJson(parsed(R"({"consistency_target":[80]})")), ModelError);
    EXPECT_EQ(DietProgress::fromJson(parsed(R"({"weekly_health_scores":["x",true]})")).weeklyHealthScores,
              (QList<int>{0, 0}));
}

// A day is "yyyy-MM-dd" naming a real day; anything else of ten characters is the model's error.
TEST(ModelRangesTest, CalendarDaysReadOnlyRealDaysOfTenCharacters)
{
    struct Day {
        const char* text;
        bool valid;
    };
    // 29 February is valid in 2024, a leap year, but not in 2026. QDate has no year 0, so 0000
    // fails. "2026-1-050", "+026-01-05" and " 026-01-05" have the right length but not four, two
    // and two digits.
    const QList<Day> days{
        {"2026-01-05", true},  {"2024-02-29", true},  {"0001-01-01", true},
        {"9999-12-31", true},  {"2026-02-29", false}, {"2026-13-01", false},
        {"2026-00-10", false}, {"2026-04-31", false}, {"0000-01-01", false},
        {"2026/01/05", false}, {"2026-1-050", false}, {"+026-01-05", false},
        {" 026-01-05", false}, {"2026-01-0a", false}, {"2026-01-\xd9\xa5", false},
    };
    for (const Day& d : days) {
        SCOPED_TRACE(d.text);
        const QString text = QString::fromUtf8(d.text);
        // Both event models get the same date and must agree; only the id differs, a number here
        // and a text for the trainer's event.
        const QJsonObject event{{"id", 1}, {"date", text}};
        const QJsonObject trainerEvent{{"id", "t1"}, {"date", text}};
        if (d.valid) {
            // A valid day comes back exactly as written, with no shift of zone.
            EXPECT_EQ(CalendarEvent::fromJson(event).date, text);
            EXPECT_EQ(TrainerEvent::fromJson(trainerEvent).date, text);
        } else {
            EXPECT_THROW(CalendarEvent::fromJson(event), ModelError);
            EXPECT_THROW(TrainerEvent::fromJson(trainerEvent), ModelError);
        }
    }
    // A full time names the day where the user is; none leaves the day empty.
    const QDateTime late = QDateTime::fromString("2026-01-05T23:30:00Z", Qt::ISODate);
    // The expected day is worked out in the machine's own zone, so the test holds anywhere:
    // 2026-01-05 in UTC, but 2026-01-06 one hour further east.
    EXPECT_EQ(CalendarEvent::fromJson({{"date", "2026-01-05T23:30:00Z"}}).date,
              late.toLocalTime().date().toString(Qt::ISODate));
    // A missing date is not an error, unlike a malformed one: the event is read and its day is
    // empty.
    EXPECT_EQ(CalendarEvent::fromJson({{"title", "x"}}).date, QString());
}
