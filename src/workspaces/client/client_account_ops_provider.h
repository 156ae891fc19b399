#pragma once

#include "core/platform/provider_decl.h"

class ClientAccountOps;

// The client's account and profile calls, on the session's API client (read once, not watched).
extern const Provider<ClientAccountOps> clientAccountOpsProvider;
