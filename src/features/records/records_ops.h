#pragma once

#include "core/net/api_client.h"
#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>

// The full details of one client, and the order in which the answer lists the consents
// imported from the previous management software (QJsonObject sorts its keys).
struct ClientFullDetailsAnswer {
    QJsonObject details;
    QStringList migrationConsentOrder;
};

// The client record's reads: the whole record of one client and one signed waiver. The three
// workspaces that open the record share these; the feature needs no workspace's service.
class RecordsOps {
public:
    explicit RecordsOps(std::shared_ptr<ApiClient> api)
        : m_api(std::move(api))
    {
    }

    // A body that is no JSON object fails as a shape error.
    // Handed over by pointer: GCC 12 mis-builds a coroutine result of this struct's shape.
    QCoro::Task<std::shared_ptr<const ClientFullDetailsAnswer>> getClientFullDetails(QString clientId);
    QCoro::Task<QJsonObject> getWaiver(QString waiverId);

private:
    std::shared_ptr<ApiClient> m_api;
};

extern const Provider<RecordsOps> recordsOpsProvider;
