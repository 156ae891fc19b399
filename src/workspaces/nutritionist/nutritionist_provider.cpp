#include "workspaces/nutritionist/nutritionist_provider.h"

#include "core/state/cached_read.h"
#include "workspaces/nutritionist/nutritionist_endpoints.h"
#include "workspaces/nutritionist/nutritionist_service.h"

using namespace cachedread;

const AsyncProvider<QJsonObject> nutritionistDataProvider = make<NutritionistService, QJsonObject>(
    QStringLiteral("nutritionistDataProvider"), kNutritionistData, &nutritionistServiceProvider,
    [](auto& s) { return s.getNutritionistData(); }, mapBody, kShort);

const AsyncProvider<QJsonArray> nutritionistAppointmentsProvider =
    make<NutritionistService, QJsonArray>(
        QStringLiteral("nutritionistAppointmentsProvider"), kNutritionistAppointments,
        &nutritionistServiceProvider, [](auto& s) { return s.getAppointments(); }, mapListBody,
        kShort);

const AsyncProvider<QJsonArray> nutritionistNotesProvider = make<NutritionistService, QJsonArray>(
    QStringLiteral("nutritionistNotesProvider"), kTrainerNotes, &nutritionistServiceProvider,
    [](auto& s) { return s.getNotes(); }, mapListBody, kShort);

const AsyncProvider<QJsonObject> nutritionistSessionRateProvider =
    make<NutritionistService, QJsonObject>(
        QStringLiteral("nutritionistSessionRateProvider"), kNutritionistSessionRate,
        &nutritionistServiceProvider, [](auto& s) { return s.getSessionRate(); }, mapBody, kSlow);

const AsyncProvider<QJsonArray> nutritionistAvailabilityProvider =
    make<NutritionistService, QJsonArray>(
        QStringLiteral("nutritionistAvailabilityProvider"), kNutritionistAvailability,
        &nutritionistServiceProvider, [](auto& s) { return s.getAvailability(); }, mapListBody,
        kSlow);
