#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// An amount eaten against its target (kcal for calories, grams for the macros).
struct MacroValue {
    double current = 0;
    double target = 0;

    static MacroValue fromJson(const QJsonObject& json);
    // Null or absent gives 0 of 0; a value that is not a map throws ModelError.
    static MacroValue fromJson(const QJsonValue& json);

    MacroValue copyWith(double newCurrent) const { return {newCurrent, target}; }

    bool operator==(const MacroValue&) const = default;
};

// One logged meal of the diary.
struct DietItem {
    QString meal;
    int cals = 0;
    QString time;

    // Throws ModelError when `meal`, `cals` or `time` has another type.
    static DietItem fromJson(const QJsonObject& json);

    bool operator==(const DietItem&) const = default;
};

// Meal-type key ("breakfast", "lunch", ...) to its logged meals.
using DietLog = QMap<QString, QList<DietItem>>;

// The client's nutrition state of the day.
struct DietProgress {
    MacroValue calories;
    MacroValue protein;
    MacroValue carbs;
    MacroValue fat;
    MacroValue hydration;
    QList<int> weeklyHealthScores;
    int consistencyTarget = 80;
    DietLog dietLog;
    QStringList photos;
    QString planMode = QStringLiteral("fixed");     // "fixed" or "flexible"

    // A default-constructed value is the all-zero progress.
    static DietProgress fromJson(const QJsonObject& json);
    // Null or absent gives the all-zero progress; a value that is not a map throws ModelError.
    static DietProgress fromJson(const QJsonValue& json);

    struct Changes {
        std::optional<MacroValue> calories;
        std::optional<MacroValue> carbs;
        std::optional<MacroValue> fat;
        std::optional<MacroValue> protein;
        std::optional<DietLog> dietLog;
    };
    DietProgress copyWith(const Changes& changes) const;

    bool operator==(const DietProgress&) const = default;
};
