#pragma once

#include "core/platform/provider_decl.h"

class TrainerService;

// The one TrainerService of the session, on the API client read once from apiClientProvider.
extern const Provider<TrainerService> trainerServiceProvider;
