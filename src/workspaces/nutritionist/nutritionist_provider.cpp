#include "workspaces/nutritionist/nutritionist_provider.h"

#include "core/state/cached_read.h"
#include "workspaces/nutritionist/nutritionist_service.h"

using namespace cachedread;

const AsyncProvider<QJsonObject> nutritionistDataProvider = make<NutritionistService, QJsonObject>(
    QStringLiteral("nutritionistDataProvider"), QStringLiteral("/api/nutritionist/data"), &nutritionistServiceProvider,
    [](auto& s) { return s.getNutritionistData(); }, mapBody, kShort);

const AsyncProvider<QJsonArray> nutritionistAppointmentsProvider = make<NutritionistService, QJsonArray>(
    QStringLiteral("nutritionistAppointmentsProvider"), QStringLiteral("/api/nutritionist/appointments"), &nutritionistServiceProvider,
    [](auto& s) { return s.getAppointments(); }, mapListBody, kShort);

const AsyncProvider<QJsonArray> nutritionistNotesProvider = make<NutritionistService, QJsonArray>(
    QStringLiteral("nutritionistNotesProvider"), QStringLiteral("/api/trainer/notes"), &nutritionistServiceProvider,
    [](auto& s) { return s.getNotes(); }, mapListBody, kShort);

const AsyncProvider<QJsonObject> nutritionistSessionRateProvider = make<NutritionistService, QJsonObject>(
    QStringLiteral("nutritionistSessionRateProvider"), QStringLiteral("/api/nutritionist/session-rate"), &nutritionistServiceProvider,
    [](auto& s) { return s.getSessionRate(); }, mapBody, kSlow);

const AsyncProvider<QJsonArray> nutritionistAvailabilityProvider = make<NutritionistService, QJsonArray>(
    QStringLiteral("nutritionistAvailabilityProvider"), QStringLiteral("/api/nutritionist/availability"), &nutritionistServiceProvider,
    [](auto& s) { return s.getAvailability(); }, mapListBody, kSlow);
