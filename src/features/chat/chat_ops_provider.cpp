#include "features/chat/chat_ops_provider.h"
#include "core/platform/provider_container.h"

#include "core/net/api_client.h"
#include "core/state/core_providers.h"
#include "features/chat/client_messaging_ops.h"

const Provider<ClientMessagingOps> clientMessagingOpsProvider{
    QStringLiteral("clientMessagingOpsProvider"),
    [](ProviderContainer& c) { return std::make_shared<ClientMessagingOps>(c.read(apiClientProvider)); }};
