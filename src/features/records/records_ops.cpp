#include "features/records/records_ops.h"

#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "core/state/api_service_provider.h"
#include "features/records/record_format.h"

const Provider<RecordsOps> recordsOpsProvider = apiServiceProvider<RecordsOps>("recordsOpsProvider");

namespace {

std::shared_ptr<const ClientFullDetailsAnswer> recordsAnswerOf(const ApiResponse& r)
{
    static const QStringList consentPath{QStringLiteral("consent"), QStringLiteral("migration_consent")};
    auto answer = std::make_shared<ClientFullDetailsAnswer>();
    answer->details = service::asMap(r.data);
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
