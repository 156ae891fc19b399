/*
 * Finds videos for exercises by comparing their names with a library, and turns a stored id or
 * path into a playable URL. fillVideoFields builds two name tables from the library, tries exact
 * names first and falls back to comparing normalised words for ids only. playbackUrl then reads
 * the fields that were filled, with video_url ahead of video_id. There is no shared state apart
 * from a constant abbreviation table.
 */
#include "features/workouts/active/video_matching.h"

#include <QHash>
#include <QJsonValue>

namespace videomatch {

namespace {

const QHash<QString, QString>& videoMatchAbbreviations()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("db"), QStringLiteral("dumbbell")},
        {QStringLiteral("bb"), QStringLiteral("barbell")},
        {QStringLiteral("ez"), QStringLiteral("ez")},
        {QStringLiteral("ohp"), QStringLiteral("overhead press")},
        {QStringLiteral("rdl"), QStringLiteral("romanian deadlift")},
        {QStringLiteral("tri"), QStringLiteral("tricep")},
        {QStringLiteral("bi"), QStringLiteral("bicep")},
    };
    return table;
}

void putVideoTableEntry(NameTable& table, const QString& name, const QString& value)
{
    // Replacing in place keeps the library order, which decides ties in fuzzyMatchVideo.
    for (auto& entry : table) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    table.append({name, value});
}

std::optional<QString> lookUpVideoTable(const NameTable& table, const QString& name)
{
    for (const auto& entry : table)
        if (entry.first == name)
            return entry.second;
    return std::nullopt;
}

NameTable videoTableOf(const QJsonArray& library, const char* key)
{
    NameTable table;
    for (const QJsonValue& v : library) {
        const QJsonObject item = v.toObject();
        const QString name = fieldText(item.value(QStringLiteral("name")));
        const QString value = fieldText(item.value(QLatin1String(key)));
        // An item whose value does not count is skipped, so a later duplicate without a video
        // cannot wipe out an earlier one that has it.
        if (!name.isEmpty() && counts(item.value(QLatin1String(key))))
            putVideoTableEntry(table, name, value);
    }
    return table;
}

} // namespace

QString fieldText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers go through an integer to keep all their digits: 1234567 stays "1234567",
        // while the plain double form would give "1.23457e+06".
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, a missing field, an array and an object all end up as empty text.
    return {};
}

bool counts(const QJsonValue& value)
{
    const QString text = fieldText(value);
    return !text.isEmpty() && text != QLatin1String("null");
}

QSet<QString> normalizeTokens(const QString& name)
{
    QSet<QString> tokens;
    const QStringList words = name.toLower().split(QLatin1Char(' '));
    for (QString word : words) {
        // Abbreviations are replaced before any ending is cut, since the table holds the
        // unstripped short forms. The length checks protect short words: "DB Curls" gives
        // {dumbbell, curl} and "Pressing" gives {press}, whose double s is kept, but "ring" stays
        // whole.
        word = videoMatchAbbreviations().value(word, word);
        if (word.endsWith(QLatin1String("ing")) && word.size() > 4)
            word.chop(3);
        else if (word.endsWith(QLatin1String("ed")) && word.size() > 3)
            word.chop(2);
        if (word.endsWith(QLatin1Char('e')) && word.size() > 3)
            word.chop(1);
        else if (word.endsWith(QLatin1Char('s')) && word.size() > 3 &&
                 !word.endsWith(QLatin1String("ss")))
            word.chop(1);
        tokens.insert(word);
    }
    return tokens;
}

std::optional<QString> fuzzyMatchVideo(const QString& name, const NameTable& idTable)
{
    // Both names become sets, so a repeated word scores once. For "Dumbbell Bench Press", the
    // entry "DB Bench Press" scores 3 and "Bench Press" 2; with only "Leg Press" in the table the
    // score is 1 and nothing is returned.
    const QSet<QString> wanted = normalizeTokens(name);
    int best = 0;
    std::optional<QString> bestId;
    for (const auto& entry : idTable) {
        int shared = 0;
        const QSet<QString> theirs = normalizeTokens(entry.first);
        for (const QString& word : theirs)
            shared += wanted.contains(word) ? 1 : 0;
        // Strictly greater, so an entry with an equal score does not displace the earlier one.
        if (shared > best) {
            best = shared;
            bestId = entry.second;
        }
    }
    if (best < 2)
        return std::nullopt;
    return bestId;
}

NameTable urlTable(const QJsonArray& library)
{
    return videoTableOf(library, "video_url");
}

NameTable idTable(const QJsonArray& library)
{
    return videoTableOf(library, "video_id");
}

void fillVideoFields(QList<QJsonObject>& exercises, const QJsonArray& library)
{
    const NameTable urls = urlTable(library);
    const NameTable ids = idTable(library);
    for (QJsonObject& ex : exercises) {
        const QString name = fieldText(ex.value(QStringLiteral("name")));
        // The library URL is looked up even when the exercise already has an id; once inserted it
        // wins, because playbackUrl prefers video_url.
        if (!counts(ex.value(QStringLiteral("video_url")))) {
            if (const auto url = lookUpVideoTable(urls, name))
                ex.insert(QStringLiteral("video_url"), *url);
        }
        // The URL is read again because the step above may just have inserted it; an id is
        // searched for only when neither field counts.
        if (counts(ex.value(QStringLiteral("video_url"))) ||
            counts(ex.value(QStringLiteral("video_id"))))
            continue;
        if (const auto id = lookUpVideoTable(ids, name)) {
            ex.insert(QStringLiteral("video_id"), *id);
            continue;
        }
        if (const auto id = fuzzyMatchVideo(name, ids))
            ex.insert(QStringLiteral("video_id"), *id);
    }
}

QString exerciseVideoUrl(const std::optional<QString>& idOrPath, const QString& apiBaseUrl,
                         const QString& storageBaseUrl)
{
    if (!idOrPath || idOrPath->isEmpty())
        return {};
    const QString text = idOrPath->trimmed();
    // The prefix covers both http and https.
    if (text.startsWith(QLatin1String("http")))
        return text;
    // The path brings its own leading slash, so the base is expected without a trailing one.
    if (text.startsWith(QLatin1Char('/')))
        return apiBaseUrl + text;
    return storageBaseUrl + QStringLiteral("/storage/v1/object/public/videos/") + text +
           QStringLiteral(".mp4");
}

QString playbackUrl(const QJsonObject& exercise, const QString& apiBaseUrl,
                    const QString& storageBaseUrl)
{
    // "null" is no URL: it would only make the player fail.
    if (counts(exercise.value(QStringLiteral("video_url"))))
        return fieldText(exercise.value(QStringLiteral("video_url")));
    return exerciseVideoUrl(fieldText(exercise.value(QStringLiteral("video_id"))), apiBaseUrl,
                            storageBaseUrl);
}

} // namespace videomatch
