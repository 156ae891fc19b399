#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// These readers take no numeric strings: a key of another JSON type throws ModelError.

// One entry of the trainer's schedule.
struct TrainerEvent {
    QString id;
    QString date;                                   // day key "yyyy-MM-dd", "" when absent
    QString time;
    QString title;
    QString subtitle;
    QString type = QStringLiteral("personal");
    bool completed = false;

    // Also throws for a date that is no day nor time.
    static TrainerEvent fromJson(const QJsonObject& json);

    QDate day() const { return QDate::fromString(date, Qt::ISODate); }

    bool operator==(const TrainerEvent&) const = default;
};

// One of the trainer's clients, as his dashboard lists them.
struct TrainerClient {
    QString id;
    QString name;
    QString status;
    QString plan;
    bool isPrivate = false;
    int upcomingWorkouts = 0;
    std::optional<QString> profilePicture;
    std::optional<QString> assignedSplit;
    std::optional<QString> planExpiry;              // a date
    std::optional<double> weight;                   // kg
    std::optional<double> heightCm;
    std::optional<QString> gender;
    std::optional<QString> fitnessGoal;

    // The dashboard also builds entries from plan subscribers, with only these fields.
    TrainerClient(QString id, QString name, QString status, QString plan, bool isPrivate,
                  int upcomingWorkouts, std::optional<QString> profilePicture = std::nullopt);

    static TrainerClient fromJson(const QJsonObject& json);

    // `planExpiry` as a day ("2024-06-30", or a backend time read as UTC); invalid when absent
    // or unreadable.
    QDate planExpiryDate() const;

    bool operator==(const TrainerClient&) const = default;
};

// The trainer's dashboard record, as GET "/api/trainer/data" returns it.
struct TrainerProfile {
    QString id;
    QString name;
    std::optional<QString> profilePicture;
    std::optional<QString> bio;
    std::optional<QString> specialties;
    QList<TrainerClient> clients;
    int activeClients = 0;
    int atRiskClients = 0;
    QList<TrainerEvent> schedule;
    QList<QJsonObject> workouts;
    QList<QJsonObject> splits;

    // Throws ModelError for a key of another type; a malformed client, event, workout or split
    // is skipped and logged instead.
    static TrainerProfile fromJson(const QJsonObject& json);

    bool operator==(const TrainerProfile&) const = default;
};
