/*
 * Holds the rules that turn course and exercise maps into what the courses screen, editor and
 * picker show, and the editor's state back into a request body. For the list, ownCourses and
 * sharedCourses filter by owner and groupedRows flattens courses into headers and rows. For the
 * editor, draftOf fills a CourseDraft, the stepping, toggling and moving helpers compute changed
 * values, and coursePayload writes the body. Type labels, icons and colours come from one static
 * table searched by findType. Apart from such constant tables nothing is kept between calls.
 */
#include "workspaces/trainer/courses/course_rules.h"

#include "core/theme/trainer_courses_palette.h"

#include <QHash>

namespace courses {

namespace {

// Cuts a fraction off toward zero, so 44.9 gives 44. Text, null and a missing key all give the
// fallback.
int intOf(const QJsonValue& v, int fallback)
{
    return v.isDouble() ? int(v.toDouble()) : fallback;
}

QString lowerMuscle(const QJsonObject& exercise)
{
    // The type and filter keys are lower case, so "Yoga" has to be lowered to match "yoga". A
    // missing group gives "", which equals none of those keys.
    return exercise.value(QLatin1String("muscle_group")).toString().toLower();
}

} // namespace

// The table is built at the first call and lives until the program ends, so references and
// pointers into it stay valid. Yoga has to stay first, because typeOf falls back on the first
// entry.
const QList<CourseType>& courseTypes()
{
    // Icons from the app's set nearest to each discipline.
    static const QList<CourseType> table = {
        {QStringLiteral("yoga"), QStringLiteral("Yoga"), QStringLiteral("favorite"),
         CourseColors::yogaMain, CourseColors::yogaSecond},
        {QStringLiteral("pilates"), QStringLiteral("Pilates"), QStringLiteral("profile"),
         CourseColors::pilatesMain, CourseColors::pilatesSecond},
        {QStringLiteral("hiit"), QStringLiteral("HIIT"), QStringLiteral("flag"),
         CourseColors::hiitMain, CourseColors::hiitSecond},
        {QStringLiteral("dance"), QStringLiteral("Dance"), QStringLiteral("music-note"),
         CourseColors::danceMain, CourseColors::danceSecond},
        {QStringLiteral("spin"), QStringLiteral("Spinning"), QStringLiteral("map"),
         CourseColors::spinMain, CourseColors::spinSecond},
        {QStringLiteral("strength"), QStringLiteral("Forza"), QStringLiteral("dumbbell"),
         CourseColors::strengthMain, CourseColors::strengthSecond},
        {QStringLiteral("stretch"), QStringLiteral("Stretching"), QStringLiteral("muscle3"),
         CourseColors::stretchMain, CourseColors::stretchSecond},
        {QStringLiteral("cardio"), QStringLiteral("Cardio"), QStringLiteral("chart"),
         CourseColors::cardioMain, CourseColors::cardioSecond},
    };
    return table;
}

// The comparison is case-sensitive. The result points into the static table, so callers must not
// delete it, and must check for null.
const CourseType* findType(const QString& key)
{
    for (const CourseType& t : courseTypes())
        if (t.key == key)
            return &t;
    return nullptr;
}

const CourseType& typeOf(const QString& key)
{
    const CourseType* t = findType(key);
    return t ? *t : courseTypes().first();
}

QString dayName(int day)
{
    static const QStringList names = {QStringLiteral("Lunedì"),    QStringLiteral("Martedì"),
                                      QStringLiteral("Mercoledì"), QStringLiteral("Giovedì"),
                                      QStringLiteral("Venerdì"),   QStringLiteral("Sabato"),
                                      QStringLiteral("Domenica")};
    // Adding 7 before the second remainder keeps the index within 0..6 for negative days: -1
    // becomes 6, "Domenica".
    return names.at(((day % 7) + 7) % 7);
}

// The caller supplies the naming function, so one rule serves both long names (dayName) and short
// ones (shortDayName).
std::optional<QString> daysText(const QJsonObject& course, QString (*name)(int))
{
    const QJsonValue days = course.value(QLatin1String("days_of_week"));
    // An empty list does not settle the matter here: it falls through to day_of_week.
    if (days.isArray() && !days.toArray().isEmpty()) {
        QStringList names;
        // An entry that is not a number counts as day 0. For example, [0, 2] with dayName gives
        // "Lunedì, Mercoledì".
        for (const QJsonValue& d : days.toArray())
            names << name(intOf(d, 0));
        return names.join(QStringLiteral(", "));
    }
    const QJsonValue single = course.value(QLatin1String("day_of_week"));
    if (single.isUndefined() || single.isNull())
        return std::nullopt;
    return name(intOf(single, 0));
}

QString scheduleLine(const QJsonObject& course)
{
    const QString slot = course.value(QLatin1String("time_slot")).toString();
    const std::optional<QString> days = daysText(course, dayName);
    // Without days the time slot is not shown, even when the course has one.
    if (!days)
        return QStringLiteral("Non programmato");
    return slot.isEmpty() ? *days : *days + QStringLiteral(" @ ") + slot;
}

int weeklyCount(const QJsonArray& list)
{
    int total = 0;
    for (const QJsonValue& v : list) {
        const QJsonObject c = v.toObject();
        const QJsonValue days = c.value(QLatin1String("days_of_week"));
        // A list, even an empty one, decides the count and day_of_week is then ignored. A course
        // with [0, 2, 4] and another with only day_of_week add up to 4.
        if (days.isArray())
            total += int(days.toArray().size());
        else if (c.contains(QLatin1String("day_of_week")) && !c.value(QLatin1String("day_of_week")).isNull())
            total += 1;
    }
    return total;
}

QString courseId(const QJsonObject& course)
{
    const QJsonValue id = course.value(QLatin1String("id"));
    // Going through qint64 keeps large ids in plain digits, where formatting the double could give
    // an exponent such as "1e+06". A numeric 12 and the text "12" end up equal.
    if (id.isDouble())
        return QString::number(qint64(id.toDouble()));
    return id.toString();
}

namespace {
// Gives the owner in the same text form as courseId gives an id, so it can be compared with the
// user id whether the map holds a number or text. A missing owner is "".
QString ownerOf(const QJsonObject& course)
{
    const QJsonValue o = course.value(QLatin1String("owner_id"));
    if (o.isDouble())
        return QString::number(qint64(o.toDouble()));
    return o.toString();
}
} // namespace

QList<QJsonObject> ownCourses(const QJsonArray& list, const QString& userId)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : list) {
        const QJsonObject c = v.toObject();
        // Without the empty check, an unknown user would match every course that has no owner,
        // since both sides would be "".
        if (!userId.isEmpty() && ownerOf(c) == userId)
            out << c;
    }
    return out;
}

