// What reading the client's dashboard record costs for a large "/api/client/data" body (about
// 200 KB: a long calendar, a full diary, today's workout and the workout library it carries).
#include "bench_rows.h"

#include "core/models/client_profile.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace profilebench {

// Four sets per exercise, with reps 8 to 11 and weights 40, 42.5, 45 and 47.5, so whole and
// fractional numbers both occur.
QJsonObject exercise(int i)
{
    QJsonArray sets;
    for (int s = 0; s < 4; ++s)
        sets.append(QJsonObject{{QStringLiteral("reps"), 8 + s},
                                {QStringLiteral("weight"), 40.0 + 2.5 * s},
                                {QStringLiteral("rest_seconds"), 90}});
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("ex-%1").arg(i)},
                       {QStringLiteral("name"), QStringLiteral("Esercizio %1").arg(i)},
                       {QStringLiteral("muscle_group"), QStringLiteral("petto")},
                       {QStringLiteral("video_url"),
                        QStringLiteral("https://cdn.example.it/video/%1.mp4").arg(i)},
                       {QStringLiteral("sets"), sets}};
}

// Exercise ids start at id * 100, so they stay distinct between workouts as long as each has at
// most 100 exercises: workout 3 holds ex-300 onwards, and today's workout 99 holds ex-9900 to
// ex-9909.
QJsonObject workout(int id, int exercises)
{
    QJsonArray list;
    for (int i = 0; i < exercises; ++i)
        list.append(exercise(id * 100 + i));
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), QStringLiteral("Scheda %1").arg(id)},
                       {QStringLiteral("day"), QStringLiteral("Giorno %1").arg(id % 7 + 1)},
                       {QStringLiteral("exercises"), list}};
}

// Three events share each date, because i / 3 is an integer division. With the 1100 events asked
// for below, the last index gives 1099 / 3 = 366 days after the first, which is 2025-01-01 since
// 2024 is a leap year.
QJsonArray calendarEvents(int count)
{
    static const char* types[] = {"workout", "course", "appointment", "rest", "milestone"};
    QJsonArray events;
    const QDate first(2024, 1, 1);
    for (int i = 0; i < count; ++i) {
        QJsonObject e{{QStringLiteral("id"), 10000 + i},
                      {QStringLiteral("date"), first.addDays(i / 3).toString(Qt::ISODate)},
                      {QStringLiteral("title"), QStringLiteral("Allenamento gambe %1").arg(i)},
                      {QStringLiteral("type"), QString::fromLatin1(types[i % 5])},
                      {QStringLiteral("completed"), i % 2 == 0},
                      {QStringLiteral("details"), QStringLiteral("45 minuti, sala pesi")}};
        // Remainder 2 is the place of "appointment" in types, so appointments and no other kind
        // carry this key: 220 of 1100 events. Reordering types would break the match.
        if (i % 5 == 2)
            e.insert(QStringLiteral("appointment_id"), QStringLiteral("app-%1").arg(i));
        events.append(e);
    }
    return events;
}

// Writes perMeal entries under each of five meals, so the 60 passed by progress() gives 300.
// log_id starts again at 0 in every meal and is unique only within one.
QJsonObject dietLog(int perMeal)
{
    QJsonObject log;
    for (const char* meal : {"breakfast", "lunch", "snack", "dinner", "extra"}) {
        QJsonArray items;
        for (int i = 0; i < perMeal; ++i)
            items.append(QJsonObject{{QStringLiteral("meal"), QStringLiteral("Piatto %1").arg(i)},
                                     {QStringLiteral("cals"), 120.5 + i},
                                     {QStringLiteral("time"), QStringLiteral("12:%1").arg(i % 60)},
                                     {QStringLiteral("log_id"), i}});
        log.insert(QString::fromLatin1(meal), items);
    }
    return log;
}

