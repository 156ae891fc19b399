/*
 * Reads a trainer's dashboard record with its clients and schedule. TrainerProfile::fromJson reads
 * its own keys strictly, so a bad one throws, while the entries of its lists go through modelList,
 * which drops and logs a bad entry and keeps the rest. Workouts and splits stay raw JSON maps.
 * Plan expiry is stored as received and turned into a day only when planExpiryDate is called.
 */
#include "core/models/trainer_models.h"

#include "core/models/json_read.h"
#include "core/utils/server_time.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The two names serve different failures: a value that is not a list throws in the name of
// TrainerProfile, while a skipped entry is logged under the given model. The callback returns the
// map unchanged, so its keys go unchecked here.
QList<QJsonObject> mapList(const QJsonObject& json, QLatin1StringView key, const char* model)
{
    return jsonread::modelList<QJsonObject>(
        jsonread::array(json.value(key), "TrainerProfile", key), model,
        [](const QJsonObject& o) { return o; });
}

} // namespace

TrainerEvent TrainerEvent::fromJson(const QJsonObject& json)
{
    constexpr const char* model = "TrainerEvent";
    TrainerEvent e;
    e.id = jsonread::text(json, "id"_L1, QString(), model);
    // A missing date passes through as "", but text that is neither a day nor a time throws, and
    // the profile's schedule then loses this event alone.
    e.date = jsonread::dayKeyOf(jsonread::text(json, "date"_L1, QString(), model), model,
                                "date"_L1);
    e.time = jsonread::text(json, "time"_L1, QString(), model);
    e.title = jsonread::text(json, "title"_L1, QString(), model);
    e.subtitle = jsonread::text(json, "subtitle"_L1, QString(), model);
    e.type = jsonread::text(json, "type"_L1, e.type, model);
    e.completed = jsonread::flag(json, "completed"_L1, model);
    return e;
}

// Parameters share the members' names: in each initializer the outer name is the member and the
// inner one the parameter, which is spent once moved. Code added to the body would see the emptied
// parameters, not the members.
TrainerClient::TrainerClient(QString id, QString name, QString status, QString plan,
                             bool isPrivate, int upcomingWorkouts,
                             std::optional<QString> profilePicture)
    : id(std::move(id)), name(std::move(name)), status(std::move(status)),
      plan(std::move(plan)), isPrivate(isPrivate), upcomingWorkouts(upcomingWorkouts),
      profilePicture(std::move(profilePicture))
{
}

TrainerClient TrainerClient::fromJson(const QJsonObject& json)
{
    constexpr const char* model = "TrainerClient";
    TrainerClient c(jsonread::text(json, "id"_L1, QString(), model),
                    jsonread::text(json, "name"_L1, QString(), model),
                    jsonread::text(json, "status"_L1, QStringLiteral("active"), model),
                    jsonread::text(json, "plan"_L1, QStringLiteral("Nessuna scheda"), model),
                    jsonread::flag(json, "is_private"_L1, model),
                    jsonread::whole(json, "upcoming_workouts"_L1, 0, model),
                    jsonread::optText(json, "profile_picture"_L1, model));
    // These fields are not constructor parameters, so a client built directly starts without the
    // values set here.
    c.assignedSplit = jsonread::optText(json, "assigned_split"_L1, model);
    c.planExpiry = jsonread::optText(json, "plan_expiry"_L1, model);
    c.weight = jsonread::optNumber(json, "weight"_L1, model);
    c.heightCm = jsonread::optNumber(json, "height_cm"_L1, model);
    c.gender = jsonread::optText(json, "gender"_L1, model);
    c.fitnessGoal = jsonread::optText(json, "fitness_goal"_L1, model);
    return c;
}

QDate TrainerClient::planExpiryDate() const
{
    if (!planExpiry)
        return {};
    const QDate day = QDate::fromString(*planExpiry, Qt::ISODate);
    // The ISO reader also accepts a day followed by a time and ignores the rest. The length test
    // sends such texts on to the server-time reading, since "2025-03-01T23:30:00Z" is already 2
    // March for a user one hour ahead of UTC.
    if (day.isValid() && planExpiry->size() == 10)
        return day;
    const std::optional<QDateTime> time = parseServerTime(*planExpiry);
    // Unreadable text gives an invalid date instead of throwing, so callers must check isValid; a
    // missing expiry looks the same to them.
    return time ? time->date() : QDate();
}

TrainerProfile TrainerProfile::fromJson(const QJsonObject& json)
{
    constexpr const char* model = "TrainerProfile";
    TrainerProfile p;
    p.id = jsonread::text(json, "id"_L1, QString(), model);
    p.name = jsonread::text(json, "name"_L1, QString(), model);
    p.profilePicture = jsonread::optText(json, "profile_picture"_L1, model);
    p.bio = jsonread::optText(json, "bio"_L1, model);
    p.specialties = jsonread::optText(json, "specialties"_L1, model);
    p.clients = jsonread::modelList<TrainerClient>(
        jsonread::array(json.value("clients"_L1), model, "clients"_L1), "TrainerClient",
        [](const QJsonObject& o) { return TrainerClient::fromJson(o); });
    // The counts come from their own keys and not from the list above, so they may differ from its
    // size, for instance after a bad client entry was skipped.
    p.activeClients = jsonread::whole(json, "active_clients"_L1, 0, model);
    p.atRiskClients = jsonread::whole(json, "at_risk_clients"_L1, 0, model);
    p.schedule = jsonread::modelList<TrainerEvent>(
        jsonread::array(json.value("schedule"_L1), model, "schedule"_L1), "TrainerEvent",
        [](const QJsonObject& o) { return TrainerEvent::fromJson(o); });
    p.workouts = mapList(json, "workouts"_L1, "workout");
    p.splits = mapList(json, "splits"_L1, "split");
    return p;
}
