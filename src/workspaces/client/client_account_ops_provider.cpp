#include "workspaces/client/client_account_ops_provider.h"
#include "core/platform/provider_container.h"

#include "core/net/api_client.h"
#include "core/state/core_providers.h"
#include "workspaces/client/client_account_ops.h"

const Provider<ClientAccountOps> clientAccountOpsProvider{
    QStringLiteral("clientAccountOpsProvider"),
    [](ProviderContainer& c) { return std::make_shared<ClientAccountOps>(c.read(apiClientProvider)); }};
