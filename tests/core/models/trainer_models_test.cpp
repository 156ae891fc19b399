/*
 * Checks how the JSON of a trainer's dashboard becomes a TrainerProfile with its clients and
 * schedule entries. The expected objects come from small helpers that start from defaults and
 * apply a change, and are compared with what TrainerProfile::fromJson returns; the PrintTo
 * overloads give GoogleTest readable text for a mismatch. Failure has two levels: a top-level
 * field of the wrong type throws ModelError, while a bad entry inside a list is skipped with a log
 * line and its neighbours stay. The last test turns a client's plan expiry text into a day.
 */
#include "core/models/model_error.h"
#include "core/models/trainer_models.h"
#include "support/log_capture.h"
#include "support/json_text.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using testutil::parseObject;

// The quotes mark a value that is present: an empty text prints as "" and cannot be taken for an
// absent one, which prints as a bare null.
std::string showTrainerText(const std::optional<QString>& v)
{
    return v ? '"' + v->toStdString() + '"' : std::string("null");
}

// std::to_string writes six decimals, so 61.5 prints as 61.500000 and a smaller difference does
// not show in the failure text.
std::string showTrainerText(const std::optional<double>& v)
{
    return v ? std::to_string(*v) : std::string("null");
}

// A client as the dashboard builds it when the record gives only the id.
TrainerClient bareClient(const char* id, const std::function<void(TrainerClient&)>& change = {})
{
    // After the id come the defaults the decoder must supply for keys a client lacks. The case
    // with client c9 compares against them, so a default changed in the decoder must change here
    // too.
    TrainerClient c(QString::fromUtf8(id), QString(), QStringLiteral("active"),
                    QStringLiteral("Nessuna scheda"), false, 0);
    // The default argument is an empty std::function, and calling one throws
    // std::bad_function_call.
    if (change)
        change(c);
    return c;
}

// The event starts default-constructed, so the fields a change leaves alone check the decoder's
// defaults as well. Unlike in bareClient, the change is called without a test and must not be
// empty.
TrainerEvent eventWith(const std::function<void(TrainerEvent&)>& change)
{
    TrainerEvent e;
    change(e);
    return e;
}

TrainerProfile profileWith(const std::function<void(TrainerProfile&)>& change)
{
    TrainerProfile p;
    change(p);
    return p;
}

} // namespace

// GoogleTest finds PrintTo through the namespace of the argument's type, so these overloads stand
// outside the unnamed namespace; inside it they would be passed over and a failure would print raw
// bytes or some other fallback.
static void PrintTo(const TrainerClient& c, std::ostream* os)
{
    *os << "{id=" << c.id.toStdString() << " name=" << c.name.toStdString()
        << " status=" << c.status.toStdString() << " plan=" << c.plan.toStdString()
        << " private=" << c.isPrivate << " upcoming=" << c.upcomingWorkouts
        << " pic=" << showTrainerText(c.profilePicture) << " split=" << showTrainerText(c.assignedSplit)
        << " expiry=" << showTrainerText(c.planExpiry) << " weight=" << showTrainerText(c.weight)
        << " height=" << showTrainerText(c.heightCm) << " gender=" << showTrainerText(c.gender)
        << " goal=" << showTrainerText(c.fitnessGoal) << '}';
}

static void PrintTo(const TrainerEvent& e, std::ostream* os)
{
    *os << "{id=" << e.id.toStdString() << " date=" << e.date.toStdString()
        << " time=" << e.time.toStdString() << " title=" << e.title.toStdString()
        << " subtitle=" << e.subtitle.toStdString() << " type=" << e.type.toStdString()
        << " completed=" << e.completed << '}';
}

// Workouts and splits print only as counts. When two profiles differ just inside one of those
// objects, the failure shows the same text for both.
static void PrintTo(const TrainerProfile& p, std::ostream* os)
{
    *os << "id=" << p.id.toStdString() << " name=" << p.name.toStdString()
        << " pic=" << showTrainerText(p.profilePicture) << " bio=" << showTrainerText(p.bio)
        << " specialties=" << showTrainerText(p.specialties) << " active=" << p.activeClients
        << " atRisk=" << p.atRiskClients << " clients=[";
    for (const TrainerClient& c : p.clients)
        PrintTo(c, os);
    *os << "] schedule=[";
    for (const TrainerEvent& e : p.schedule)
        PrintTo(e, os);
    *os << "] workouts=" << p.workouts.size() << " splits=" << p.splits.size();
}

