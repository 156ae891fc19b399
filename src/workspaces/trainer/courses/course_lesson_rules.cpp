/*
 * Turns the JSON maps of courses and lessons into display text, Lesson values and request bodies,
 * and reads typed text back into numbers. Numbers from a map go through lessonNumber and typed
 * ones through typedWhole; both answer with nothing on unusable input, so each caller chooses its
 * own default, such as 60 minutes. The schedule line takes its day names from daysText in the
 * course rules, with shortDayName passed in. No function changes shared state, so they can be
 * called in any order.
 */
#include "workspaces/trainer/courses/course_lesson_rules.h"

#include "workspaces/trainer/courses/course_rules.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cmath>

namespace courses {

namespace {

// Rounds to the nearest whole number, so 44.6 becomes 45, whereas intOf in the course rules cuts
// it to 44. A number held as text, such as "45", counts as nothing.
std::optional<int> lessonNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    return int(std::lround(v.toDouble()));
}

// A whole number as typed (surrounding blanks ignored), nothing otherwise.
std::optional<int> typedWhole(const QString& text)
{
    // toInt clears ok for empty text, for "9.5" and for values beyond the range of int, so none of
    // these can pass as a 0.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QString shortDayName(int day)
{
    static const QStringList names = {
        QStringLiteral("Lun"), QStringLiteral("Mar"), QStringLiteral("Mer"), QStringLiteral("Gio"),
        QStringLiteral("Ven"), QStringLiteral("Sab"), QStringLiteral("Dom")};
    // In C++ the remainder of a negative number is not positive, hence the added 7: -1 gives -1,
    // then 6, which is "Dom"; 7 gives 0, which is "Lun".
    return names.at(((day % 7) + 7) % 7);
}

int courseMinutes(const QJsonObject& course)
{
    // Only a missing or non-numeric duration becomes 60; a stored 0 stays 0.
    return lessonNumber(course.value(QLatin1String("duration"))).value_or(60);
}

QString detailScheduleLine(const QJsonObject& course)
{
    const QString days = daysText(course, shortDayName).value_or(QString());
    const QString slot = course.value(QLatin1String("time_slot")).toString();
    if (days.isEmpty() && slot.isEmpty())
        return {};
    QString line = days;
    if (!slot.isEmpty())
        line += QStringLiteral(" - ") + slot;
    return line + QStringLiteral(" (%1 min)").arg(courseMinutes(course));
}

Lesson lessonOf(const QJsonObject& record)
{
    Lesson l;
    const QJsonValue id = record.value(QLatin1String("id"));
    // An id counts only as a number of at least 1; with 0 or a text id the field stays empty. A
    // fraction is cut off.
    if (id.isDouble() && id.toDouble() >= 1)
        l.id = qint64(id.toDouble());
    l.date = record.value(QLatin1String("date")).toString();
    l.time = record.value(QLatin1String("time")).toString();
    l.completed = record.value(QLatin1String("completed")).toBool(false);
    // Kept as sent, even outside the star range; lessonSubLine does the limiting when it draws the
    // stars.
    l.engagement = lessonNumber(record.value(QLatin1String("engagement_level")));
    l.attendees = lessonNumber(record.value(QLatin1String("attendee_count")));
    return l;
}

QString lessonSubLine(const Lesson& lesson)
{
    QStringList parts;
    if (!lesson.time.isEmpty())
        parts << lesson.time;
    if (lesson.engagement) {
        // A level of 8 shows five stars; 0 or less adds no part at all, which avoids an empty
        // piece between separators.
        const int stars = qBound(0, *lesson.engagement, 5);
        if (stars > 0)
            parts << QString(stars, QLatin1Char('*'));
    }
    // Tests presence, not value, so a known count of 0 still shows "0 partecipanti".
    if (lesson.attendees)
        parts << QStringLiteral("%1 partecipanti").arg(*lesson.attendees);
    return parts.join(QStringLiteral(" - "));
}

OJson completeLessonBody(int engagementLevel, const QString& attendees, const QString& notes)
{
    OJson body =
        OJson::object({{QStringLiteral("engagement_level"), qBound(1, engagementLevel, 5)}});
    // Empty text leaves the key out, while text that is no whole number sends null: "12" gives 12,
    // "abc" and a lone blank give null.
    if (!attendees.isEmpty()) {
        const std::optional<int> count = typedWhole(attendees);
        body.set(QStringLiteral("attendee_count"), count ? OJson(*count) : OJson(nullptr));
    }
    if (!notes.isEmpty())
        body.set(QStringLiteral("notes"), notes);
    return body;
}

OJson scheduleLessonBody(const QString& date, const QString& time, const QString& duration)
{
    return OJson::object({{QStringLiteral("date"), date},
                          {QStringLiteral("time"), time},
                          {QStringLiteral("duration"), typedWhole(duration).value_or(60)}});
}

QString scheduleTimeOf(const QJsonObject& course)
{
    const QJsonValue slot = course.value(QLatin1String("time_slot"));
    return slot.isString() ? slot.toString() : QStringLiteral("09:00");
}

QString scheduleDurationOf(const QJsonObject& course)
{
    return QString::number(courseMinutes(course));
}

QList<QJsonObject> exerciseEntries(const QJsonObject& course)
{
    QList<QJsonObject> out;
    // A missing or non-list value reads as an empty array, so the loop does not run. Non-map
    // entries become empty objects instead of being dropped, which keeps positions in line with
    // the course's list.
    for (const QJsonValue& v : course.value(QLatin1String("exercises")).toArray())
        out << v.toObject();
    return out;
}

QList<QJsonObject> musicLinksOf(const QJsonObject& course)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : course.value(QLatin1String("music_links")).toArray())
        out << v.toObject();
    return out;
}

