#pragma once

#include "core/utils/ordered_json.h"
#include "kit/layout_breakpoint.h"

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the trainer's workouts page that need no widget: the width rule, the exercise
// record's muscle, colour and hidden categories, the searches, the drag payloads, the video
// source and the bodies of the exercise writes.
namespace trainerworkouts {

// A window wider than 1024 (strictly) shows the three columns, else the tabs.
inline bool usesColumns(int windowWidth) { return layoutbreakpoint::isDesktopWidth(windowWidth); }

// A video file is refused above this size, before it is read.
inline constexpr qint64 kExerciseVideoByteCap = 200LL * 1024 * 1024;

// The MIME type of the page's drags; the data is the payload map as compact JSON.
inline constexpr char kPayloadMimeType[] = "application/x-corvanta-trainer-payload";

// Any JSON value as text: strings as they are, whole numbers without decimals, null and a
// missing key as "".
QString valueText(const QJsonValue& value);
// The key holds a value (not missing, not null).
bool holds(const QJsonObject& map, const QString& key);

// `muscle` when it holds a value, else `muscle_group`, else "".
QString muscleOf(const QJsonObject& exercise);
// The colour of a muscle value (lower-cased and trimmed first).
QColor muscleColor(const QString& muscle);
// Pilates, yoga, warm-ups and the like: left out of the desktop column (whole value only).
bool isHiddenCategory(const QString& muscle);
// The desktop column's chips after "Tutti": the distinct non-empty muscles of the exercises
// not hidden, in character-code order.
QStringList muscleChips(const QList<QJsonObject>& exercises);
// The name's lower-cased text contains the search lower-cased (an empty search matches).
bool nameMatches(const QString& lowerName, const QString& search);

// Workout searches compare the title.
bool workoutMatches(const QJsonObject& workout, const QString& search);

struct DifficultyPill {
    QString label;
    QColor colour;
};
// No pill for a missing or empty difficulty.
std::optional<DifficultyPill> difficultyPill(const QJsonValue& difficulty);

// "Split" for a split without a name.
QString splitName(const QJsonObject& split);
// "Workout" in the action sheet of a workout without a title.
QString workoutSheetTitle(const QJsonObject& workout);
// What a desktop card carries to a client card.
QJsonObject workoutPayload(const QJsonObject& workout);
QJsonObject splitPayload(const QJsonObject& split);

// The address the exercise's video plays from: an http(s) `video_url` as it is; any other
// `video_url` as a path on the API base (never another host); else `video_id` under
// "/static/videos/". Nothing when there is no source or it is not http(s).
std::optional<QString> videoSource(const QJsonObject& exercise, const QString& apiBase);

// The chips' labels of a type or difficulty value (others unchanged).
QString typeLabel(const QString& type);
QString difficultyLabel(const QString& difficulty);

using Choice = QPair<QString, QString>; // label, value
// The drop-down entries: the create form's three types, the edit form's four types and three
// difficulties; a current value outside them is added last.
QList<Choice> createTypeChoices();
QList<Choice> editTypeChoices(const QString& current);
QList<Choice> editDifficultyChoices(const QString& current);

// The create form's body; with a picked file the URL field is not sent.
OJson createExerciseBody(const QString& name, const QString& muscle, const QString& type,
                         const QString& urlText, bool filePicked);

// What the edit form holds when "Salva Modifiche" is pressed.
struct ExerciseEdit {
    QString name;
    QString muscle;
    QString description;
    QString videoUrl;
    QString type;
    QString difficulty;
    QString duration;
    QString steps;
    // The video was replaced by an upload whose answer named only a `video_id`: an empty URL
    // field then leaves `video_url` out instead of clearing it.
    bool uploadedWithoutUrl = false;
};
OJson editExerciseBody(const ExerciseEdit& edit);
// The edit form's starting values for an exercise.
ExerciseEdit editStartOf(const QJsonObject& exercise);
// The steps text: one step per line that is not blank, kept as typed.
QStringList stepsOf(const QString& text);

// Keys of patch overwrite those of base.
QJsonObject merged(QJsonObject base, const QJsonObject& patch);

} // namespace trainerworkouts
