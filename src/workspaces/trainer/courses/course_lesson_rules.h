#pragma once

#include "core/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the course detail, its lessons and the live class work out from the maps.
namespace courses {

// "Lun" ... "Dom"; any integer, by its non-negative remainder modulo 7.
QString shortDayName(int day);
// "Lun, Mer - 07:30 (45 min)"; "" when the course has neither days nor a time slot.
QString detailScheduleLine(const QJsonObject& course);
// The course's duration in minutes, 60 when missing.
int courseMinutes(const QJsonObject& course);

// One lesson as the list sends it.
struct Lesson {
    // Nothing when the record has no usable id: such a lesson can be neither completed nor deleted.
    std::optional<qint64> id;
    QString date;
    QString time;
    bool completed = false;
    std::optional<int> engagement;
    std::optional<int> attendees;
};
Lesson lessonOf(const QJsonObject& record);
// "18:00 - *** - 9 partecipanti": the parts present, the engagement held within 0..5 stars.
QString lessonSubLine(const Lesson& lesson);

// The completion body: engagement_level always, attendee_count (null when not a whole number)
// and notes only when typed.
OJson completeLessonBody(int engagementLevel, const QString& attendees, const QString& notes);
// The schedule body as typed; a duration that is not a whole number is 60.
OJson scheduleLessonBody(const QString& date, const QString& time, const QString& duration);
// What the schedule sheet starts from: the course's time slot ("09:00" when it has none, ""
// when it is empty) and its duration ("60" when missing).
QString scheduleTimeOf(const QJsonObject& course);
QString scheduleDurationOf(const QJsonObject& course);

// The course's exercise entries (a non-map entry is an empty one) and music links.
QList<QJsonObject> exerciseEntries(const QJsonObject& course);
QList<QJsonObject> musicLinksOf(const QJsonObject& course);
// An entry's seconds, 60 when it has none.
int exerciseSeconds(const QJsonObject& entry);
// "01:30", "100:00".
QString formatTime(int seconds);
// The live class's tags of an entry: "3 set", "12 reps", "15s rest", those it holds.
QStringList exerciseTags(const QJsonObject& entry);

// A music link opens only as https or spotify: (the opener checks the rest).
bool isMusicAddress(const QString& url);
// The Spotify player address of a playlist, album or track link; "" for anything else.
QString spotifyEmbedUrl(const QString& url);
// The first link is a recognised Spotify link of type "spotify".
bool firstLinkIsSpotify(const QList<QJsonObject>& links);

} // namespace courses
