#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

// One entry of the client's calendar.
struct CalendarEvent {
    std::optional<qint64> id;
    QString date;                                   // day key "yyyy-MM-dd", "" when absent
    QString title = QStringLiteral("Senza titolo");
    QString type = QStringLiteral("event");         // "workout", "course", "appointment", ...
    bool completed = false;
    std::optional<QString> details;
    std::optional<QString> appointmentId;

    // Throws ModelError for a key of another type or a date that is no day nor time.
    static CalendarEvent fromJson(const QJsonObject& json);

    // The day of `date`; invalid when the date is "".
    QDate day() const { return QDate::fromString(date, Qt::ISODate); }

    bool operator==(const CalendarEvent&) const = default;
};