QList<QJsonObject> sharedCourses(const QJsonArray& list, const QString& userId)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : list) {
        const QJsonObject c = v.toObject();
        // A course the user owns is left out even when it is shared, so the same map cannot land
        // in both lists.
        if (c.value(QLatin1String("is_shared")).toBool() && ownerOf(c) != userId)
            out << c;
    }
    return out;
}

QList<CourseRow> groupedRows(const QList<QJsonObject>& list)
{
    // A QHash has no dependable order, so the keys are also noted here as they first appear.
    // Courses A (yoga), B (hiit), C (yoga) give a yoga header of size 2, A, C, then a hiit header
    // of size 1 and B.
    QStringList order;
    QHash<QString, QList<QJsonObject>> groups;
    for (const QJsonObject& c : list) {
        const QJsonValue t = c.value(QLatin1String("course_type"));
        // A missing type joins the yoga group, in line with typeOf's fallback. An unknown text key
        // is kept and forms its own group.
        const QString key = t.isString() ? t.toString() : QStringLiteral("yoga");
        if (!groups.contains(key))
            order << key;
        groups[key] << c;
    }
    QList<CourseRow> rows;
    // One row for each course plus one header for each group, so the appends below need no
    // reallocation.
    rows.reserve(list.size() + order.size());
    for (const QString& key : order) {
        const QList<QJsonObject>& members = groups[key];
        rows.append(CourseRow{true, key, int(members.size()), {}});
        for (const QJsonObject& c : members)
            rows.append(CourseRow{false, key, 0, c});
    }
    return rows;
}

std::optional<QJsonObject> findCourse(const QJsonArray& list, const QString& id)
{
    for (const QJsonValue& v : list) {
        const QJsonObject c = v.toObject();
        if (courseId(c) == id)
            return c;
    }
    return std::nullopt;
}

