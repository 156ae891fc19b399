#pragma once

#include "platform/provider_container.h"

class ClientService;

// The client role's REST facade, built on the session's API client (read once, not watched).
extern const Provider<ClientService> clientServiceProvider;
