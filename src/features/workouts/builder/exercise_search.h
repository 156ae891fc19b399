#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// The builder's exercise library: filters, the tolerant ranked search and the rules that tell a
// cardio exercise or a valid repetition scheme. Plain functions of their inputs.
namespace exercisesearch {

// The filter value that turns a filter off; never a library value.
inline const QString kAll = QStringLiteral("Tutti");

// A JSON value in text form: strings as they are, whole numbers without a fraction, "" for
// null or missing.
QString textOf(const QJsonValue& value);

// Edit distance over UTF-16 code units; insertions, deletions and substitutions cost 1.
int levenshtein(const QString& a, const QString& b);

// "Tutti", then the distinct non-empty values of key, in code-unit order.
QStringList filterOptions(const QList<QJsonObject>& library, const QString& key);

// What the library step shows: the items of both filters, ranked by the search when it holds
// a token (all tokens must match each item), in library order otherwise.
QList<QJsonObject> filteredLibrary(const QList<QJsonObject>& library, const QString& muscleFilter,
                                   const QString& typeFilter, const QString& search);
// The score of one item for a query; -1 when a token matches nothing.
int searchScore(const QJsonObject& item, const QStringList& tokens);
QStringList searchTokens(const QString& search);

// Cardio by the exercise's type when it has one ("cardio" or not), otherwise by a cardio word
// of the name taken as a whole word ("Crunch" holds "run" but is not cardio); a name that also
// names a strength movement ("Walking Lunges") is not cardio.
bool isCardio(const QString& name, const QString& type);

// Repetitions: a number of at least 1, a scheme of such numbers ("12-10-8") or a word such as
// "AMRAP"; empty, zero or negative counts are refused.
bool isValidReps(const QString& reps);

} // namespace exercisesearch
