#pragma once

#include "core/platform/provider_decl.h"

class ClientCommunityOps;

// The community and people calls, on the session's API client (read once, not watched).
extern const Provider<ClientCommunityOps> clientCommunityOpsProvider;
