#pragma once

#include "core/platform/provider_decl.h"

class ClientMessagingOps;

// The messaging and booking calls, on the session's API client (read once, not watched).
extern const Provider<ClientMessagingOps> clientMessagingOpsProvider;