std::optional<QString> participantName(const QJsonValue& participant)
{
    if (participant.isString())
        return participant.toString();
    const QJsonObject p = participant.toObject();
    // The order of the keys is their priority. An empty text still counts as a name and ends the
    // search; a participant that is neither text nor a map yields nothing.
    for (const char* key : {"name", "full_name", "username"}) {
        const QJsonValue v = p.value(QLatin1String(key));
        if (v.isString())
            return v.toString();
    }
    return std::nullopt;
}

// passesLibrary treats "all" specially and compares the other keys with the lowered muscle_group,
// so a new key must be lower case to match anything.
const QList<QPair<QString, QString>>& libraryFilters()
{
    static const QList<QPair<QString, QString>> chips = {
        {QStringLiteral("all"), QStringLiteral("Tutti")},       {QStringLiteral("yoga"), QStringLiteral("Yoga")},
        {QStringLiteral("pilates"), QStringLiteral("Pilates")}, {QStringLiteral("stretch"), QStringLiteral("Stretch")},
        {QStringLiteral("cardio"), QStringLiteral("Cardio")},   {QStringLiteral("warmup"), QStringLiteral("Warmup")},
        {QStringLiteral("cooldown"), QStringLiteral("Cooldown")}};
    return chips;
}

bool passesLibrary(const QJsonObject& exercise, const QString& filter, const QString& search)
{
    // Filter and search must both pass. The filter wants the whole muscle group to match, while
    // the search accepts any part of the name in either case.
    if (filter != QLatin1String("all") && lowerMuscle(exercise) != filter)
        return false;
    return search.isEmpty() ||
           exercise.value(QLatin1String("name")).toString().toLower().contains(search.toLower());
}

QString libraryBadge(const QJsonObject& exercise)
{
    // A group that is a course type shows that type's label, so "Strength" reads "Forza"; any
    // other text is shown in its original case.
    if (const CourseType* t = findType(lowerMuscle(exercise)))
        return t->label;
    const QJsonValue m = exercise.value(QLatin1String("muscle_group"));
    return m.isString() ? m.toString() : QStringLiteral("Generale");
}

QString libraryIcon(const QJsonObject& exercise)
{
    const CourseType* t = findType(lowerMuscle(exercise));
    return t ? t->icon : QStringLiteral("dumbbell");
}

QString libraryDuration(const QJsonObject& exercise)
{
    const QJsonValue d = exercise.value(QLatin1String("default_duration"));
    if (!d.isDouble())
        return QStringLiteral("Senza timer");
    return QString::number(qint64(d.toDouble())) + QLatin1Char('s');
}

int stepDuration(int current, int delta)
{
    // The sum is limited, not the starting value, so a loaded duration outside the range is pulled
    // in at the first step: 200 with -5 gives 195, then 180.
    return qBound(15, current + delta, 180);
}

int stepCapacity(int current, int delta)
{
    // Stepping down from 1 stays at 1, so the stepper cannot produce a capacity of 0.
    return qBound(1, current + delta, 500);
}

QList<int> initialDays(const QJsonObject& course)
{
    QList<int> days;
    const QJsonValue list = course.value(QLatin1String("days_of_week"));
    // A list decides alone, even when empty, and day_of_week is then not read. The numbers are
    // kept as stored, without reduction modulo 7.
    if (list.isArray()) {
        for (const QJsonValue& d : list.toArray())
            days << intOf(d, 0);
        return days;
    }
    const QJsonValue single = course.value(QLatin1String("day_of_week"));
    // A value that is not a number adds no day here, while daysText reads it as day 0.
    if (single.isDouble())
        days << int(single.toDouble());
    return days;
}

// Works on its own copy, so the caller must store the result. Removal clears duplicates too: [0,
// 2, 2] with 2 gives [0]. A new day goes to the end, and that order is what coursePayload sends.
QList<int> toggleDay(QList<int> days, int day)
{
    if (days.contains(day))
        days.removeAll(day);
    else
        days.append(day);
    return days;
}

int miniValue(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    // Empty text, "2.5" and "-1" give the fallback, while "0" is accepted as a value.
    return ok && v >= 0 ? v : fallback;
}

QJsonObject pickerEntry(const QJsonObject& ex)
{
    // Sets, reps and duration start from fixed values, not from the exercise's default_duration.
    // video_id is written as text in every case, "" when the library has none.
    const QJsonValue video = ex.value(QLatin1String("video_id"));
    return {{QStringLiteral("name"), ex.value(QLatin1String("name"))},
            {QStringLiteral("sets"), 3},
            {QStringLiteral("reps"), 10},
            {QStringLiteral("duration"), 60},
            {QStringLiteral("video_id"), video.isString() ? video.toString() : QString()}};
}