TEST(TrainerModelsTest, ReadsTheDashboardRecord)
{
    struct Case {
        const char* label;
        const char* json;
        TrainerProfile expected;
    };
    // The first and the last case expect the same default profile: a null reads like a missing
    // key, for text, lists and counts alike.
    const std::vector<Case> cases = {
        {"empty body", "{}", TrainerProfile{}},
        {"complete",
         R"({"id":"t1","name":"Marco","profile_picture":"/m.jpg","bio":"PT","specialties":"forza",
             "clients":[{"id":"c1","name":"Giulia","status":"at_risk","plan":"Massa",
                         "is_private":true,"profile_picture":"/g.jpg","assigned_split":"PPL",
                         "plan_expiry":"2024-06-30","upcoming_workouts":3,"weight":61.5,
                         "height_cm":168,"gender":"female","fitness_goal":"tone"}],
             "active_clients":12,"at_risk_clients":2,
             "schedule":[{"id":"e1","date":"2024-03-04","time":"18:00","title":"Giulia",
                          "subtitle":"Gambe","type":"course","completed":true}],
             "workouts":[{"id":"w1","name":"Push"}],"splits":[{"id":"s1"},{"id":"s2"}]})",
         profileWith([](TrainerProfile& p) {
             p.id = QStringLiteral("t1");
             p.name = QStringLiteral("Marco");
             p.profilePicture = QStringLiteral("/m.jpg");
             p.bio = QStringLiteral("PT");
             p.specialties = QStringLiteral("forza");
             TrainerClient c(QStringLiteral("c1"), QStringLiteral("Giulia"),
                             QStringLiteral("at_risk"), QStringLiteral("Massa"), true, 3,
                             QStringLiteral("/g.jpg"));
             c.assignedSplit = QStringLiteral("PPL");
             c.planExpiry = QStringLiteral("2024-06-30");
             c.weight = 61.5;
             c.heightCm = 168;
             c.gender = QStringLiteral("female");
             c.fitnessGoal = QStringLiteral("tone");
             p.clients = {c};
             // The record lists one client but counts 12 active and 2 at risk: both counts are
             // read from their own keys, not worked out from the list.
             p.activeClients = 12;
             p.atRiskClients = 2;
             p.schedule = {eventWith([](TrainerEvent& e) {
                 e.id = QStringLiteral("e1");
                 e.date = QStringLiteral("2024-03-04");
                 e.time = QStringLiteral("18:00");
                 e.title = QStringLiteral("Giulia");
                 e.subtitle = QStringLiteral("Gambe");
                 e.type = QStringLiteral("course");
                 e.completed = true;
             })};
             // Workouts and splits are expected as plain JSON objects, with the keys they arrived
             // with.
             p.workouts = {parseObject(R"({"id":"w1","name":"Push"})")};
             p.splits = {parseObject(R"({"id":"s1"})"), parseObject(R"({"id":"s2"})")};
         })},
        {"a client with only an id; a whole weight is a decimal",
         R"({"clients":[{"id":"c9"},{"id":"c8","weight":80,"plan":null}]})",
         profileWith([](TrainerProfile& p) {
             // Client c8 sends the whole number 80, which must compare equal to 80.0, and a null
             // plan, which must give the same default text as the missing plan of c9.
             p.clients = {bareClient("c9"),
                          bareClient("c8", [](TrainerClient& c) { c.weight = 80.0; })};
         })},
        {"a schedule entry without type or completed",
         R"({"schedule":[{"id":"e2","title":"Prova"}]})",
         profileWith([](TrainerProfile& p) {
             // Date, time and subtitle are missing here too; an entry without a date is kept,
             // whereas one with an unreadable date is skipped in a later test.
             p.schedule = {eventWith([](TrainerEvent& e) {
                 e.id = QStringLiteral("e2");
                 e.title = QStringLiteral("Prova");
             })};
         })},
        {"nulls are absent",
         R"({"id":null,"name":null,"clients":null,"schedule":null,"workouts":null,
             "active_clients":null})",
         TrainerProfile{}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        EXPECT_EQ(TrainerProfile::fromJson(parseObject(tc.json)), tc.expected);
    }
}