// Number types are mixed on purpose of coverage: the carbs' current value is text while its target
// is a number, and the weekly scores mix whole and fractional values. The record therefore has to
// read more than one form of the same kind of field.
QJsonObject progress()
{
    auto macro = [](double current, double target) {
        return QJsonObject{{QStringLiteral("current"), current},
                           {QStringLiteral("target"), target}};
    };
    QJsonArray photos;
    for (int i = 0; i < 60; ++i)
        photos.append(QStringLiteral("https://cdn.example.it/progress/%1.jpg").arg(i));
    return QJsonObject{
        {QStringLiteral("macros"),
         QJsonObject{{QStringLiteral("calories"), macro(1450, 2100)},
                     {QStringLiteral("protein"), macro(90, 130)},
                     {QStringLiteral("carbs"), QJsonObject{{QStringLiteral("current"),
                                                            QStringLiteral("180")},
                                                           {QStringLiteral("target"), 260}}},
                     {QStringLiteral("fat"), macro(45, 70)}}},
        {QStringLiteral("hydration"), macro(1.2, 2.5)},
        {QStringLiteral("weekly_health_scores"), QJsonArray{71, 74.5, 80, 78, 82, 85, 88}},
        {QStringLiteral("consistency_target"), 80},
        {QStringLiteral("diet_log"), dietLog(60)},
        {QStringLiteral("photos"), photos},
        {QStringLiteral("plan_mode"), QStringLiteral("flexible")}};
}

// health_score and protein_target are text while the neighbouring figures are numbers. main
// compares the name read back with the one written here, so the two have to change together.
QJsonObject profileFields()
{
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("Giulia Bianchi")},
                       {QStringLiteral("email"), QStringLiteral("giulia@example.it")},
                       {QStringLiteral("streak"), 12},
                       {QStringLiteral("gems"), 340},
                       {QStringLiteral("health_score"), QStringLiteral("82.5")},
                       {QStringLiteral("weight"), 61.4},
                       {QStringLiteral("height_cm"), 168},
                       {QStringLiteral("fitness_goal"), QStringLiteral("tonificare")},
                       {QStringLiteral("gym_id"), 12},
                       {QStringLiteral("calories_target"), 2100},
                       {QStringLiteral("protein_target"), QStringLiteral("130")},
                       {QStringLiteral("carbs_target"), 260},
                       {QStringLiteral("fat_target"), 70},
                       {QStringLiteral("onboarding_completed_at"),
                        QStringLiteral("2024-01-03T09:12:44.123456")},
                       {QStringLiteral("gender"), QStringLiteral("female")},
                       {QStringLiteral("activity_level"), QStringLiteral("moderate")},
                       {QStringLiteral("date_of_birth"), QStringLiteral("1994-05-02")},
                       {QStringLiteral("cooking_time_minutes"), 30},
                       {QStringLiteral("session_duration_minutes"), 60},
                       {QStringLiteral("bio"), QString(400, QLatin1Char('x'))}};
}

// The body's size comes mostly from the lists: 12 library workouts of 8 exercises and today's 10
// make 106 exercises with 424 sets, beside 1100 events and 300 diary entries. The trainer's id is
// a number and the nutritionist's is text, so both forms of id occur.
QJsonObject clientDataBody()
{
    QJsonArray library;
    for (int i = 0; i < 12; ++i)
        library.append(workout(i, 8));
    return QJsonObject{
        {QStringLiteral("profile"), profileFields()},
        {QStringLiteral("gym"), QJsonObject{{QStringLiteral("id"), 12},
                                            {QStringLiteral("name"), QStringLiteral("Fit Roma")}}},
        {QStringLiteral("gym_entity_id"), QStringLiteral("ent-12")},
        {QStringLiteral("has_active_gym_subscription"), true},
        {QStringLiteral("trainer"),
         QJsonObject{{QStringLiteral("id"), 7},
                     {QStringLiteral("name"), QStringLiteral("Marco Rossi")},
                     {QStringLiteral("profile_picture"), QStringLiteral("https://cdn/t.jpg")},
                     {QStringLiteral("profile_picture_blurhash"), QStringLiteral("LEHV6nWB2y")}}},
        {QStringLiteral("nutritionist"), QJsonObject{{QStringLiteral("id"), QStringLiteral("n3")}}},
        {QStringLiteral("todays_workout"), workout(99, 10)},
        {QStringLiteral("workouts"), library},
        {QStringLiteral("calendar"),
         QJsonObject{{QStringLiteral("events"), calendarEvents(1100)}}},
        {QStringLiteral("progress"), progress()}};
}

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and every caller sees the same bytes. The compact form has no indentation that would add to the
// parse time of the reference.
const QByteArray& bodyText()
{
    static const QByteArray text = QJsonDocument(clientDataBody()).toJson(QJsonDocument::Compact);
    return text;
}

