/*
 * Carries out the agenda, profile and note requests. Each method builds a JSON body if it needs
 * one and awaits the shared client; all but the deletion then pass the answer through asMap or
 * asListOfMaps. A failure in either step leaves through the awaited task, so callers have to
 * handle both kinds. The write methods contain no step that refreshes the cached reads.
 */
#include "workspaces/nutritionist/nutritionist_service.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"
#include "workspaces/nutritionist/nutritionist_endpoints.h"

using service::asListOfMaps;
using service::asMap;

NutritionistService::NutritionistService(std::shared_ptr<ApiClient> api)
    : m_api(std::move(api))
{
}

QCoro::Task<QJsonObject> NutritionistService::getNutritionistData()
{
    const ApiResponse r = co_await m_api->get(kNutritionistData.url());
    co_return asMap(r.data);
}

QCoro::Task<QJsonArray> NutritionistService::getAppointments()
{
    const ApiResponse r = co_await m_api->get(kNutritionistAppointments.url());
    co_return asListOfMaps(r.data);
}

// Arguments are taken by value because a coroutine keeps its own copies across suspension, where
// references to a caller's temporaries would dangle. The service object itself must still outlive
// the task.
QCoro::Task<QJsonObject> NutritionistService::bookAppointment(QString clientId, QString date,
                                                              QString startTime, int duration,
                                                              QString sessionType,
                                                              std::optional<QString> notes)
{
    OJson body = OJson::object({{QStringLiteral("client_id"), clientId},
                                {QStringLiteral("date"), date},
                                {QStringLiteral("start_time"), startTime},
                                {QStringLiteral("duration"), duration},
                                {QStringLiteral("session_type"), sessionType}});
    // Presence decides, not content: an empty text that was given is still sent.
    if (notes)
        body.set(QStringLiteral("notes"), *notes);
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/nutritionist/book-appointment"), body);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> NutritionistService::getSessionRate()
{
    const ApiResponse r = co_await m_api->get(kNutritionistSessionRate.url());
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> NutritionistService::setSessionRate(std::optional<double> rate)
{
    // The key is sent in both cases, so a rate of 0 stays distinct from no rate, which becomes
    // null.
    const OJson value = rate ? OJson(*rate) : OJson(nullptr);
    const OJson body = OJson::object({{QStringLiteral("session_rate"), value}});
    const ApiResponse r =
        co_await m_api->post(kNutritionistSessionRate.url(), body);
    co_return asMap(r.data);
}

QCoro::Task<QJsonArray> NutritionistService::getAvailability()
{
    const ApiResponse r = co_await m_api->get(kNutritionistAvailability.url());
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> NutritionistService::setAvailability(QJsonArray availabilitySlots)
{
    const QStringList keys{QStringLiteral("day_of_week"), QStringLiteral("start_time"),
                           QStringLiteral("end_time")};
    const OJson body = OJson::object(
        {{QStringLiteral("availability"), service::orderedList(availabilitySlots, keys)}});
    const ApiResponse r =
        co_await m_api->post(kNutritionistAvailability.url(), body);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> NutritionistService::updateProfile(QString bio, QStringList specialties)
{
    // Both fields go out on every call, so a caller changing one must pass the current value of
    // the other. Specialties "sport" and "vegan" become "sport, vegan"; one that itself contains
    // ", " can no longer be told apart from two.
    const OJson body =
        OJson::object({{QStringLiteral("bio"), bio},
                       {QStringLiteral("specialties"), specialties.join(QStringLiteral(", "))}});
    const ApiResponse r = co_await m_api->put(QStringLiteral("/api/profile/update"), body);
    co_return asMap(r.data);
}

// Private notes

QCoro::Task<QJsonArray> NutritionistService::getNotes()
{
    const ApiResponse r = co_await m_api->get(kTrainerNotes.url());
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> NutritionistService::saveNote(QString title, QString content,
                                                       std::optional<QString> noteId)
{
    const OJson body =
        OJson::object({{QStringLiteral("title"), title}, {QStringLiteral("content"), content}});
    ApiResponse r;
    // Only an absent id creates a note; an id that is present but empty still takes the replacing
    // branch. The response is declared outside so that both branches share the shape check.
    if (noteId) {
        const QString path = ApiConfig::trainerNoteById(*noteId);
        r = co_await m_api->put(path, body);
    } else {
        r = co_await m_api->post(kTrainerNotes.url(), body);
    }
    co_return asMap(r.data);
}

QCoro::Task<> NutritionistService::deleteNote(QString noteId)
{
    // The answer's body is not examined, so an exception is the only sign that the deletion
    // failed.
    co_await m_api->del(ApiConfig::trainerNoteById(noteId));
}
