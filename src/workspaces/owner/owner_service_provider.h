#pragma once

#include "core/platform/provider_container.h"

class OwnerService;

// The one OwnerService of the session, on the API client read once from apiClientProvider.
extern const Provider<OwnerService> ownerServiceProvider;
