#pragma once

#include "core/platform/provider_decl.h"

class ClientWorkoutOps;

// The workout and nutrition calls, on the session's API client (read once, not watched).
extern const Provider<ClientWorkoutOps> clientWorkoutOpsProvider;