int exerciseSeconds(const QJsonObject& entry)
{
    return lessonNumber(entry.value(QLatin1String("duration"))).value_or(60);
}

QString formatTime(int seconds)
{
    // Negative input shows as "00:00". Two digits is a minimum width, so 6000 seconds gives 100
    // minutes and "100:00".
    const int s = qMax(0, seconds);
    return QStringLiteral("%1:%2")
        .arg(s / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QStringList exerciseTags(const QJsonObject& entry)
{
    QStringList tags;
    const auto add = [&](const char* key, const QString& suffix) {
        const QJsonValue v = entry.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return;
        // Numbers are formatted as doubles so that a fraction survives (7.5 stays "7.5"), and text
        // is taken as it is, so "8-10" becomes "8-10 reps".
        const QString text =
            v.isDouble() ? QString::number(v.toDouble()) : v.toVariant().toString();
        if (!text.isEmpty())
            tags << text + suffix;
    };
    add("sets", QStringLiteral(" set"));
    add("reps", QStringLiteral(" reps"));
    add("rest", QStringLiteral("s rest"));
    return tags;
}

bool isMusicAddress(const QString& url)
{
    // Strict mode makes a malformed address invalid instead of repairing it. An address without a
    // scheme also fails, since its scheme is empty.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("spotify"));
}

QString spotifyEmbedUrl(const QString& url)
{
    // Compiled once and reused. The second group stops at the first character that is not a letter
    // or digit, so a query is dropped: ".../track/4abc?si=x" yields "track" and "4abc".
    static const QRegularExpression rule(
        QStringLiteral("open\\.spotify\\.com/(playlist|album|track)/([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = rule.match(url);
    if (!m.hasMatch())
        return {};
    return QStringLiteral("https://open.spotify.com/embed/%1/%2?utm_source=generator&theme=0")
        .arg(m.captured(1), m.captured(2));
}

bool firstLinkIsSpotify(const QList<QJsonObject>& links)
{
    // first() must not be called on an empty list, so this check has to come before it.
    if (links.isEmpty())
        return false;
    const QJsonObject& first = links.first();
    return first.value(QLatin1String("type")).toString() == QLatin1String("spotify") &&
           !spotifyEmbedUrl(first.value(QLatin1String("url")).toString()).isEmpty();
}

} // namespace courses
