#pragma once

#include "core/platform/provider_decl.h"

class StaffService;

// The one StaffService of the session, on the API client read once from apiClientProvider.
extern const Provider<StaffService> staffServiceProvider;
