#pragma once

#include "core/platform/provider_container.h"

class ClientAccountOps;

// The client's account and profile calls, on the session's API client (read once, not watched).
extern const Provider<ClientAccountOps> clientAccountOpsProvider;
