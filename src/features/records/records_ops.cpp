/*
 * Sends the client record's requests through the shared ApiClient and hands back the decoded JSON.
 * Reads and edits follow one path: build the URL and body, await the call, then pass the answer's
 * data through a shape check before returning it; deleting a note returns nothing. The client
 * pointer is the only state, so the calls need no order among themselves. Exceptions are not
 * caught here and reach whoever awaits the task.
 */
#include "features/records/records_ops.h"

#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "core/state/api_service_provider.h"
#include "features/records/member_documents_endpoints.h"
#include "features/records/record_format.h"

const Provider<RecordsOps> recordsOpsProvider = apiServiceProvider<RecordsOps>("recordsOpsProvider");

namespace {

std::shared_ptr<const ClientFullDetailsAnswer> recordsAnswerOf(const ApiResponse& r)
{
    // The nested keys to follow, outermost first; static, so the list is built once and reused by
    // later answers.
    static const QStringList consentPath{QStringLiteral("consent"), QStringLiteral("migration_consent")};
    auto answer = std::make_shared<ClientFullDetailsAnswer>();
    answer->details = service::asMap(r.data);
    // The order has to come from the raw body, since details has already lost it: consents sent as
    // "sms", "email" are listed by the QJsonObject as "email", "sms".
    answer->migrationConsentOrder = clientrecord::keyOrderAt(r.rawBody, consentPath);
    return answer;
}

} // namespace

QCoro::Task<std::shared_ptr<const ClientFullDetailsAnswer>> RecordsOps::getClientFullDetails(QString clientId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::clientFullDetails(clientId));
    co_return recordsAnswerOf(r);
}

QCoro::Task<QJsonObject> RecordsOps::getWaiver(QString waiverId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::waiverDetail(waiverId));
    co_return service::asMap(r.data);
}

// The texts are taken by value because a coroutine keeps its own copies across the await, while a
// reference could dangle once the caller moves on.
QCoro::Task<QJsonObject> RecordsOps::addClientNote(QString clientId, QString title, QString content)
{
    const QString path = ApiConfig::trainerClientNotes(clientId);
    const OJson body = OJson::object({{QStringLiteral("title"), title}, {QStringLiteral("content"), content}});
    const ApiResponse r = co_await m_api->post(path, body);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> RecordsOps::updateNote(QString noteId, QString title, QString content)
{
    const QString path = ApiConfig::trainerNoteById(noteId);
    const OJson body = OJson::object({{QStringLiteral("title"), title}, {QStringLiteral("content"), content}});
    const ApiResponse r = co_await m_api->put(path, body);
    co_return service::asMap(r.data);
}

QCoro::Task<> RecordsOps::deleteNote(QString noteId)
{
    co_await m_api->del(ApiConfig::trainerNoteById(noteId));
}

QCoro::Task<QJsonArray> RecordsOps::getMembersWithDocuments()
{
    const ApiResponse r = co_await m_api->get(kStaffMembersDocuments.url());
    // The body as a whole must be a list, but single entries are filtered: two maps and a number
    // give an array of two, so its length may be below what the server sent.
    co_return service::mapsOf(service::asList(r.data), "member");
}

QCoro::Task<QJsonObject> RecordsOps::getMembersTesseramento()
{
    const ApiResponse r = co_await m_api->get(kStaffMembersTesseramento.url());
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> RecordsOps::getEpsRegistry()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/staff/eps-registry"));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> RecordsOps::emitTessera(OJson card)
{
    // card is moved from here and must not be read afterwards; the name passed along is this
    // method's own.
    const OJson body = service::objectBody(std::move(card), "emitTessera");
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/staff/tessera"), body);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> RecordsOps::patchTessera(QString cardId, OJson changes)
{
    const QString path = ApiConfig::staffTesseraById(cardId);
    const OJson body = service::objectBody(std::move(changes), "patchTessera");
    const ApiResponse r = co_await m_api->patch(path, body);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> RecordsOps::updateClientAnagrafica(QString clientId, OJson changes)
{
    // The path comes from the id alone, so it can be built before changes is moved into the body.
    const QString path = ApiConfig::staffClientAnagrafica(clientId);
    const OJson body = service::objectBody(std::move(changes), "updateClientAnagrafica");
    const ApiResponse r = co_await m_api->patch(path, body);
    co_return service::asMap(r.data);
}