// Median milliseconds of the thread's CPU time of each, rounds alternating: the record read from
// the parsed body, and the reference, the same body's text parsed by QJsonDocument. CPU time:
// on a loaded machine the wall time of a 1.4 ms read grew past the 2 ms goal with the waits
// for a core alone.
struct ProfileFigures {
    // Thread CPU time of ClientProfile::fromJson on an object that is already parsed; the parse
    // itself is not part of it.
    double read = 0;
    double parse = 0;
    // Wall time of the same reads, printed beside the CPU figure but not used for the verdict.
    double readWall = 0;
};

// Each round takes one sample of both sides, so the two medians rest on equally many samples. The
// body is parsed once before the loop and reused for every read.
ProfileFigures measure(const QByteArray& text, int rounds)
{
    const QJsonObject body = QJsonDocument::fromJson(text).object();
    std::vector<double> read, parse, readWall;
    QElapsedTimer t;
    // Uses something from each result, so neither side's work is without effect. It stays 0 only
    // if nothing came out of any round, which the message after the loop reports.
    size_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            // The parity swaps who goes first: round 0 reads and then parses, round 1 parses and
            // then reads. Neither side always runs on the caches the other left behind.
            if ((side + round) % 2 == 0) {
                // The wall clock starts before the CPU reading and is read after it, so its
                // interval encloses the CPU interval.
                t.start();
                const double c0 = benchrows::threadCpuMs();
                ClientProfile p = ClientProfile::fromJson(body);
                // Taken while p is still alive: the cost of building the record counts, and that
                // of destroying it at the end of the block does not.
                read.push_back(benchrows::threadCpuMs() - c0);
                readWall.push_back(double(t.nsecsElapsed()) / 1e6);
                sink += size_t(p.name.value_or(QString()).size());
            } else {
                const double c0 = benchrows::threadCpuMs();
                const QJsonDocument doc = QJsonDocument::fromJson(text);
                // As with the record, the document is destroyed after the sample is taken.
                parse.push_back(benchrows::threadCpuMs() - c0);
                sink += size_t(doc.object().size());
            }
        }
    }
    if (sink == 0)
        std::fprintf(stderr, "nothing read\n");
    // The order has to follow the fields of ProfileFigures: read, parse, readWall. All three are
    // doubles, so a swap would compile without complaint.
    return {benchrows::median(read), benchrows::median(parse), benchrows::median(readWall)};
}

} // namespace profilebench

int main()
{
    const QByteArray& text = profilebench::bodyText();
    // Shows that the record is really filled before its speed is measured. A missing name becomes
    // an empty string here and fails the comparison too.
    if (ClientProfile::fromJson(QJsonDocument::fromJson(text).object()).name.value_or(QString()) != QLatin1String("Giulia Bianchi")) {
        std::fprintf(stderr, "the record read a wrong name\n");
        return 1;
    }
    // An odd number of rounds gives the sorted samples a single middle one.
    const profilebench::ProfileFigures f = profilebench::measure(text, 201);
    // Both limits must hold: a read of 1.5 ms passes against a parse of 1.8 ms but fails against
    // one of 1.4 ms, and a read of 2.1 ms fails whatever the parse took. The ratio shown covers
    // the second limit alone.
    benchrows::row("Client record read from a " +
                       benchrows::fmt("%.0f KB", double(text.size()) / 1024.0) +
                       " /api/client/data body (thread CPU, median of 201)",
                   "< 2 ms; < 1 x its text's parse",
                   benchrows::fmt("%.3f ms", f.read) +
                       benchrows::fmt(" (fromJson of the text %.3f ms", f.parse) +
                       benchrows::fmt("; wall %.3f ms)", f.readWall),
                   benchrows::fmt("%.2f x", f.read / f.parse), f.read < 2.0 && f.read < f.parse);
    return 0;
}
