/*
 * Narrows and ranks the exercise library and classifies exercise names and repetition texts,
 * keeping no state between calls apart from constant tables. filteredLibrary applies the two exact
 * filters first, then splits the search into lowercase tokens and lets searchScore rate or reject
 * each remaining item. A token may match as a substring or, failing that, within a small edit
 * distance of a word. The whole-word test serves both the ranking and the cardio rule.
 */
#include "features/workouts/builder/exercise_search.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace exercisesearch {

namespace {

const QRegularExpression& searchBlankRun()
{
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

QStringList searchWords(const QString& text)
{
    return text.split(searchBlankRun(), Qt::SkipEmptyParts);
}

bool isAsciiWordChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Whether needle occurs in hay with a word boundary on both sides (ASCII word characters only,
// so an accented letter counts as a boundary).
bool containsWholeWord(const QString& hay, const QString& needle)
{
    if (needle.isEmpty())
        return false;
    // The search resumes one character after the last hit, so a rejected occurrence does not hide
    // a later or overlapping one.
    for (qsizetype from = hay.indexOf(needle); from >= 0; from = hay.indexOf(needle, from + 1)) {
        const qsizetype end = from + needle.size();
        // A boundary lies between a word character and anything else. "run" in "crunch" fails here
        // because "c" precedes it. If the needle itself starts or ends with a non-word character,
        // the neighbour outside must be a word character instead.
        const bool startOk = isAsciiWordChar(needle.front())
                                 ? (from == 0 || !isAsciiWordChar(hay.at(from - 1)))
                                 : (from > 0 && isAsciiWordChar(hay.at(from - 1)));
        const bool endOk = isAsciiWordChar(needle.back())
                               ? (end == hay.size() || !isAsciiWordChar(hay.at(end)))
                               : (end < hay.size() && isAsciiWordChar(hay.at(end)));
        if (startOk && endOk)
            return true;
    }
    return false;
}

// Allowed typos grow with the token: 1 up to four characters, 2 for five to eight, 3 from nine on.
int editLimit(qsizetype length)
{
    const int m = int((length + 3) / 4);
    return std::clamp(m, 1, 3);
}

} // namespace

QString textOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 9e15 a double holds whole numbers exactly and the cast to qint64 cannot overflow,
        // so 12.0 becomes "12".
        if (std::floor(d) == d && std::abs(d) < 9e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

int levenshtein(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    if (a.isEmpty())
        return int(b.size());
    if (b.isEmpty())
        return int(a.size());
    // Two rows are enough: prev holds the distances for the first i - 1 characters of a, cur those
    // for the first i.
    std::vector<int> prev(b.size() + 1);
    std::vector<int> cur(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        prev[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        cur[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            cur[j] = std::min({cur[j - 1] + 1, prev[j] + 1, prev[j - 1] + cost});
        }
        // After the swap prev is the row just finished, which is why the result is read from prev
        // once the loop ends.
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

QStringList filterOptions(const QList<QJsonObject>& library, const QString& key)
{
    QSet<QString> seen;
    QStringList values;
    for (const QJsonObject& item : library) {
        const QString v = textOf(item.value(key));
        if (!v.isEmpty() && !seen.contains(v)) {
            seen.insert(v);
            values << v;
        }
    }
    std::sort(values.begin(), values.end(),
              [](const QString& x, const QString& y) { return QString::compare(x, y) < 0; });
    // Added after sorting so that it stays first whatever the other values are.
    values.prepend(kAll);
    return values;
}

QStringList searchTokens(const QString& search)
{
    return searchWords(search.trimmed().toLower());
}

int searchScore(const QJsonObject& item, const QStringList& tokens)
{
    const QString name = textOf(item.value(QStringLiteral("name"))).toLower();
    // Hyphens become spaces so that an id such as "bench-press" yields separate words for the typo
    // comparison.
    const QString id =
        textOf(item.value(QStringLiteral("id"))).toLower().replace(QLatin1Char('-'), QLatin1Char(' '));
    const QString muscle = textOf(item.value(QStringLiteral("muscle"))).toLower();
    const QString haystack = name + QLatin1Char(' ') + id + QLatin1Char(' ') + muscle;
    const QStringList words = searchWords(haystack);
    int score = 0;
    for (const QString& token : tokens) {
        // For the name "Bench Press" and the muscle "Chest", "bench" scores 11 (10 + 1), "press" 6
        // (5 + 1) and "chest" 1. A word reached only through the typo tolerance scores 2.
        if (haystack.contains(token)) {
            if (name.startsWith(token))
                score += 10;
            else if (containsWholeWord(name, token))
                score += 5;
            score += 1;
            continue;
        }
        const qsizetype length = token.size();
        const int limit = editLimit(length);
        // The difference in length is a lower bound of the edit distance, so checking it first
        // skips needless distance tables. "sqaut" has limit 2 and lies at distance 2 from "squat",
        // so it matches.
        const bool near = std::any_of(words.begin(), words.end(), [&](const QString& w) {
            return std::abs(w.size() - length) <= limit && levenshtein(w, token) <= limit;
        });
        // One unmatched token rejects the item whatever the others scored; filteredLibrary drops
        // negative scores.
        if (!near)
            return -1;
        score += 2;
    }
    return score;
}

QList<QJsonObject> filteredLibrary(const QList<QJsonObject>& library, const QString& muscleFilter,
                                   const QString& typeFilter, const QString& search)
{
    QList<QJsonObject> filtered;
    for (const QJsonObject& item : library) {
        if (muscleFilter != kAll && textOf(item.value(QStringLiteral("muscle"))) != muscleFilter)
            continue;
        if (typeFilter != kAll && textOf(item.value(QStringLiteral("type"))) != typeFilter)
            continue;
        filtered << item;
    }
    const QStringList tokens = searchTokens(search);
    // A blank search has no tokens, so the filtered items go back unscored in library order.
    if (tokens.isEmpty())
        return filtered;
    std::vector<std::pair<int, QJsonObject>> scored;
    for (const QJsonObject& item : filtered) {
        const int s = searchScore(item, tokens);
        if (s >= 0)
            scored.emplace_back(s, item);
    }
    // Equal scores keep the library order.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    QList<QJsonObject> result;
    result.reserve(qsizetype(scored.size()));
    for (auto& [s, item] : scored)
        result << item;
    return result;
}

bool isCardio(const QString& name, const QString& type)
{
    const QString kind = type.trimmed().toLower();
    // A type that is not blank decides alone; the name is looked at only without one.
    if (!kind.isEmpty())
        return kind == QLatin1String("cardio");
    static const QStringList cardioWords{
        "run",      "running",    "sprint",      "jog",     "jogging",   "bike",
        "cycling",  "cycle",      "hiit",        "cardio",  "treadmill", "elliptical",
        "stairmaster", "stepper", "rowing",      "rower",   "jump rope", "jumping",
        "swimming", "swim",       "walk",        "walking"};
    // Strength movements a cardio word may qualify: "Walking Lunges", "Jumping Squats".
    static const QStringList strengthWords{
        "lunge", "lunges", "squat", "squats", "crunch", "crunches", "press", "curl", "curls",
        "deadlift", "row", "rows", "plank", "affondi", "affondo", "rematore"};
    const QString lower = name.toLower();
    const auto whole = [&](const QString& w) { return containsWholeWord(lower, w); };
    if (!std::any_of(cardioWords.begin(), cardioWords.end(), whole))
        return false;
    // "Rowing Machine" stays cardio: "rowing" matches as a whole word, while "row" is followed by
    // "i" and does not count as a strength word.
    return std::none_of(strengthWords.begin(), strengthWords.end(), whole);
}

bool isValidReps(const QString& reps)
{
    const QString text = reps.trimmed();
    static const QRegularExpression scheme(QStringLiteral("^\\d+(\\s*-\\s*\\d+)*$"));
    if (scheme.match(text).hasMatch()) {
        const QStringList parts = text.split(QLatin1Char('-'));
        // Each part must be at least 1, so "12-0" is refused. toInt gives 0 for a number too large
        // for int, which is refused as well.
        return std::all_of(parts.begin(), parts.end(),
                           [](const QString& part) { return part.trimmed().toInt() >= 1; });
    }
    // A word ("AMRAP", "Sfinimento"); a bare sign or number such as "-2" is no word.
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    // A single letter anywhere is enough, so "30s" passes while "10-" does not.
    return text.contains(letter);
}

} // namespace exercisesearch
