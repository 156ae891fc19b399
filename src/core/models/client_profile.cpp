/*
 * Flattens the dashboard body into one ClientProfile from two places: the nested profile map and
 * the top level around it. fromJson pairs them once in a Sources value, then three readers fill
 * separate groups of fields, so their order does not matter. Which place wins depends on the key:
 * personal data prefers the profile, while gym and trainer data come first from their own nested
 * maps. A value of the wrong type throws out of the whole read, except for lenient decimals, ids
 * and single calendar entries.
 */
#include "core/models/client_profile.h"

#include "core/models/json_read.h"
#include "core/utils/server_time.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kModel = "ClientProfile";

// The body's parts: the profile object (the body itself when it has none) and the top level.
struct Sources {
    QJsonObject profile;
    QJsonObject top;

    // The first non-null value: profile first, then the top level.
    QJsonValue profileThenTop(QLatin1StringView key) const
    {
        // Only null or absent falls through: a profile holding "" or 0 still wins over a filled
        // top-level value.
        const QJsonValue v = profile.value(key);
        return jsonread::isAbsent(v) ? top.value(key) : v;
    }
    QJsonValue topThenProfile(QLatin1StringView key) const
    {
        const QJsonValue v = top.value(key);
        return jsonread::isAbsent(v) ? profile.value(key) : v;
    }

    std::optional<QString> text(QLatin1StringView key) const
    {
        return jsonread::optText(profileThenTop(key), kModel, key);
    }
    std::optional<int> whole(QLatin1StringView key) const
    {
        return jsonread::optInt(profileThenTop(key), kModel, key);
    }
    std::optional<double> decimal(QLatin1StringView key) const
    {
        // The lenient reader takes 72.5 and "72.5" alike. A text that is no number, or a list,
        // leaves the field empty instead of failing the profile, unlike text and whole above.
        return jsonread::lenientDecimal(profileThenTop(key));
    }
};

// An absent map becomes an empty one, so lookups in it yield undefined, which the readers treat as
// absent. Callers need no null check, but a value that is present and not a map still throws.
QJsonObject nested(const QJsonObject& top, QLatin1StringView key)
{
    return jsonread::optObject(top.value(key), kModel, key).value_or(QJsonObject());
}

QList<CalendarEvent> calendarOf(const QJsonObject& top)
{
    const QJsonObject calendar = nested(top, "calendar"_L1);
    const QJsonArray events = jsonread::array(calendar.value("events"_L1), kModel, "events"_L1);
    return jsonread::modelList<CalendarEvent>(events, "CalendarEvent", [](const QJsonObject& o) {
        return CalendarEvent::fromJson(o);
    });
}

void readIdentity(ClientProfile& c, const Sources& s)
{
    c.name = s.text("name"_L1);
    c.email = s.text("email"_L1);
    c.streak = s.whole("streak"_L1).value_or(0);
    c.gems = s.whole("gems"_L1).value_or(0);
    c.healthScore = s.decimal("health_score"_L1);
    c.weight = s.decimal("weight"_L1);
    c.fitnessGoal = s.text("fitness_goal"_L1);
    c.profilePicture = s.text("profile_picture"_L1);
    c.bio = s.text("bio"_L1);
    c.onboardingCompletedAt = s.text("onboarding_completed_at"_L1);
}

void readRelations(ClientProfile& c, const Sources& s)
{
    const QJsonObject gym = nested(s.top, "gym"_L1);
    const QJsonObject trainer = nested(s.top, "trainer"_L1);
    const QJsonObject nutritionist = nested(s.top, "nutritionist"_L1);

    // An id may arrive as a number or a text; idText makes both a text, so 42 and "42" give the
    // same id. The flat key in the profile is read only when the nested map has no id.
    c.gymId = jsonread::idText(gym.value("id"_L1));
    if (!c.gymId)
        c.gymId = jsonread::idText(s.profile.value("gym_id"_L1));
    // The name falls back to the top level, whereas the id above falls back to the profile.
    c.gymName = jsonread::optText(gym, "name"_L1, kModel);
    if (!c.gymName)
        c.gymName = jsonread::optText(s.top, "gym_name"_L1, kModel);
    c.gymEntityId = jsonread::optText(s.top, "gym_entity_id"_L1, kModel);
    const QLatin1StringView subscription = "has_active_gym_subscription"_L1;
    // Here the top level wins: false there hides a true in the profile, because false is a value
    // and not an absence.
    c.hasActiveGymSubscription =
        jsonread::flag(s.topThenProfile(subscription), kModel, subscription);

    c.trainerId = jsonread::idText(trainer.value("id"_L1));
    if (!c.trainerId)
        c.trainerId = jsonread::idText(s.profile.value("trainer_id"_L1));
    c.trainerName = jsonread::optText(trainer, "name"_L1, kModel);
    if (!c.trainerName)
        c.trainerName = jsonread::optText(s.top, "trainer_name"_L1, kModel);
    c.trainerProfilePicture = jsonread::optText(trainer, "profile_picture"_L1, kModel);
    c.trainerProfilePictureBlurhash =
        jsonread::optText(trainer, "profile_picture_blurhash"_L1, kModel);
    c.nutritionistId = jsonread::idText(nutritionist.value("id"_L1));
}

void readOnboarding(ClientProfile& c, const Sources& s)
{
    c.caloriesTarget = s.decimal("calories_target"_L1);
    c.proteinTarget = s.decimal("protein_target"_L1);
    c.carbsTarget = s.decimal("carbs_target"_L1);
    c.fatTarget = s.decimal("fat_target"_L1);
    c.heightCm = s.decimal("height_cm"_L1);
    c.gender = s.text("gender"_L1);
    c.allergies = s.text("allergies"_L1);
    c.activityLevel = s.text("activity_level"_L1);
    c.dateOfBirth = s.text("date_of_birth"_L1);
    c.weightGoal = s.decimal("weight_goal"_L1);
    c.tastePreferences = s.text("taste_preferences"_L1);
    c.mealFrequency = s.text("meal_frequency"_L1);
    c.cookingTimeMinutes = s.whole("cooking_time_minutes"_L1);
    c.occupationType = s.text("occupation_type"_L1);
    c.trainingType = s.text("training_type"_L1);
    c.sessionDurationMinutes = s.whole("session_duration_minutes"_L1);
    c.dailyStepsBucket = s.text("daily_steps_bucket"_L1);
    c.trainingExperience = s.text("training_experience"_L1);
}

} // namespace

ClientProfile ClientProfile::fromJson(const QJsonObject& json)
{
    // Without a profile map both parts are the same object, so a flat body reads through the same
    // code and the second lookup merely repeats the first.
    Sources s{jsonread::optObject(json.value("profile"_L1), kModel, "profile"_L1).value_or(json),
              json};
    ClientProfile c;
    readIdentity(c, s);
    readRelations(c, s);
    readOnboarding(c, s);
    c.todaysWorkout = jsonread::optObject(json.value("todays_workout"_L1), kModel,
                                          "todays_workout"_L1);
    c.calendarEvents = calendarOf(json);
    c.progress = DietProgress::fromJson(json.value("progress"_L1));
    return c;
}

std::optional<QDateTime> ClientProfile::onboardingCompletedTime() const
{
    return onboardingCompletedAt ? parseServerTime(*onboardingCompletedAt) : std::nullopt;
}