TEST(TrainerModelsTest, ARecordOfTheWrongShapeIsAModelError)
{
    // Nothing is converted to fit: the text "12", the fraction 1.5 and the flag true are each
    // refused as a count, and an object does not pass for a list. Only null is let through as
    // absent, which the test above covers.
    const std::vector<const char*> bodies = {
        R"({"id":7})",
        R"({"name":["Marco"]})",
        R"({"bio":1})",
        R"({"specialties":{}})",
        R"({"clients":{}})",
        R"({"clients":"c1"})",
        R"({"schedule":5})",
        R"({"workouts":{"w1":{}}})",
        R"({"splits":"s1"})",
        R"({"active_clients":"12"})",
        R"({"at_risk_clients":1.5})",
        R"({"active_clients":true})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_THROW(TrainerProfile::fromJson(parseObject(body)), ModelError);
    }
}

TEST(TrainerModelsTest, OneBadEntryIsSkippedAndTheRestKept)
{
    struct Case {
        const char* label;
        const char* json;
        qsizetype clients, events, workouts, splits;
        int skipped;
    };
    // Kept and skipped add up to the entries sent. The first case sends six clients: ok1 and ok2
    // stay, while the 5, the text weight, the numeric id and the text count make four skips. In
    // the schedule a null entry counts as a skip, although a null list would not. The last case
    // adds one bad split to two bad workouts, giving three.
    const std::vector<Case> cases = {
        {"clients: non-map, numeric-string weight, numeric id, text upcoming count",
         R"({"clients":[{"id":"ok1"},5,{"id":"c2","weight":"80"},{"id":3},
             {"id":"c4","upcoming_workouts":"2"},{"id":"ok2","is_private":false}]})",
         2, 0, 0, 0, 4},
        {"schedule: bad date, text flag, numeric time",
         R"({"schedule":[{"id":"e1","date":"32/13/2024"},{"id":"ok","date":"2024-03-01"},
             {"id":"e3","completed":"yes"},{"id":"e4","time":1800},null]})",
         0, 1, 0, 0, 4},
        {"workouts and splits: only maps",
         R"({"workouts":[{"id":"w1"},"w2",[]],"splits":[1,{"id":"s1"}]})", 0, 0, 1, 1, 3},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        // The capture must exist before fromJson runs, as its lines are counted afterwards. Being
        // made anew for each case, it keeps one case's skips out of the next count.
        const testutil::LogCapture log;
        const TrainerProfile p = TrainerProfile::fromJson(parseObject(tc.json));
        EXPECT_EQ(p.clients.size(), tc.clients);
        EXPECT_EQ(p.schedule.size(), tc.events);
        EXPECT_EQ(p.workouts.size(), tc.workouts);
        EXPECT_EQ(p.splits.size(), tc.splits);
        EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Models] skipped")).size(), tc.skipped)
            << log.lines().join(QLatin1Char('\n')).toStdString();
    }
    // The counts above cannot tell which entries survived. With the bad one in the middle, this
    // shows that decoding goes on after a skip and keeps the order.
    const TrainerProfile kept = TrainerProfile::fromJson(
        parseObject(R"({"clients":[{"id":"a"},{"id":"b","weight":"x"},{"id":"c"}]})"));
    // ASSERT rather than EXPECT: with fewer than two clients the indexing below would run past the
    // end of the list.
    ASSERT_EQ(kept.clients.size(), 2);
    EXPECT_EQ(kept.clients[0].id, QStringLiteral("a"));
    EXPECT_EQ(kept.clients[1].id, QStringLiteral("c"));
}

TEST(TrainerModelsTest, PlanExpiryReadsAsADay)
{
    struct Case {
        std::optional<QString> expiry;
        QDate expected;
    };
    // A time without a zone is taken as UTC and the day is then the local one, so the expected day
    // depends on the machine. At UTC+2 noon is 14:00 on 30 June, but at UTC+13 it is 01:00 on 1
    // July; a fixed date would fail there.
    const QDate fromUtcNoon =
        QDateTime(QDate(2024, 6, 30), QTime(12, 0), QTimeZone::utc()).toLocalTime().date();
    // A plain date is not shifted by any zone. Unreadable text and an absent value both give the
    // null QDate, without an exception.
    const std::vector<Case> cases = {
        {QStringLiteral("2024-06-30"), QDate(2024, 6, 30)},
        {QStringLiteral("2024-06-30T12:00:00"), fromUtcNoon},
        {QStringLiteral("presto"), QDate()},
        {std::nullopt, QDate()},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.expiry.value_or(QStringLiteral("null")).toStdString());
        TrainerClient c = bareClient("c1");
        // The field is set directly, not through fromJson, so that text which is no date reaches
        // planExpiryDate.
        c.planExpiry = tc.expiry;
        EXPECT_EQ(c.planExpiryDate(), tc.expected);
    }
}
