/*
 * Checks that the demo data tells one consistent story, whichever account reads it. A DemoReader
 * fetches API paths as a given user, and the tests compare what different roles see: appointments
 * against weekly hours and the other side's agenda, receipts against payments, conversations from
 * both ends, and today's workout across pages. Loops over JSON arrays pass silently when an array
 * is empty, so the tests count what they saw or assert that lists are filled. Dates move with the
 * current day, so the checks work with weekdays and relative days instead of fixed dates.
 */
#include "core/utils/server_time.h"
#include "support/demo_reading.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

using demoread::DemoReader;

namespace {

const QString kAgendaGiulia = QStringLiteral("giulia.cliente");
const QString kAgendaMarco = QStringLiteral("marco.trainer");
const QString kAgendaSara = QStringLiteral("sara.nutrizionista");

// A professional's weekly hours: per day of the week (0 Monday), the [start, end) minutes.
using AgendaWeek = QMap<int, QList<QPair<int, int>>>;

// A day may have several ranges, such as a morning and an afternoon, and each is kept separately.
// A range whose start or end cannot be read is dropped, and a day without hours has no entry. A
// missing day_of_week reads as 0, which is Monday.
AgendaWeek agendaWeek(const QJsonValue& availability)
{
    AgendaWeek week;
    for (const QJsonValue& v : availability.toArray()) {
        const QJsonObject o = v.toObject();
        const std::optional<int> start = demoread::minutes(o.value("start_time"));
        const std::optional<int> end = demoread::minutes(o.value("end_time"));
        if (start && end)
            week[o.value("day_of_week").toInt()].append({*start, *end});
    }
    return week;
}

// The session must fit into a single range. With hours 540 to 780, a start of 720 for 60 minutes
// ends at 780 and fits, while 730 ends at 790 and does not. Qt counts Monday as 1, hence the minus
// one; a day without hours gives an empty list and so false.
bool agendaFits(const AgendaWeek& week, const QDate& day, int start, int length)
{
    for (const auto& [from, to] : week.value(day.dayOfWeek() - 1))
        if (start >= from && start + length <= to)
            return true;
    return false;
}

// One appointment as a role reads it.
struct AgendaEntry {
    // Used only in failure messages, to tell which source and which id broke the rule.
    QString where;
    std::optional<QDate> day;
    std::optional<int> start;
    // An hour is assumed for entries whose source gives no length.
    int length = 60;
};

// A void helper because ASSERT_TRUE returns from the enclosing function. That leaves this helper
// only: the calling test records the failure and goes on with the next entry.
void expectInsideHours(const AgendaWeek& week, const AgendaEntry& e)
{
    // Must come before the check below, which dereferences both optionals. An entry with an
    // unreadable date or time therefore fails instead of being skipped.
    ASSERT_TRUE(e.day && e.start) << e.where.toStdString();
    EXPECT_TRUE(agendaFits(week, *e.day, *e.start, e.length))
        << e.where.toStdString() << ": " << e.day->toString(Qt::ISODate).toStdString() << " (day "
        << e.day->dayOfWeek() << ") at " << *e.start / 60 << ":" << *e.start % 60 << " for "
        << e.length << " min";
}

// Compares in lower case and by prefix, so "Cancelled" and "canceled" both count. A missing status
// reads as empty text and the appointment is treated as active.
bool agendaCancelled(const QJsonObject& o)
{
    const QString s = o.value("status").toString().toLower();
    return s.startsWith("cancel") || s == QLatin1String("canceled");
}

} // namespace

