#include "features/records/records_ops.h"

#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "core/state/api_service_provider.h"

const Provider<RecordsOps> recordsOpsProvider = apiServiceProvider<RecordsOps>("recordsOpsProvider");

QCoro::Task<QJsonObject> RecordsOps::getClientFullDetails(QString clientId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::clientFullDetails(clientId));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> RecordsOps::getWaiver(QString waiverId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::waiverDetail(waiverId));
    co_return service::asMap(r.data);
}
