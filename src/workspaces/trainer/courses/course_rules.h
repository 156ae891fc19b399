#pragma once

#include "core/utils/ordered_json.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the group courses screen, its editor and its picker work out from the course maps.
namespace courses {

struct CourseType {
    QString key;
    QString label;
    QString icon;
    QColor main;
    QColor second;
};

// The eight course types, in table order.
const QList<CourseType>& courseTypes();
// The entry of key exactly; any other key (or none) gives "yoga".
const CourseType& typeOf(const QString& key);
// The entry whose key is exactly key, if any.
const CourseType* findType(const QString& key);

// "Lunedì" ... "Domenica"; any integer, by its non-negative remainder modulo 7.
QString dayName(int day);
// The names of days_of_week (a non-empty list, in its order) joined by ", ", else of
// day_of_week; nothing when neither is there.
std::optional<QString> daysText(const QJsonObject& course, QString (*name)(int));
// "Lunedì, Mercoledì @ 18:30", "Domenica", "Non programmato".
QString scheduleLine(const QJsonObject& course);
// The week's lessons of every course: days_of_week's length, else 1 with day_of_week.
int weeklyCount(const QJsonArray& courses);

QString courseId(const QJsonObject& course);
// Own: owner_id is the user; shared: is_shared and another owner.
QList<QJsonObject> ownCourses(const QJsonArray& courses, const QString& userId);
QList<QJsonObject> sharedCourses(const QJsonArray& courses, const QString& userId);

// One row of the grouped list: a group header (key and size) or a course.
struct CourseRow {
    bool header = false;
    QString typeKey;
    int groupSize = 0;
    QJsonObject course;
};
// Grouped by course_type in the order of each group's first course.
QList<CourseRow> groupedRows(const QList<QJsonObject>& courses);

// The first course of the full list whose id, as text, is id.
std::optional<QJsonObject> findCourse(const QJsonArray& courses, const QString& id);

// Library filter chips (key, label), shared by the panel and the picker.
const QList<QPair<QString, QString>>& libraryFilters();
bool passesLibrary(const QJsonObject& exercise, const QString& filter, const QString& search);
// The badge of a library card: a type's label, else muscle_group ("general" when missing).
QString libraryBadge(const QJsonObject& exercise);
QString libraryIcon(const QJsonObject& exercise);
// "45s", "No timer".
QString libraryDuration(const QJsonObject& exercise);

// Editor steppers.
int stepDuration(int current, int delta);  // within 15 and 180
int stepCapacity(int current, int delta);  // within 1 and 500
// The weekdays an editor starts from.
QList<int> initialDays(const QJsonObject& course);
// Taps a day: removes it when ticked, else appends it.
QList<int> toggleDay(QList<int> days, int day);

// A mini input's text: a whole number of 0 or more, else the field's default.
int miniValue(const QString& text, int fallback);
// The picker's new entry from a library exercise.
QJsonObject pickerEntry(const QJsonObject& libraryExercise);
// Moves an entry as a drop does: a later position is lowered by one.
void moveEntry(QList<QJsonObject>& list, int from, int to);

// What the editor holds besides its texts.
struct CourseDraft {
    QString name;
    QString description;
    QString courseType = QStringLiteral("yoga");
    QList<int> days;
    QString timeSlot = QStringLiteral("09:00");
    int duration = 60;
    bool isShared = false;
    std::optional<int> maxCapacity;
    bool waitlistEnabled = true;
    QList<QJsonObject> musicLinks;
    QList<QJsonObject> exercises;
    QString trailer;
    // The course had a trailer when the editor opened.
    bool hadTrailer = false;
};
CourseDraft draftOf(const QJsonObject& course);
// The body of a create or an update, keys in order; an emptied trailer of an edited course is
// sent as "" so that it is cleared.
OJson coursePayload(const CourseDraft& draft, bool editing);

} // namespace courses
