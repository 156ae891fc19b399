#pragma once

#include "core/platform/provider_decl.h"

class OwnerService;

// The one OwnerService of the session, on the API client read once from apiClientProvider.
extern const Provider<OwnerService> ownerServiceProvider;
