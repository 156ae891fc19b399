/*
 * Defines the OwnerService provider through apiServiceProvider, which receives its name as text.
 */
#include "workspaces/owner/owner_service_provider.h"

#include "core/state/api_service_provider.h"
#include "workspaces/owner/owner_service.h"

// The header's extern gives this const object external linkage; without it, other files could not
// link to it.
const Provider<OwnerService> ownerServiceProvider =
    apiServiceProvider<OwnerService>("ownerServiceProvider");