// Every appointment and every slot offered falls inside its professional's hours on its day of
// the week, whatever day today is: the dates are relative to today, the hours are per weekday.
TEST(DemoData, EveryAppointmentFallsInsideItsProfessionalsHours)
{
    DemoReader d;
    const AgendaWeek sara = agendaWeek(d.read(kAgendaSara, "/api/nutritionist/availability"));
    const AgendaWeek marco = agendaWeek(d.read(kAgendaMarco, "/api/trainer/availability"));
    ASSERT_FALSE(sara.isEmpty());
    ASSERT_FALSE(marco.isEmpty());
    // Counts entries over the four sources; an appointment read by two roles counts once for each.
    int seen = 0;
    for (const QJsonValue& v : d.read(kAgendaSara, "/api/nutritionist/appointments").toArray()) {
        const QJsonObject a = v.toObject();
        if (agendaCancelled(a))
            continue;
        expectInsideHours(
            sara, {"nutrizionista " + a.value("id").toString(), demoread::day(a.value("date")),
                   demoread::minutes(a.value("start_time")), a.value("duration").toInt(60)});
        ++seen;
    }
    // Pending requests give an end time instead of a duration, so the length is the difference:
    // 600 to 645 gives 45 minutes. If either time is unreadable the length falls back to 60.
    for (const QJsonValue& v :
         d.read(kAgendaMarco, "/api/trainer/appointments/pending").toArray()) {
        const QJsonObject a = v.toObject();
        const std::optional<int> start = demoread::minutes(a.value("time"));
        const std::optional<int> end = demoread::minutes(a.value("end_time"));
        expectInsideHours(marco,
                          {"richiesta " + a.value("id").toString(), demoread::day(a.value("date")),
                           start, start && end ? *end - *start : 60});
        ++seen;
    }
    for (const QJsonValue& v :
         d.read(kAgendaMarco, "/api/trainer/data").toObject().value("schedule").toArray()) {
        const QJsonObject e = v.toObject();
        const QString type = e.value("type").toString();
        // Only these two types are sessions held to the hours here; other schedule entries are
        // left out of both the check and the count.
        if (type != QLatin1String("personal") && type != QLatin1String("consultation"))
            continue;
        expectInsideHours(marco,
                          {"agenda " + e.value("id").toString(), demoread::day(e.value("date")),
                           demoread::minutes(e.value("time"))});
        ++seen;
    }
    for (const QJsonValue& v : d.read(kAgendaGiulia, "/api/client/appointments").toArray()) {
        const QJsonObject a = v.toObject();
        if (agendaCancelled(a))
            continue;
        const QString pro = a.value("trainer_name").toString();
        // The choice below takes Marco's hours for any name that is not Sara's, so an unknown
        // professional has to stop the test here.
        ASSERT_TRUE(pro == QLatin1String("Marco Bianchi") || pro == QLatin1String("Sara Romano"))
            << "appointment " << a.value("id").toString().toStdString() << " with "
            << pro.toStdString();
        expectInsideHours(pro == QLatin1String("Sara Romano") ? sara : marco,
                          {"cliente " + a.value("id").toString(), demoread::day(a.value("date")),
                           demoread::minutes(a.value("time"))});
        ++seen;
    }
    // Keeps the loops above from passing on empty or nearly empty answers.
    EXPECT_GT(seen, 15);
    // The slots the client may book are free hours on any day she picks.
    const QDate today = QDate::currentDate();
    // The week is a pointer to one of the two maps above, which live until the test ends. An empty
    // list name means that the answer is itself the array.
    struct Slots {
        QString path;
        QString list;
        const AgendaWeek* week;
        int longest; // the longest session the booking offers there
    };
    for (const Slots& s :
         {Slots{"/api/client/trainers/t-1/available-slots", "", &marco, 90},
          Slots{"/api/client/nutritionists/t-2/available-slots", "slots", &sara, 60}}) {
        const QJsonValue answer = d.read(kAgendaGiulia, s.path);
        const QJsonArray offered =
            (s.list.isEmpty() ? answer : demoread::pick(answer, s.list)).toArray();
        ASSERT_FALSE(offered.isEmpty()) << s.path.toStdString();
        for (const QJsonValue& v : offered) {
            // Slots marked as taken are not offered to the client, so their times are not held to
            // the hours.
            if (!v.toObject().value("available").toBool())
                continue;
            // Seven days in a row cover each weekday once, whatever today is. Each slot must leave
            // room for the longest session: one at 17:00 (1020) with 90 minutes needs hours that
            // run to 18:30 (1110).
            for (int offset = 0; offset < 7; ++offset)
                expectInsideHours(*s.week,
                                  {s.path + " " + v.toObject().value("start_time").toString(),
                                   today.addDays(offset),
                                   demoread::minutes(v.toObject().value("start_time")), s.longest});
        }
    }
}

