/*
 * Defines the provider through which client code obtains its ClientAccountOps, built by
 * apiServiceProvider.
 */
#include "workspaces/client/client_account_ops_provider.h"

#include "core/state/api_service_provider.h"
#include "workspaces/client/client_account_ops.h"

const Provider<ClientAccountOps> clientAccountOpsProvider =
    apiServiceProvider<ClientAccountOps>("clientAccountOpsProvider");
