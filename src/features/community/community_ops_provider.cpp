#include "features/community/community_ops_provider.h"
#include "core/platform/provider_container.h"

#include "core/net/api_client.h"
#include "core/state/core_providers.h"
#include "features/community/client_community_ops.h"

const Provider<ClientCommunityOps> clientCommunityOpsProvider{
    QStringLiteral("clientCommunityOpsProvider"),
    [](ProviderContainer& c) { return std::make_shared<ClientCommunityOps>(c.read(apiClientProvider)); }};
