/*
 * Defines the provider that hands out the community calls, built with the shared
 * apiServiceProvider helper.
 */
#include "features/community/community_ops_provider.h"

#include "core/state/api_service_provider.h"
#include "features/community/client_community_ops.h"

const Provider<ClientCommunityOps> clientCommunityOpsProvider =
    apiServiceProvider<ClientCommunityOps>("clientCommunityOpsProvider");
