/*
 * Turns loosely typed exercise and workout JSON into what the trainer page shows, searches, drags
 * and plays, and turns form input back into request bodies. The functions keep no state apart from
 * two constant lookup tables built on first use. Most field reads go through valueText, so a
 * number or null where text is expected becomes text instead of a failure. For an edit,
 * editStartOf fills the form's fields, the choice lists make room for the record's type and
 * difficulty, and editExerciseBody turns the fields back into JSON, with stepsOf undoing the
 * joining of the steps.
 */
#include "workspaces/trainer/workouts/workouts_rules.h"

#include "core/theme/theme.h"
#include "core/theme/trainer_workouts_palette.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace trainerworkouts {

namespace P = TrainerWorkoutsPalette;

QString valueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 9.0e15 a whole double is exact and fits qint64, so 12.0 becomes "12" and 1234567
        // keeps its digits. Other numbers get QString::number's default six significant digits:
        // 2.5 stays "2.5", but 1234567 would come out as "1.23457e+06" there.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

bool holds(const QJsonObject& map, const QString& key)
{
    // value() gives Undefined for a missing key, so one lookup covers both cases. An empty string,
    // 0 and false still count as held.
    const QJsonValue v = map.value(key);
    return !v.isNull() && !v.isUndefined();
}

// An empty `muscle` still counts as held, so it yields "" without a look at `muscle_group`; only a
// missing or null `muscle` falls through.
QString muscleOf(const QJsonObject& exercise)
{
    if (holds(exercise, QStringLiteral("muscle")))
        return valueText(exercise.value(QLatin1String("muscle")));
    if (holds(exercise, QStringLiteral("muscle_group")))
        return valueText(exercise.value(QLatin1String("muscle_group")));
    return {};
}

QColor muscleColor(const QString& muscle)
{
    const QString m = muscle.toLower().trimmed();
    if (m.isEmpty())
        return P::noMuscle;
    struct Group {
        QStringList keys;
        QColor colour;
    };
    // Matching is by substring and the first group that hits wins, so the order matters: "chest
    // and back" is red, not blue. Short keys reach far: "forearms" is pink through "arm". Check a
    // new key against the groups above and below it.
    static const QList<Group> groups = {
        {{"chest", "petto"}, P::red},
        {{"back", "schiena", "dorso"}, P::blue},
        {{"leg", "quad", "hamstring", "glute", "gambe", "gluteo"}, P::green},
        {{"shoulder", "spalle", "delt"}, P::yellow},
        {{"bicep", "tricep", "arm", "braccia", "avambraccio"}, P::pink},
        {{"ab", "core", "addom"}, P::cyan},
        {{"cardio"}, P::orange},
        {{"calf", "polpacc"}, P::violet},
        {{"stretch", "mobility", "mobilita"}, P::teal},
    };
    for (const Group& g : groups)
        for (const QString& k : g.keys)
            if (m.contains(k))
                return g.colour;
    return P::otherMuscle;
}

bool isHiddenCategory(const QString& muscle)
{
    // A set lookup, not a substring test as in muscleColor: "Yoga " is hidden, "yoga flow" is not.
    static const QSet<QString> hidden = {"pilates",  "yoga",      "warmup",    "warm-up",
                                         "warm up",  "cooldown",  "cool-down", "cool down",
                                         "meditation", "breathwork", "recovery"};
    return hidden.contains(muscle.toLower().trimmed());
}