void moveEntry(QList<QJsonObject>& list, int from, int to)
{
    // Also stops an empty list, for which the upper bound below would be -1.
    if (from < 0 || from >= list.size())
        return;
    // The target is a gap counted before the removal, and taking the entry out shifts later ones
    // down by one. In [A, B, C, D], moving 0 to 2 lowers the target to 1 and gives [B, A, C, D].
    if (from < to)
        --to;
    // After the removal the last valid insert position is the old size minus 1, so a drop past the
    // end places the entry last.
    to = qBound(0, to, int(list.size()) - 1);
    const QJsonObject e = list.takeAt(from);
    list.insert(to, e);
}

// Missing or wrongly typed values take defaults, so an empty map gives a usable draft for a new
// course. Numbers are not limited to the stepper ranges here.
CourseDraft draftOf(const QJsonObject& c)
{
    CourseDraft d;
    d.name = c.value(QLatin1String("name")).toString();
    d.description = c.value(QLatin1String("description")).toString();
    const QJsonValue slot = c.value(QLatin1String("time_slot"));
    d.timeSlot = slot.isString() ? slot.toString() : QStringLiteral("09:00");
    const QJsonValue type = c.value(QLatin1String("course_type"));
    d.courseType = type.isString() ? type.toString() : QStringLiteral("yoga");
    d.days = initialDays(c);
    d.duration = intOf(c.value(QLatin1String("duration")), 60);
    d.isShared = c.value(QLatin1String("is_shared")).toBool(false);
    // A null or missing capacity leaves the field empty, and coursePayload turns that back into
    // null.
    const QJsonValue cap = c.value(QLatin1String("max_capacity"));
    if (cap.isDouble())
        d.maxCapacity = int(cap.toDouble());
    // Defaults to true, unlike is_shared above, so a course without the key opens with its waiting
    // list on.
    d.waitlistEnabled = c.value(QLatin1String("waitlist_enabled")).toBool(true);
    for (const QJsonValue& v : c.value(QLatin1String("music_links")).toArray())
        d.musicLinks << v.toObject();
    for (const QJsonValue& v : c.value(QLatin1String("exercises")).toArray())
        d.exercises << v.toObject();
    d.trailer = c.value(QLatin1String("trailer_url")).toString();
    // Records the state at loading. It must not be recomputed after the trailer is edited, or
    // coursePayload could no longer tell a cleared trailer from one that was never there.
    d.hadTrailer = !d.trailer.isEmpty();
    return d;
}

// Days, links and exercises go out as whole lists in the draft's order, and an empty one is sent
// as an empty array. The draft's values are written as they stand, so any limiting has to happen
// before this call.
OJson coursePayload(const CourseDraft& d, bool editing)
{
    OJson days = OJson::array();
    for (int day : d.days)
        days.append(day);
    OJson links = OJson::array();
    for (const QJsonObject& l : d.musicLinks)
        links.append(OJson(QJsonValue(l)));
    OJson exercises = OJson::array();
    for (const QJsonObject& e : d.exercises)
        exercises.append(OJson(QJsonValue(e)));
    OJson body = OJson::object();
    body.set(QStringLiteral("name"), d.name);
    body.set(QStringLiteral("description"), d.description);
    body.set(QStringLiteral("course_type"), d.courseType);
    body.set(QStringLiteral("days_of_week"), days);
    body.set(QStringLiteral("time_slot"), d.timeSlot);
    body.set(QStringLiteral("duration"), d.duration);
    body.set(QStringLiteral("is_shared"), d.isShared);
    // The key is present even without a limit, so an update can turn a former number into null.
    body.set(QStringLiteral("max_capacity"), d.maxCapacity ? OJson(*d.maxCapacity) : OJson(nullptr));
    body.set(QStringLiteral("waitlist_enabled"), d.waitlistEnabled);
    body.set(QStringLiteral("music_links"), links);
    body.set(QStringLiteral("exercises"), exercises);
    // An update leaves out a key it does not change, so an emptied trailer goes as "".
    if (!d.trailer.isEmpty() || (editing && d.hadTrailer))
        body.set(QStringLiteral("trailer_url"), d.trailer);
    return body;
}

} // namespace courses