// Giulia's appointments are her professionals' too: the same day and time in the nutritionist's
// agenda, the trainer's or her record; her calendar names those she has.
TEST(DemoData, GiuliasAppointmentsAreInHerProfessionalsAgendas)
{
    DemoReader d;
    // Holds "date time" strings taken straight from the answers. They are matched as text, so both
    // roles must write dates and times in the same format.
    QSet<QString> sara;
    for (const QJsonValue& v : d.read(kAgendaSara, "/api/nutritionist/appointments").toArray())
        if (v.toObject().value("client_id").toString() == QLatin1String("c-101") &&
            !agendaCancelled(v.toObject()))
            sara.insert(v.toObject().value("date").toString() + " " +
                        v.toObject().value("start_time").toString());
    QSet<QString> marco;
    // The trainer's schedule is searched by title, because that is where these entries name the
    // client.
    for (const QJsonValue& v :
         d.read(kAgendaMarco, "/api/trainer/data").toObject().value("schedule").toArray())
        if (v.toObject().value("title").toString().contains("Giulia"))
            marco.insert(v.toObject().value("date").toString() + " " +
                         v.toObject().value("time").toString());
    const QJsonObject record =
        d.read("laura.titolare", "/api/clients/c-101/full-details").toObject();
    // The record splits appointments in two parts; both are added, so that one already past can be
    // matched as well as one to come.
    for (const char* part : {"upcoming", "recent"})
        for (const QJsonValue& v : record.value("appointments").toObject().value(part).toArray())
            if (!agendaCancelled(v.toObject()))
                marco.insert(v.toObject().value("date").toString() + " " +
                             v.toObject().value("start_time").toString());
    QMap<QString, QString> dayOfAppointment;
    int seen = 0;
    for (const QJsonValue& v : d.read(kAgendaGiulia, "/api/client/appointments").toArray()) {
        const QJsonObject a = v.toObject();
        // Filled before the cancelled ones are skipped, so a calendar event may also refer to a
        // cancelled appointment.
        dayOfAppointment.insert(a.value("id").toString(), a.value("date").toString());
        if (agendaCancelled(a))
            continue;
        const QString when = a.value("date").toString() + " " + a.value("time").toString();
        const bool withSara = a.value("trainer_name").toString() == QLatin1String("Sara Romano");
        // An appointment with anyone but Sara is looked up in the set made from the trainer's
        // schedule and the client record.
        EXPECT_TRUE((withSara ? sara : marco).contains(when))
            << a.value("id").toString().toStdString() << " " << when.toStdString() << " with "
            << a.value("trainer_name").toString().toStdString();
        ++seen;
    }
    EXPECT_GE(seen, 3);
    for (const QJsonValue& v : d.read(kAgendaGiulia, "/api/client/data")
                                   .toObject()
                                   .value("calendar")
                                   .toObject()
                                   .value("events")
                                   .toArray()) {
        const QJsonObject e = v.toObject();
        if (e.value("type").toString() != QLatin1String("appointment"))
            continue;
        const QString id = e.value("appointment_id").toString();
        // Checked apart from the date, because value() returns empty text for an unknown id and
        // would match an event that has no date.
        EXPECT_TRUE(dayOfAppointment.contains(id)) << e.value("title").toString().toStdString();
        EXPECT_EQ(dayOfAppointment.value(id), e.value("date").toString()) << id.toStdString();
    }
}

