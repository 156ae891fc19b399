/*
 * Reads the demo's JSON answers as several users and checks that pages showing the same workouts
 * or splits agree with each other. Most checks reduce an answer to plain strings, so two
 * differently shaped answers can be compared and a mismatch prints readably. Each test keeps one
 * DemoReader for its whole body, because reads made after a POST have to see what that POST
 * changed. Lower bounds on counts stop a test from passing merely because an answer came back
 * empty.
 */
#include "support/demo_reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <gtest/gtest.h>

using demoread::DemoReader;

namespace {

const QString kWorkoutsGiulia = QStringLiteral("giulia.cliente");
const QString kWorkoutsMarco = QStringLiteral("marco.trainer");

// A workout's exercises as its pages show them: "name sets×reps", in order.
QStringList workoutLines(const QJsonValue& exercises)
{
    QStringList out;
    // toArray() gives an empty array for a missing or non-array value, so a workout without
    // exercises yields an empty list rather than an error.
    for (const QJsonValue& v : exercises.toArray()) {
        const QJsonObject e = v.toObject();
        // The three-argument arg() substitutes in one pass, so a "%2" inside an exercise name
        // would stay as it is.
        out << QStringLiteral("%1 %2×%3")
                   .arg(e.value("name").toString(), demoread::text(e.value("sets")),
                        demoread::text(e.value("reps")));
    }
    return out;
}

// The day-by-day titles of a split as the trainer's panel reads it, with each day's exercises.
QStringList splitDays(const QJsonValue& split)
{
    QStringList out;
    for (const QJsonValue& v : split.toObject().value("days").toArray()) {
        const QJsonObject day = v.toObject();
        // A rest day shows only its name, as in "X: riposo"; any other day shows "X: title — name
        // 3×10, name 4×8". A change in title, exercise order, sets or reps therefore changes the
        // string.
        out << (day.value("is_rest").toBool()
                    ? day.value("day_name").toString() + QStringLiteral(": riposo")
                    : day.value("day_name").toString() + QStringLiteral(": ") +
                          day.value("workout_title").toString() + QStringLiteral(" — ") +
                          workoutLines(day.value("exercises")).join(QStringLiteral(", ")));
    }
    return out;
}

} // namespace

// A workout is one whichever page shows it: the trainer's library, the client's copies, her
// home, her week and the trainer's view of her split give the same exercises for the same title.
TEST(DemoData, TheSameWorkoutHasTheSameExercisesEverywhere)
{
    DemoReader d;
    // One answer to read and how to find workouts in it. The title and exercises fields hold JSON
    // key names, since a split's days say "workout_title" where a library entry says "title".
    struct WorkoutSource {
        QString user;
        QString path;
        QString list; // pick of the workouts, "" when the answer is one
        QString title;
        QString exercises;
    };
    const QList<WorkoutSource> sources = {
        {kWorkoutsMarco, "/api/trainer/data", "workouts", "title", "exercises"},
        {kWorkoutsMarco, "/api/trainer/workouts", "", "title", "exercises"},
        {kWorkoutsMarco, "/api/trainer/clients/c-101/assigned-split", "days", "workout_title",
         "exercises"},
        {kWorkoutsGiulia, "/api/client/workouts", "workouts", "title", "exercises"},
        {kWorkoutsGiulia, "/api/client/schedule/upcoming", "days", "workout_title", "exercises"},
    };
    // A title whose sources all agree has exactly one inner key; each differing version of its
    // exercises adds another.
    QMap<QString, QMap<QString, QStringList>> seen; // title -> lines -> where
    for (const WorkoutSource& src : sources) {
        const QJsonValue answer = d.read(src.user, src.path);
        for (const QJsonValue& v : demoread::pick(answer, src.list).toArray()) {
            const QString title = v.toObject().value(src.title).toString();
            // Entries without a title are left out, otherwise unrelated ones would meet under the
            // empty key and look like conflicting versions.
            if (!title.isEmpty())
                seen[title][workoutLines(v.toObject().value(src.exercises)).join(", ")] << src.path;
        }
    }
    // The home answer holds a single workout object instead of a list, so it is added outside the
    // loop.
    const QJsonObject today =
        d.read(kWorkoutsGiulia, "/api/client/data").toObject().value("todays_workout").toObject();
    seen[today.value("title").toString()][workoutLines(today.value("exercises")).join(", ")]
        << "/api/client/data";
    // Without enough titles the loop below would have little or nothing to compare and could still
    // pass.
    ASSERT_GE(seen.size(), 6);
    int shared = 0;
    for (auto it = seen.constBegin(); it != seen.constEnd(); ++it) {
        QStringList where;
        for (auto w = it.value().constBegin(); w != it.value().constEnd(); ++w)
            where << w.value().join(", ") + ": " + w.key();
        EXPECT_EQ(it.value().size(), 1)
            << it.key().toStdString() << "\n  " << where.join("\n  ").toStdString();
        // The bool counts as 0 or 1: a title with one version recorded three times adds 1, while a
        // title with two versions adds 0.
        shared += it.value().size() == 1 && it.value().first().size() > 1;
    }
    EXPECT_GE(shared, 4) << "workouts two pages show";
}

