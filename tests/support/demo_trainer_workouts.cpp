/*
 * Answers the trainer's requests about exercises and plan assignments, and the file upload
 * requests, from demo data instead of a real backend. demoTrainerWorkoutsWrite splits the path
 * into parts, reads stored JSON through DemoReads, edits a local copy and hands it back with keep,
 * so a change that isn't kept is lost. Assigning a split also stores a week built by
 * demoAssignedSplit under the client's own path, and a later GET builds that week on the spot only
 * if nothing is stored there. demoStorageAnswer keeps no state and only makes up names and URLs.
 * Both entry points return nullopt for a request they don't answer.
 */
#include "support/demo_trainer_workouts.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QHash>

namespace standin {

namespace {

// Turns an id into text so that ids can be compared whichever JSON type they have: the number 12
// and the string "12" both give "12", which also matches a path part. A missing or null id gives
// an empty string.
QString demoWorkoutsId(const QJsonValue& v)
{
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

Reply demoWorkoutsDetail(const QString& text, int status)
{
    return Reply::json(QJsonObject{{QStringLiteral("detail"), text}}, status);
}

// The split a client follows as his panel reads it: a day each from Monday, the workout the
// split's schedule gives that day with its exercises, or a rest. The schedule names days by
// number from 1 (Monday) or by their Italian name.
QJsonObject demoAssignedSplit(const QJsonObject& data, const QString& splitId, const QJsonObject& before)
{
    static const char* const names[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    static const char* const labels[] = {"Lunedì", "Martedì", "Mercoledì", "Giovedì", "Venerdì", "Sabato", "Domenica"};
    QJsonObject split;
    // There is no break, so the last split with this id wins. If none matches, split stays empty,
    // and the result has a null name and no scheduled workouts.
    for (const QJsonValue& v : data.value(QLatin1String("splits")).toArray())
        if (demoWorkoutsId(v.toObject().value(QLatin1String("id"))) == splitId)
            split = v.toObject();
    QHash<QString, QJsonObject> workouts;
    for (const QJsonValue& v : data.value(QLatin1String("workouts")).toArray())
        workouts.insert(demoWorkoutsId(v.toObject().value(QLatin1String("id"))), v.toObject());
    // Index 0 is Monday. A day the schedule doesn't mention keeps a null id.
    QString byDay[7];
    const QJsonValue schedule = split.value(QLatin1String("schedule"));
    // Object form, with day numbers as keys: "3" fills byDay[2], Wednesday. A key that isn't a
    // number converts to 0, so the range check drops it along with anything above 7.
    if (schedule.isObject()) {
        const QJsonObject days = schedule.toObject();
        for (auto it = days.begin(); it != days.end(); ++it) {
            const int day = it.key().toInt();
            if (day >= 1 && day <= 7)
                byDay[day - 1] = demoWorkoutsId(it.value());
        }
    }
    // Array form, with Italian day names in any letter case. toArray gives an empty array for an
    // object schedule, so only one of the two forms ever fills byDay.
    for (const QJsonValue& v : schedule.toArray()) {
        const QString day = v.toObject().value(QLatin1String("day")).toString();
        for (int i = 0; i < 7; ++i)
            if (day.compare(QString::fromUtf8(labels[i]), Qt::CaseInsensitive) == 0)
                byDay[i] = demoWorkoutsId(v.toObject().value(QLatin1String("workout_id")));
    }
    QJsonArray days;
    for (int i = 0; i < 7; ++i) {
        QJsonObject day{{QStringLiteral("day_name"), QLatin1String(names[i])},
                        {QStringLiteral("day_label"), QString::fromUtf8(labels[i])}};
        // An id that matches no workout is shown as a rest too, so a schedule that still names a
        // removed workout gives a valid week.
        const auto workout = workouts.constFind(byDay[i]);
        if (workout == workouts.constEnd()) {
            day.insert(QStringLiteral("is_rest"), true);
        } else {
            day.insert(QStringLiteral("workout_title"), workout->value(QLatin1String("title")));
            day.insert(QStringLiteral("exercises"), workout->value(QLatin1String("exercises")));
        }
        days.append(day);
    }
    // An expiry date already set survives a new assignment; without one the split runs for 70 days
    // from today.
    const QString expiry = before.value(QLatin1String("expiry_date")).toString();
    return QJsonObject{{QStringLiteral("name"), split.value(QLatin1String("name"))},
                       {QStringLiteral("expiry_date"),
                        expiry.isEmpty() ? QDate::currentDate().addDays(70).toString(Qt::ISODate) : expiry},
                       {QStringLiteral("days"), days}};
}

} // namespace

std::optional<Reply> demoTrainerWorkoutsWrite(const RecordedRequest& request, const DemoReads& reads)
{
    const QString path = request.decodedPath();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QJsonObject body = request.json().toObject();
    const QString listPath = QStringLiteral("/api/trainer/exercises");
    // The checks below read parts.at(1) directly, so shorter paths must leave here.
    if (parts.size() < 2 || parts.at(0) != QLatin1String("api"))
        return std::nullopt;

    if (parts.at(1) == QLatin1String("exercises")) {
        QJsonArray list = reads.read(listPath).toArray();
        if (request.method == QLatin1String("POST") && parts.size() == 2) {
            QJsonObject made = body;
            // Inserted after the body is copied, so the new id replaces any id the request sent.
            made.insert(QStringLiteral("id"), QStringLiteral("ex-demo-%1").arg(reads.nextId()));
            list.append(made);
            reads.keep(listPath, list);
            return Reply::json(made);
        }
        if (parts.size() < 3)
            return std::nullopt;
        const QString id = parts.at(2);
        qsizetype at = -1;
        for (qsizetype i = 0; i < list.size(); ++i)
            if (demoWorkoutsId(list.at(i).toObject().value(QLatin1String("id"))) == id)
                at = i;
        // This comes before the method checks, so an unknown id gives 404 for every method, even
        // those that would otherwise end in nullopt. Past this point the index is valid for
        // replace and removeAt.
        if (at < 0)
            return demoWorkoutsDetail(QStringLiteral("Esercizio non trovato"), 404);
        QJsonObject exercise = list.at(at).toObject();
        if (request.method == QLatin1String("PUT") && parts.size() == 3) {
            // A shallow merge: fields the body leaves out keep their old values, and a nested
            // value is replaced whole.
            for (auto it = body.begin(); it != body.end(); ++it)
                exercise.insert(it.key(), it.value());
            // Removed after the merge, so it goes whether it came from the stored exercise or from
            // the body.
            exercise.remove(QStringLiteral("muscle"));
            list.replace(at, exercise);
            reads.keep(listPath, list);
            return Reply::json(exercise);
        }
        if (request.method == QLatin1String("DELETE") && parts.size() == 3) {
            list.removeAt(at);
            reads.keep(listPath, list);
            return Reply::json(QJsonObject{});
        }
        if (request.method == QLatin1String("POST") && parts.size() == 5 && parts.at(3) == QLatin1String("video") &&
            parts.at(4) == QLatin1String("complete")) {
            // The demo keeps no video file: the exercise names it by id.
            const QJsonObject changed{{QStringLiteral("video_id"), id}, {QStringLiteral("video_url"), QJsonValue::Null}};
            // The same two fields are merged into the stored exercise and sent back as the reply,
            // so the two can't differ.
            for (auto it = changed.begin(); it != changed.end(); ++it)
                exercise.insert(it.key(), it.value());
            list.replace(at, exercise);
            reads.keep(listPath, list);
            return Reply::json(changed);
        }
        return std::nullopt;
    }

    // An assignment shows on the client's card: the split he follows, one more upcoming workout.
    if (request.method == QLatin1String("POST") && parts.size() == 3 && parts.at(1) == QLatin1String("trainer") &&
        (parts.at(2) == QLatin1String("assign_split") || parts.at(2) == QLatin1String("assign_workout"))) {
        // This flag picks the body key, the list to search and the field holding the plan's name:
        // split_id, splits and name, or workout_id, workouts and title.
        const bool split = parts.at(2) == QLatin1String("assign_split");
        const QString dataPath = QStringLiteral("/api/trainer/data");
        QJsonObject data = reads.read(dataPath).toObject();
        const QString planId = demoWorkoutsId(body.value(split ? QLatin1String("split_id") : QLatin1String("workout_id")));
        QString planName;
        for (const QJsonValue& v : data.value(split ? QLatin1String("splits") : QLatin1String("workouts")).toArray())
            if (demoWorkoutsId(v.toObject().value(QLatin1String("id"))) == planId)
                planName = v.toObject().value(split ? QLatin1String("name") : QLatin1String("title")).toString();
        QJsonArray clients = data.value(QLatin1String("clients")).toArray();
        qsizetype at = -1;
        for (qsizetype i = 0; i < clients.size(); ++i)
            if (demoWorkoutsId(clients.at(i).toObject().value(QLatin1String("id"))) ==
                demoWorkoutsId(body.value(QLatin1String("client_id"))))
                at = i;
        // planName stays null if no plan has the id, or if the one found has no text name. Leaving
        // here, before any keep, means a failed assignment changes nothing.
        if (at < 0 || planName.isNull())
            return demoWorkoutsDetail(QStringLiteral("Non trovato"), 404);
        QJsonObject client = clients.at(at).toObject();
        if (split) {
            // The list's plan line is the split he follows.
            client.insert(QStringLiteral("assigned_split"), planName);
            client.insert(QStringLiteral("plan"), planName);
            const QString splitPath = QStringLiteral("/api/trainer/clients/%1/assigned-split").arg(demoWorkoutsId(client.value(QLatin1String("id"))));
            // The answer stored earlier for this client is read before it is replaced, which
            // carries its expiry_date over to the new split.
            reads.keep(splitPath, demoAssignedSplit(data, planId, reads.read(splitPath).toObject()));
        }
        else
            client.insert(QStringLiteral("upcoming_workouts"), client.value(QLatin1String("upcoming_workouts")).toInt() + 1);
        // client, clients and data are separate copies, so the change has to be put back from the
        // inside out before data is kept.
        clients.replace(at, client);
        data.insert(QStringLiteral("clients"), clients);
        reads.keep(dataPath, data);
        return Reply::json(QJsonObject{{QStringLiteral("message"), split ? QStringLiteral("Split assegnato")
                                                                         : QStringLiteral("Workout assegnato")}});
    }

    // A client's split with no answer of its own is the one his card names, read from the
    // trainer's splits; a client with none assigned answers null, as the backend does.
    if (request.method == QLatin1String("GET") && parts.size() == 5 && parts.at(1) == QLatin1String("trainer") &&
        parts.at(2) == QLatin1String("clients") && parts.at(4) == QLatin1String("assigned-split") &&
        reads.read(path).isNull()) {
        const QJsonObject data = reads.read(QStringLiteral("/api/trainer/data")).toObject();
        for (const QJsonValue& v : data.value(QLatin1String("clients")).toArray()) {
            const QJsonObject client = v.toObject();
            // Ids are compared as text because the path part is always a string, while the stored
            // id may be a number.
            if (demoWorkoutsId(client.value(QLatin1String("id"))) != parts.at(3))
                continue;
            const QString name = client.value(QLatin1String("assigned_split")).toString();
            // Splits are matched by name here, since the card holds no split id; the first of that
            // name wins. The card's plan_expiry is passed on as the earlier expiry date, and an
            // empty one falls back to the 70 days.
            for (const QJsonValue& s : data.value(QLatin1String("splits")).toArray())
                if (!name.isEmpty() && s.toObject().value(QLatin1String("name")).toString() == name)
                    return Reply::json(demoAssignedSplit(
                        data, demoWorkoutsId(s.toObject().value(QLatin1String("id"))),
                        QJsonObject{{QStringLiteral("expiry_date"),
                                     client.value(QLatin1String("plan_expiry"))}}));
            // Reached when the client exists but has no split name, or one that no split bears. An
            // unknown client leaves the loop and gets nullopt instead.
            return Reply::jsonText("null");
        }
        return std::nullopt;
    }

    return std::nullopt;
}

std::optional<Reply> demoStorageAnswer(const RecordedRequest& request)
{
    const QString path = request.decodedPath();
    // Built from the Host header, so the URLs handed out lead back to the address the caller used.
    const QString base = QStringLiteral("http://") + request.header(QStringLiteral("host"));
    // Matches the upload_url given out below. The upload is acknowledged without its body being
    // read or stored.
    if (request.method == QLatin1String("PUT") && path.startsWith(QLatin1String("/storage/put/")))
        return Reply::empty(200);
    if (request.method == QLatin1String("POST") && path == QLatin1String("/api/uploads/signed-url")) {
        const QJsonObject body = request.json().toObject();
        const QString kind = body.value(QLatin1String("kind")).toString(QStringLiteral("upload"));
        // With kind "video" and ext "mp4" at 1700000000000 ms the name is
        // "video/1700000000000.mp4"; with neither sent it is "upload/1700000000000.bin". Passing
        // all three values to one arg call fills them in a single pass, so a "%2" inside kind
        // stays as it is.
        const QString name = QStringLiteral("%1/%2.%3")
                                 .arg(kind, QString::number(QDateTime::currentMSecsSinceEpoch()),
                                      body.value(QLatin1String("ext")).toString(QStringLiteral("bin")));
        return Reply::json(QJsonObject{{QStringLiteral("upload_url"), base + QStringLiteral("/storage/put/") + name},
                                       {QStringLiteral("object_path"), name},
                                       {QStringLiteral("bucket"), kind},
                                       {QStringLiteral("public_url"), base + QStringLiteral("/storage/public/") + name}});
    }
    if (request.method == QLatin1String("POST") && path == QLatin1String("/api/uploads/multipart")) {
        // The body isn't read here, so the name has a fixed folder and no extension.
        const QString name = QStringLiteral("upload/%1").arg(QDateTime::currentMSecsSinceEpoch());
        return Reply::json(QJsonObject{{QStringLiteral("object_path"), name},
                                       {QStringLiteral("public_url"), base + QStringLiteral("/storage/public/") + name}});
    }
    return std::nullopt;
}

} // namespace standin
