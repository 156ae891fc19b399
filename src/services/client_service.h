#pragma once

#include "services/client_account_ops.h"
#include "services/client_community_ops.h"
#include "services/client_messaging_ops.h"
#include "services/client_workout_ops.h"

// The REST facade of the client role: one operation per backend call of the client's screens.
// Stateless besides the API client; the operations are grouped by family in its bases.
class ClientService : public ClientAccountOps,
                      public ClientWorkoutOps,
                      public ClientCommunityOps,
                      public ClientMessagingOps {
public:
    explicit ClientService(std::shared_ptr<ApiClient> api)
        : ClientAccountOps(api)
        , ClientWorkoutOps(api)
        , ClientCommunityOps(api)
        , ClientMessagingOps(api)
    {
    }
};