// Giulia's split is her trainer's: the client's active split has his split's name and, day by
// day, its workouts; and assigning her that split again leaves her trainer's view of it as it is.
TEST(DemoData, TheClientsSplitIsHerTrainersSplitDayByDay)
{
    DemoReader d;
    const QJsonObject workouts = d.read(kWorkoutsGiulia, "/api/client/workouts").toObject();
    const QJsonObject active = demoread::pick(workouts, "splits[is_active=true]").toObject();
    ASSERT_FALSE(active.isEmpty());
    // The client's days are matched through workout_id, so her workout list supplies the titles.
    // An id not in the map gives an empty string, which equals the missing workout_title of a
    // trainer's day without a workout.
    QMap<QString, QString> titleOf;
    for (const QJsonValue& v : workouts.value("workouts").toArray())
        titleOf.insert(v.toObject().value("id").toString(), v.toObject().value("title").toString());

    // Read before the POST below, as this is the state the final comparison needs.
    const QJsonValue before = d.read(kWorkoutsMarco, "/api/trainer/clients/c-101/assigned-split");
    EXPECT_EQ(active.value("name").toString(), demoread::pick(before, "name").toString());
    const QJsonArray days = demoread::pick(before, "days").toArray();
    const QJsonArray clientDays = active.value("days").toArray();
    // Both sizes are asserted, not just expected, because the loop indexes seven days in each
    // array.
    ASSERT_EQ(days.size(), 7);
    ASSERT_EQ(clientDays.size(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(days.at(i).toObject().value("day_name").toString().toStdString());
        const QString workoutId = clientDays.at(i).toObject().value("workout_id").toString();
        EXPECT_EQ(titleOf.value(workoutId),
                  days.at(i).toObject().value("workout_title").toString());
    }

    // The library entry is found by the split's name, and its id is what the assignment needs.
    const QJsonValue split = demoread::pick(d.read(kWorkoutsMarco, "/api/trainer/data"),
                                            "splits[name=" + active.value("name").toString() + "]");
    ASSERT_TRUE(split.isObject()) << "the trainer's library has the split she follows";
    const standin::Reply assigned =
        d.ask(kWorkoutsMarco, "POST", "/api/trainer/assign_split",
              QJsonObject{{"client_id", "c-101"}, {"split_id", split.toObject().value("id")}});
    ASSERT_EQ(assigned.status, 200) << assigned.body.toStdString();
    EXPECT_EQ(splitDays(d.read(kWorkoutsMarco, "/api/trainer/clients/c-101/assigned-split")),
              splitDays(before));
}

// A client's card in the trainer's list names the split his panel shows ("Nessuna scheda" when
// the panel shows none), before and after the trainer assigns another one.
TEST(DemoData, TheTrainersListNamesTheSplitEachClientsPanelShows)
{
    DemoReader d;
    // An ASSERT that fails in here returns from the lambda only, so the test body carries on after
    // the call.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const QJsonArray clients =
            d.read(kWorkoutsMarco, "/api/trainer/data").toObject().value("clients").toArray();
        ASSERT_GE(clients.size(), 5);
        int withSplit = 0;
        for (const QJsonValue& v : clients) {
            const QJsonObject c = v.toObject();
            const QString id = c.value("id").toString();
            SCOPED_TRACE(id.toStdString());
            const QJsonValue split =
                d.read(kWorkoutsMarco, "/api/trainer/clients/" + id + "/assigned-split");
            const QString shown = split.isObject() ? split.toObject().value("name").toString()
                                                   : QStringLiteral("Nessuna scheda");
            // toString's argument is the fallback for a value that is not a string, so a null or
            // missing plan compares equal to a panel without a split.
            EXPECT_EQ(c.value("plan").toString(QStringLiteral("Nessuna scheda")), shown);
            EXPECT_EQ(c.value("assigned_split").toString(QStringLiteral("Nessuna scheda")), shown);
            // The owner's record of him names the same programme.
            const standin::Reply record = d.ask(QStringLiteral("laura.titolare"), "GET",
                                                "/api/clients/" + id + "/full-details");
            const QJsonObject program = QJsonDocument::fromJson(record.body)["program"].toObject();
            // The owner's record is compared only when it is answered with 200 and carries a
            // programme.
            if (record.status == 200 && !program.isEmpty())
                EXPECT_EQ(program.value("name").toString(), shown) << "the owner's record";
            if (split.isObject()) {
                ++withSplit;
                EXPECT_EQ(demoread::day(split.toObject().value("expiry_date")),
                          demoread::day(c.value("plan_expiry")));
                EXPECT_FALSE(split.toObject().value("days").toArray().isEmpty());
            }
        }
        // Makes sure the checks on expiry and days ran for several clients.
        EXPECT_GE(withSplit, 3);
    };
    check("as the demo starts");
    const standin::Reply assigned =
        d.ask(kWorkoutsMarco, "POST", "/api/trainer/assign_split",
              QJsonObject{{"client_id", "c-101"}, {"split_id", "sp-2"}});
    ASSERT_EQ(assigned.status, 200) << assigned.body.toStdString();
    check("after Full body is assigned to Giulia");
    // The check above only proves that the views agree; this pins the name they must agree on,
    // which a POST without effect would not give unless it was already there.
    EXPECT_EQ(demoread::pick(d.read(kWorkoutsMarco, "/api/trainer/data"), "clients[id=c-101].plan")
                  .toString(),
              QStringLiteral("Full body"));
}
