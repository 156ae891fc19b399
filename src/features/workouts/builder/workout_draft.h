#pragma once

#include "core/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One exercise of the workout being built.
struct ExerciseEntry {
    QString name;
    QString muscle;
    QString type;
    std::optional<QString> videoId;
    int sets = 3;
    QString reps = QStringLiteral("10");
    int rest = 60;
    int durationMin = 20;
    QList<OJson> alternatives;

    static constexpr int kMaxPickedAlternatives = 3;

    bool isCardio() const;
    // A new entry for a library item, with the default configuration.
    static ExerciseEntry fromLibraryItem(const QJsonObject& item);
    // An entry of an edited workout; missing values take the defaults.
    static ExerciseEntry fromSaved(const QJsonObject& exercise);
    // The alternative an item of the library becomes.
    static OJson alternativeOf(const QJsonObject& item);
    // The object saved: duration for cardio, sets, reps and rest otherwise.
    OJson toJson() const;
};

// The builder's form: what step 1 edits and the list steps 2 and 3 edit.
struct WorkoutDraft {
    QString title;
    QString duration = QStringLiteral("45");   // minutes, as text
    QString difficulty = QStringLiteral("Intermedio");
    QList<ExerciseEntry> exercises;

    // The draft of an existing workout (title, duration without " min", level, exercises).
    static WorkoutDraft fromExisting(const std::optional<QJsonObject>& existing);
    // The exercises list of the saved record, in workout order.
    OJson exercisesJson() const;
    // "45" → "45 min".
    QString durationText() const;
    // Position p moved so it lands before position q (q counted before the removal).
    void moveExercise(int from, int to);
};
