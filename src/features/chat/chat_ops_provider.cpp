/*
 * Defines the shared provider for the messaging calls, built by apiServiceProvider under its own
 * name.
 */
#include "features/chat/chat_ops_provider.h"

#include "core/state/api_service_provider.h"
#include "features/chat/client_messaging_ops.h"

const Provider<ClientMessagingOps> clientMessagingOpsProvider =
    apiServiceProvider<ClientMessagingOps>("clientMessagingOpsProvider");