// No payment is dated after now (a ledger row shows its appointment's day when it has one), and
// the client's receipts are the payments her gym and her trainer took.
TEST(DemoData, NoPaymentIsDatedInTheFuture)
{
    DemoReader d;
    // The minute of slack allows for times stamped while the test is already running, after this
    // moment was taken.
    const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(60);
    int seen = 0;
    for (const auto& [user, path] :
         QList<QPair<QString, QString>>{{"laura.titolare", "/api/owner/payouts"},
                                        {kAgendaMarco, "/api/professional/payouts"},
                                        {kAgendaSara, "/api/professional/payouts"}})
        for (const QJsonValue& v : d.read(user, path).toObject().value("transfers").toArray()) {
            const QJsonObject t = v.toObject();
            const QString shown = t.contains("appointment_date")
                                      ? t.value("appointment_date").toString()
                                      : t.value("created_at").toString();
            const std::optional<QDateTime> at = parseServerTime(shown);
            // An unreadable date stops the test here, before the optional is dereferenced in the
            // comparison.
            ASSERT_TRUE(at) << user.toStdString() << " " << t.value("id").toString().toStdString();
            EXPECT_LE(*at, now) << user.toStdString() << " "
                                << t.value("id").toString().toStdString() << " "
                                << shown.toStdString();
            ++seen;
        }
    EXPECT_GT(seen, 10);

    // Her gym's payments, each with its receipt on the same day, and no receipt of anything else.
    QStringList paid;
    for (const QJsonValue& v :
         d.read(kAgendaGiulia, "/api/client/payment-history/g-demo-1").toArray()) {
        const QJsonObject p = v.toObject();
        const QString status = p.value("status").toString();
        // The date of payment is used when present, otherwise the date of creation.
        const std::optional<QDateTime> at =
            parseServerTime(p.value(p.contains("paid_at") ? "paid_at" : "created_at").toString());
        ASSERT_TRUE(at);
        EXPECT_LE(*at, now);
        // Only settled payments are expected to have a receipt. The others are still checked for a
        // date in the future but do not enter the comparison.
        if (status == QLatin1String("paid") || status == QLatin1String("succeeded"))
            paid << at->date().toString(Qt::ISODate) + " " + demoread::text(p.value("amount"));
    }
    // The client's receipts also contain what she paid her trainer, which the gym's history does
    // not list. This subscription is used to recognise those receipts.
    const QJsonObject coaching =
        d.read(kAgendaGiulia, "/api/client/trainer-subscriptions/active").toObject();
    QStringList receipts;
    for (const QJsonValue& v : d.read(kAgendaGiulia, "/api/client/receipts").toArray()) {
        const QJsonObject r = v.toObject();
        // Receipts carry seconds since the epoch, unlike the payments, whose dates are text and go
        // through parseServerTime().
        const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(r.value("created").toDouble()));
        EXPECT_LE(at, now) << r.value("description").toString().toStdString();
        const double euros = r.value("amount_cents").toDouble() / 100.0;
        // Both price and title must match for a receipt to be left out, so a gym receipt that
        // merely costs the same stays in. With no active subscription the price reads as 0 and the
        // empty title matches anything, so only a receipt of 0 would be skipped.
        if (euros == coaching.value("price_at_purchase").toDouble() &&
            r.value("description").toString().contains(coaching.value("offering_title").toString()))
            continue;
        // The amount goes through the same text conversion as on the payment side, after cents
        // have become euros, so 4999 and 49.99 compare as equal text.
        receipts << at.toLocalTime().date().toString(Qt::ISODate) + " " +
                        demoread::text(QJsonValue(euros));
    }
    // Sorted lists rather than sets: the order of the answers does not matter, but two equal
    // payments on one day still need two receipts.
    paid.sort();
    receipts.sort();
    // Two empty lists would be equal, so a minimum is required first.
    ASSERT_GE(paid.size(), 2);
    EXPECT_EQ(receipts, paid);
}

// A conversation between two demo accounts is in both their lists, by the same id, and each list
// previews the last message that conversation holds.
TEST(DemoData, AConversationIsInBothItsPeoplesLists)
{
    DemoReader d;
    // Conversations name people by user id while reads are made by username; this map leads from
    // one to the other.
    QMap<QString, QString> userOfId;
    for (const standin::DemoAccount& a : d.demo().accounts())
        userOfId.insert(a.user.value("user_id").toString(), a.username());
    QMap<QString, QSet<QString>> pairs; // "a|b" -> conversation ids
    int seen = 0;
    for (const standin::DemoAccount& a : d.demo().accounts()) {
        SCOPED_TRACE(a.username().toStdString());
        for (const QJsonValue& v : d.read(a.username(), "/api/messages/conversations").toArray()) {
            const QJsonObject c = v.toObject();
            const QString id = c.value("id").toString();
            const QJsonArray messages = d.read(a.username(), "/api/messages/conversation/" + id)
                                            .toObject()
                                            .value("messages")
                                            .toArray();
            // Needed before last() below, which must not be called on an empty array.
            ASSERT_FALSE(messages.isEmpty()) << id.toStdString();
            EXPECT_EQ(c.value("last_message_preview").toString(),
                      messages.last().toObject().value("content").toString())
                << id.toStdString();
            const QString other = userOfId.value(c.value("other_user_id").toString());
            // The other person is not a demo account, so there is no second list to compare with.
            // The preview has been checked by then.
            if (other.isEmpty())
                continue;
            pairs[a.username() + "|" + other].insert(id);
            for (const QJsonValue& m : messages) {
                const QString sender = m.toObject().value("sender_id").toString();
                // A sender outside the demo accounts maps to empty text, which cannot equal the
                // other person's name here, since an empty one was skipped above.
                EXPECT_TRUE(userOfId.value(sender) == a.username() ||
                            userOfId.value(sender) == other)
                    << id.toStdString() << " has a message from " << sender.toStdString();
            }
            ++seen;
        }
    }
    // A conversation is counted once from each side, so three shared ones already give 6.
    EXPECT_GE(seen, 6);
    for (auto it = pairs.constBegin(); it != pairs.constEnd(); ++it) {
        // Turns "a|b" into "b|a". If the other side lists nothing, value() gives an empty set,
        // which differs from the stored one because a stored set holds at least one id.
        const QString back = it.key().section('|', 1) + "|" + it.key().section('|', 0, 0);
        EXPECT_EQ(pairs.value(back), it.value()) << it.key().toStdString();
    }
}

