/*
 * Checks the rules behind the course detail and lesson views as plain functions, without a window
 * or a backend. Most tests are tables of an input and the exact text, request body or flag
 * expected from it, with the input printed when a row fails. The rows concentrate on absent, null,
 * empty and malformed values, because each of these can lead to a different result. The last test
 * ties the course types to the icon set, so a type cannot name an icon that has no glyphs.
 */
#include "kit/icons/iconsax_icon.h"
#include "workspaces/trainer/courses/course_lesson_rules.h"
#include "workspaces/trainer/courses/course_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a row would be tested
// as a lesson without fields.
QJsonObject lessonJson(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

// The line is built from days, time and duration. A missing duration reads 60 min, but with
// neither day nor time the whole line is empty.
TEST(CourseLessonRules, TheDetailScheduleLine)
{
    struct Case {
        QJsonObject course;
        QString line;
    };
    // Day 0 is Lun, so 7 wraps to Lun and -1 to Dom. As % in C++ gives -1 for -1 % 7, the
    // remainder has to be brought into 0..6. An empty list falls back to day_of_week, and a null
    // there counts as no day. A time without days keeps its leading " - ".
    const Case cases[] = {
        {{{"days_of_week", QJsonArray{0, 2}}, {"time_slot", "07:30"}, {"duration", 45}},
         "Lun, Mer - 07:30 (45 min)"},
        // The list's order, any day number by its remainder.
        {{{"days_of_week", QJsonArray{6, 7, -1}}, {"time_slot", "18:00"}},
         "Dom, Lun, Dom - 18:00 (60 min)"},
        {{{"days_of_week", QJsonArray{}}, {"day_of_week", 2}}, "Mer (60 min)"},
        {{{"days_of_week", QJsonArray{}}, {"day_of_week", 2}, {"time_slot", ""}, {"duration", 30}},
         "Mer (30 min)"},
        {{{"time_slot", ""}}, ""},
        {{{"days_of_week", QJsonArray{}}, {"day_of_week", QJsonValue::Null}}, ""},
        {{{"time_slot", "10:00"}, {"duration", 90}}, " - 10:00 (90 min)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(courses::detailScheduleLine(c.course), c.line)
            << QJsonDocument(c.course).toJson().constData();
}

// Reads a lesson record and joins the parts it has with " - ". An absent part leaves no separator
// behind.
TEST(CourseLessonRules, LessonRecordsAndTheirSubLine)
{
    struct Case {
        const char* json;
        // Empty when the record has no usable id: absent, 0 and "x12" all end up the same.
        std::optional<qint64> id;
        bool completed;
        QString subLine;
    };
    // A count of 0 is still shown, whereas an absent one is dropped. An engagement of 9 gives five
    // stars, and -2 is held at 0, which gives no stars and so no part in the line.
    const Case cases[] = {
        {R"({"id": 5, "time": "18:00", "engagement_level": 3, "attendee_count": 9})", 5, false,
         "18:00 - *** - 9 partecipanti"},
        {R"({"id": 6, "time": "19:00", "engagement_level": 4, "attendee_count": 12, "completed": true})",
         6, true, "19:00 - **** - 12 partecipanti"},
        {R"({"id": 7})", 7, false, ""},
        // The engagement held within 0..5.
        {R"({"id": 8, "engagement_level": 9})", 8, false, "*****"},
        {R"({"id": 9, "engagement_level": -2, "attendee_count": 0})", 9, false, "0 partecipanti"},
        // Without an id (or with none usable) nothing may be sent for it.
        {R"({"time": "07:00"})", std::nullopt, false, "07:00"},
        {R"({"id": 0})", std::nullopt, false, ""},
        {R"({"id": "x12"})", std::nullopt, false, ""},
    };
    for (const Case& c : cases) {
        const courses::Lesson l = courses::lessonOf(lessonJson(c.json));
        EXPECT_EQ(l.id, c.id) << c.json;
        EXPECT_EQ(l.completed, c.completed) << c.json;
        EXPECT_EQ(courses::lessonSubLine(l), c.subLine) << c.json;
    }
}

// Bodies are compared as text, so the order of the keys matters as well as their values.
TEST(CourseLessonRules, CompleteAndScheduleBodies)
{
    struct Complete {
        int level;
        QString attendees;
        QString notes;
        QByteArray body;
    };
    // An empty attendees field omits the key, while text that is not a whole number, such as
    // "dodici" or "12.5", sends null. Notes are omitted when empty but not trimmed, so a single
    // space is sent.
    const Complete complete[] = {
        {3, "", "", R"({"engagement_level":3})"},
        {5, "14", "Ottima", R"({"engagement_level":5,"attendee_count":14,"notes":"Ottima"})"},
        {2, "dodici", "", R"({"engagement_level":2,"attendee_count":null})"},
        {4, "12.5", "", R"({"engagement_level":4,"attendee_count":null})"},
        {1, "", " ", R"({"engagement_level":1,"notes":" "})"},
    };
    for (const Complete& c : complete)
        EXPECT_EQ(courses::completeLessonBody(c.level, c.attendees, c.notes).toJson(), c.body)
            << c.attendees.toStdString();

    EXPECT_EQ(courses::scheduleLessonBody("2026-12-16", "18:00", "45").toJson(),
              R"({"date":"2026-12-16","time":"18:00","duration":45})");
    // Text that is not a number as a whole falls back to 60: "4 5" becomes neither 45 nor 4. Date
    // and time pass through as typed, even when empty.
    for (const char* bad : {"", "abc", "4 5"})
        EXPECT_EQ(courses::scheduleLessonBody("16/12", "", QString::fromLatin1(bad)).toJson(),
                  R"({"date":"16/12","time":"","duration":60})")
            << bad;
    // An absent time_slot proposes 09:00, but one stored as empty stays empty.
    EXPECT_EQ(courses::scheduleTimeOf({}), "09:00");
    EXPECT_EQ(courses::scheduleTimeOf({{"time_slot", ""}}), "");
    EXPECT_EQ(courses::scheduleTimeOf({{"time_slot", "07:30"}}), "07:30");
    // Returned as text, the form in which scheduleLessonBody takes its duration.
    EXPECT_EQ(courses::scheduleDurationOf({}), "60");
    EXPECT_EQ(courses::scheduleDurationOf({{"duration", 45}}), "45");
}

TEST(CourseLessonRules, CountdownTextsAndTags)
{
    // Minutes are not carried into hours: 6000 / 60 gives "100:00". 599 is 9 * 60 + 59, the last
    // value before ten minutes.
    const std::pair<int, const char*> times[] = {{0, "00:00"},  {45, "00:45"},  {60, "01:00"},
                                                 {90, "01:30"}, {599, "09:59"}, {6000, "100:00"}};
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(courses::formatTime(seconds), text) << seconds;
    EXPECT_EQ(courses::exerciseSeconds({}), 60);
    EXPECT_EQ(courses::exerciseSeconds({{"duration", 45}}), 45);
    // The order sets, reps, rest is fixed by the function: the object itself would give reps,
    // rest, sets.
    EXPECT_EQ(courses::exerciseTags({{"sets", 3}, {"reps", 12}, {"rest", 15}}),
              (QStringList{"3 set", "12 reps", "15s rest"}));
    // A number stored as text is accepted, and a null gives no tag.
    EXPECT_EQ(courses::exerciseTags({{"reps", "10"}, {"sets", QJsonValue::Null}}),
              QStringList{"10 reps"});
    EXPECT_TRUE(courses::exerciseTags({{"name", "Plank"}}).isEmpty());
}

// Covers turning a share address into an embed address, recognising a Spotify link, and deciding
// which addresses count as music.
TEST(CourseLessonRules, TheSpotifyRuleAndTheMusicSchemes)
{
    struct Case {
        const char* url;
        QString embed;
    };
    // Playlist, album and track addresses gain "/embed" before the kind, and a query such as
    // "?si=abc" is replaced by the player's own. An artist page, a spotify: URI and another site
    // give an empty string.
    const Case cases[] = {
        {"https://open.spotify.com/playlist/37i9dQZF1DX9uKNf5jGX6m?si=abc",
         "https://open.spotify.com/embed/playlist/"
         "37i9dQZF1DX9uKNf5jGX6m?utm_source=generator&theme=0"},
        {"https://open.spotify.com/album/4aawyAB9vmqN3uQ7FjRGTy",
         "https://open.spotify.com/embed/album/"
         "4aawyAB9vmqN3uQ7FjRGTy?utm_source=generator&theme=0"},
        {"https://open.spotify.com/track/11dFghVXANMlKmJXsNCbNl",
         "https://open.spotify.com/embed/track/"
         "11dFghVXANMlKmJXsNCbNl?utm_source=generator&theme=0"},
        {"https://open.spotify.com/artist/0OdUWJ0sBjDrqHygGUXeCF", ""},
        {"spotify:playlist:37i9dQZF1DX9uKNf5jGX6m", ""},
        {"https://www.youtube.com/watch?v=2Vv-BfVoq4g", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(courses::spotifyEmbedUrl(QString::fromLatin1(c.url)), c.embed) << c.url;

    const QJsonObject album{{"type", "spotify"},
                            {"url", "https://open.spotify.com/album/4aawyAB9vmqN3uQ7FjRGTy"}};
    EXPECT_TRUE(courses::firstLinkIsSpotify({album}));
    // The type decides as much as the address.
    QJsonObject asYoutube = album;
    // Changes a copy, so album keeps its type and can stand second in the list, where it must not
    // count.
    asYoutube["type"] = "youtube";
    EXPECT_FALSE(courses::firstLinkIsSpotify({asYoutube, album}));
    EXPECT_FALSE(courses::firstLinkIsSpotify({}));

    // The scheme decides, in any letter case: plain http is refused even for the same host that
    // https is accepted for.
    const std::pair<const char*, bool> schemes[] = {{"https://open.spotify.com/playlist/x", true},
                                                    {"spotify:playlist:x", true},
                                                    {"SPOTIFY:album:y", true},
                                                    {"http://open.spotify.com/playlist/x", false},
                                                    {"file:///etc/passwd", false},
                                                    {"tel:112", false},
                                                    {"javascript:alert(1)", false},
                                                    {"", false}};
    for (const auto& [url, ok] : schemes)
        EXPECT_EQ(courses::isMusicAddress(QString::fromLatin1(url)), ok) << url;
}

TEST(CourseLessonRules, EachCourseTypeHasAnIconOfTheSet)
{
    // Walks the whole list of types, so a newly added type is checked without touching this test.
    for (const courses::CourseType& t : courses::courseTypes())
        EXPECT_TRUE(IconsaxIcon::hasGlyphs(t.icon))
            << t.key.toStdString() << " " << t.icon.toStdString();
    // The disciplines whose own icon the set holds show it.
    const std::pair<const char*, const char*> own[] = {
        {"yoga", "favorite"}, {"dance", "music-note"}, {"strength", "dumbbell"}};
    for (const auto& [key, icon] : own)
        EXPECT_EQ(courses::typeOf(QString::fromLatin1(key)).icon, QString::fromLatin1(icon)) << key;
    // An unknown type still gets an icon, the same one that yoga has.
    EXPECT_EQ(courses::typeOf("boxe").icon, "favorite");
}