QStringList muscleChips(const QList<QJsonObject>& exercises)
{
    // The set only detects repeats; the list holds the result because QSet has no fixed order.
    // Repeats are compared with case, so "Chest" and "chest" make two chips, and the sort puts
    // capitals before small letters.
    QSet<QString> seen;
    QStringList out;
    for (const QJsonObject& e : exercises) {
        const QString m = muscleOf(e);
        if (m.isEmpty() || isHiddenCategory(m) || seen.contains(m))
            continue;
        seen.insert(m);
        out << m;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Only the search is lowered here. The caller must pass the name already lower-cased, or "Squat"
// would not match "squat". The search is not trimmed, so a trailing space has to occur in the name
// too.
bool nameMatches(const QString& lowerName, const QString& search)
{
    return search.isEmpty() || lowerName.contains(search.toLower());
}

bool workoutMatches(const QJsonObject& workout, const QString& search)
{
    if (search.isEmpty())
        return true;
    // toString() gives "" for a title that is not a string, so, unlike with valueText, a numeric
    // title matches only an empty search.
    return workout.value(QLatin1String("title")).toString().toLower().contains(search.toLower());
}

// The codes are compared exactly, case included: "Beginner" reaches the last return and shows its
// own text in the neutral colour.
std::optional<DifficultyPill> difficultyPill(const QJsonValue& difficulty)
{
    const QString d = valueText(difficulty);
    if (d.isEmpty())
        return std::nullopt;
    if (d == QLatin1String("beginner"))
        return DifficultyPill{QStringLiteral("Principiante"), P::green};
    if (d == QLatin1String("intermediate"))
        return DifficultyPill{QStringLiteral("Intermedio"), P::amber};
    if (d == QLatin1String("advanced"))
        return DifficultyPill{QStringLiteral("Avanzato"), P::red};
    return DifficultyPill{d, P::otherMuscle};
}

QString splitName(const QJsonObject& split)
{
    const QString name = valueText(split.value(QLatin1String("name")));
    return name.isEmpty() ? QStringLiteral("Split") : name;
}

QString workoutSheetTitle(const QJsonObject& workout)
{
    const QString title = valueText(workout.value(QLatin1String("title")));
    return title.isEmpty() ? QStringLiteral("Workout") : title;
}

// The id keeps its JSON type instead of becoming text. An untitled workout carries an empty title,
// not the sheet's "Workout", whereas splitPayload does send the "Split" fallback.
QJsonObject workoutPayload(const QJsonObject& workout)
{
    return {{QStringLiteral("type"), QStringLiteral("workout")},
            {QStringLiteral("id"), workout.value(QLatin1String("id"))},
            {QStringLiteral("title"), valueText(workout.value(QLatin1String("title")))}};
}

QJsonObject splitPayload(const QJsonObject& split)
{
    return {{QStringLiteral("type"), QStringLiteral("split")},
            {QStringLiteral("id"), split.value(QLatin1String("id"))},
            {QStringLiteral("name"), splitName(split)}};
}

namespace {

bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A path on the API base: one leading "/", so a "//host/..." or a bare "host/..." never
// names another host.
std::optional<QString> onApiBase(QString path, const QString& apiBase)
{
    // Dropping the leading slashes and adding one back makes the text an absolute path:
    // "//media/a.mp4" becomes "/media/a.mp4", where "media" is a folder and not a host. Behind the
    // slash, a colon no longer ends a scheme either.
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    path.prepend(QLatin1Char('/'));
    const QUrl base(apiBase);
    const QUrl relative(path);
    if (!base.isValid() || !isWebScheme(base.scheme()) || !relative.isValid() ||
        !relative.scheme().isEmpty() || !relative.host().isEmpty())
        return std::nullopt;
    // An absolute path replaces the base's own path: with a base ending in "/v1", "clips/a.mp4"
    // resolves to "/clips/a.mp4" on that host, without "/v1".
    const QUrl resolved = base.resolved(relative);
    if (resolved.host() != base.host() || resolved.port() != base.port() ||
        !isWebScheme(resolved.scheme()))
        return std::nullopt;
    return resolved.toString();
}

} // namespace

// A non-empty `video_url` decides the outcome alone: when it is refused the answer is nothing, and
// `video_id` is not tried.
std::optional<QString> videoSource(const QJsonObject& exercise, const QString& apiBase)
{
    const QString url = valueText(exercise.value(QLatin1String("video_url")));
    if (!url.isEmpty()) {
        const QUrl parsed(url);
        if (!parsed.scheme().isEmpty()) {
            // An address of its own: played only when it is a web address with a host.
            if (isWebScheme(parsed.scheme().toLower()) && !parsed.host().isEmpty() && parsed.isValid())
                return url;
            // "localhost:8080/v.mp4" reads as a scheme too; only a path of ours is left.
            if (url.contains(QLatin1String("://")))
                return std::nullopt;
        }
        return onApiBase(url, apiBase);
    }
    const QString id = valueText(exercise.value(QLatin1String("video_id")));
    // Percent-encoding keeps the id within one path segment: "a/b" becomes "a%2Fb", and a "?" or
    // "#" in it starts no query or fragment.
    if (!id.isEmpty())
        return onApiBase(QStringLiteral("/static/videos/") +
                             QString::fromLatin1(QUrl::toPercentEncoding(id)) + QStringLiteral(".mp4"),
                         apiBase);
    return std::nullopt;
}

// The short wording for chips; createTypeChoices spells the first one out as "Peso & Ripetizioni".
// The edit form's "Compound" comes back unchanged.
QString typeLabel(const QString& type)
{
    if (type == QLatin1String("weight_reps"))
        return QStringLiteral("Peso & Rip.");
    if (type == QLatin1String("cardio"))
        return QStringLiteral("Cardio");
    if (type == QLatin1String("bodyweight"))
        return QStringLiteral("Corpo Libero");
    return type;
}

QString difficultyLabel(const QString& difficulty)
{
    if (difficulty == QLatin1String("beginner"))
        return QStringLiteral("Principiante");
    if (difficulty == QLatin1String("intermediate"))
        return QStringLiteral("Intermedio");
    if (difficulty == QLatin1String("advanced"))
        return QStringLiteral("Avanzato");
    return difficulty;
}

namespace {

// Compares the stored value, not the label, and with case. A current "stretching" is appended as
// both label and value, so the form can show it and send it back as it was.
QList<Choice> withCurrent(QList<Choice> choices, const QString& current)
{
    if (current.isEmpty())
        return choices;
    for (const Choice& c : choices)
        if (c.second == current)
            return choices;
    choices.append({current, current});
    return choices;
}

} // namespace

QList<Choice> createTypeChoices()
{
    return {{QStringLiteral("Peso & Ripetizioni"), QStringLiteral("weight_reps")},
            {QStringLiteral("Cardio"), QStringLiteral("cardio")},
            {QStringLiteral("Corpo Libero"), QStringLiteral("bodyweight")}};
}

QList<Choice> editTypeChoices(const QString& current)
{
    QList<Choice> c = createTypeChoices();
    c.append({QStringLiteral("Compound"), QStringLiteral("Compound")});
    return withCurrent(c, current);
}

QList<Choice> editDifficultyChoices(const QString& current)
{
    return withCurrent({{QStringLiteral("Principiante"), QStringLiteral("beginner")},
                        {QStringLiteral("Intermedio"), QStringLiteral("intermediate")},
                        {QStringLiteral("Avanzato"), QStringLiteral("advanced")}},
                       current);
}

// Name, muscle and type go in as passed; only the URL is trimmed here. A blank URL leaves the key
// out, where editExerciseBody can send null.
OJson createExerciseBody(const QString& name, const QString& muscle, const QString& type,
                         const QString& urlText, bool filePicked)
{
    OJson body = OJson::object({{QStringLiteral("name"), name},
                                {QStringLiteral("muscle_group"), muscle},
                                {QStringLiteral("type"), type}});
    const QString url = urlText.trimmed();
    if (!filePicked && !url.isEmpty())
        body.set(QStringLiteral("video_url"), url);
    return body;
}

QStringList stepsOf(const QString& text)
{
    QStringList out;
    // Trimming only tests for blankness: the lines "Down", "" and "  Up" give "Down" and "  Up",
    // indent kept. Blank text gives an empty list.
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line;
    return out;
}

OJson editExerciseBody(const ExerciseEdit& edit)
{
    OJson body = OJson::object({{QStringLiteral("name"), edit.name.trimmed()},
                                {QStringLiteral("muscle_group"), edit.muscle.trimmed()},
                                {QStringLiteral("description"), edit.description.trimmed()}});
    // Null and an absent key differ here: an emptied field sends null, while after an upload
    // without a URL the key is omitted.
    const QString url = edit.videoUrl.trimmed();
    if (!url.isEmpty())
        body.set(QStringLiteral("video_url"), url);
    else if (!edit.uploadedWithoutUrl)
        body.set(QStringLiteral("video_url"), nullptr);
    body.set(QStringLiteral("type"), edit.type);
    body.set(QStringLiteral("difficulty"), edit.difficulty);
    bool ok = false;
    // toInt takes whole numbers only, so "90" is sent as 90 while "", "abc" and "12.5" become 60.
    // A typed 0 parses and is sent as 0.
    const int seconds = edit.duration.trimmed().toInt(&ok);
    body.set(QStringLiteral("default_duration"), ok ? seconds : 60);
    body.set(QStringLiteral("steps"), stepsOf(edit.steps));
    return body;
}

// Values filled in here for missing fields are written to the record on save, even if the user
// leaves them alone. A muscle read from `muscle` goes back under `muscle_group`.
ExerciseEdit editStartOf(const QJsonObject& exercise)
{
    ExerciseEdit e;
    e.name = valueText(exercise.value(QLatin1String("name")));
    e.muscle = muscleOf(exercise);
    e.description = valueText(exercise.value(QLatin1String("description")));
    e.videoUrl = valueText(exercise.value(QLatin1String("video_url")));
    e.duration = holds(exercise, QStringLiteral("default_duration"))
                     ? valueText(exercise.value(QLatin1String("default_duration")))
                     : QStringLiteral("60");
    const QString type = valueText(exercise.value(QLatin1String("type")));
    e.type = type.isEmpty() ? QStringLiteral("weight_reps") : type;
    const QString difficulty = valueText(exercise.value(QLatin1String("difficulty")));
    e.difficulty = difficulty.isEmpty() ? QStringLiteral("intermediate") : difficulty;
    QStringList steps;
    for (const QJsonValue& s : exercise.value(QLatin1String("steps")).toArray())
        steps << valueText(s);
    // stepsOf reverses this for single-line steps; a step with a line break inside would be saved
    // as two.
    e.steps = steps.join(QLatin1Char('\n'));
    return e;
}

// The merge is shallow: a nested object in patch replaces the whole one in base, and a null in
// patch overwrites a value. base is a copy, so the caller's object stays as it was.
QJsonObject merged(QJsonObject base, const QJsonObject& patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

} // namespace trainerworkouts