// Today's workout is one: the client's home, her workout list, her week and her calendar name it
// with the same exercises, and her trainer's view of her split holds it.
TEST(DemoData, TodaysWorkoutIsTheSameOnEveryPage)
{
    DemoReader d;
    // Returns a list and not a set, so the pages must agree on the order of the exercises as well
    // as on their names.
    const auto names = [](const QJsonValue& exercises) {
        QStringList out;
        for (const QJsonValue& e : exercises.toArray())
            out << e.toObject().value("name").toString();
        return out;
    };
    const QJsonObject home = d.read(kAgendaGiulia, "/api/client/data").toObject();
    const QJsonObject today = home.value("todays_workout").toObject();
    const QString title = today.value("title").toString();
    // The title and exercises of the home page are the reference for the other pages. Were they
    // empty, a page that lacks the fields would compare as equal.
    ASSERT_FALSE(title.isEmpty());
    const QStringList exercises = names(today.value("exercises"));
    ASSERT_GE(exercises.size(), 3);

    const QJsonObject list = d.read(kAgendaGiulia, "/api/client/workouts").toObject();
    // Follows the list's own today_workout_id to its entry. An id that leads nowhere gives an
    // empty title and fails the next check.
    const QJsonObject listed =
        demoread::pick(list, "workouts[id=" + list.value("today_workout_id").toString() + "]")
            .toObject();
    EXPECT_EQ(listed.value("title").toString(), title) << "the workout list's today";
    EXPECT_EQ(names(listed.value("exercises")), exercises);
    EXPECT_EQ(today.value("id").toString(), list.value("today_workout_id").toString());

    const QJsonObject week = demoread::pick(d.read(kAgendaGiulia, "/api/client/schedule/upcoming"),
                                            "days[is_today=true]")
                                 .toObject();
    EXPECT_EQ(week.value("workout_title").toString(), title) << "the week's today";
    EXPECT_EQ(names(week.value("exercises")), exercises);

    const QString todayKey = QDate::currentDate().toString(Qt::ISODate);
    // The title check runs only for an event that matches, so the count is what catches a calendar
    // without today's workout, or with two.
    int onCalendar = 0;
    for (const QJsonValue& v : home.value("calendar").toObject().value("events").toArray()) {
        const QJsonObject e = v.toObject();
        if (e.value("date").toString() == todayKey &&
            e.value("type").toString() == QLatin1String("workout")) {
            EXPECT_EQ(e.value("title").toString(), title) << "the calendar's today";
            ++onCalendar;
        }
    }
    EXPECT_EQ(onCalendar, 1);

    const QJsonObject split =
        d.read(kAgendaMarco, "/api/trainer/clients/c-101/assigned-split").toObject();
    // The trainer's split is searched by title instead of by date, so a different title there
    // leaves the object empty and fails the check that follows.
    const QJsonObject day = demoread::pick(split, "days[workout_title=" + title + "]").toObject();
    EXPECT_FALSE(day.isEmpty()) << "the trainer's view of her split";
    EXPECT_EQ(names(day.value("exercises")), exercises);
}
