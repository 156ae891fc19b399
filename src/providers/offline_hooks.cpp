#include "providers/session_providers.h"

// Nothing to start until the offline queue exists.
void startOfflineQueue(ProviderContainer&, ApiClient&) {}
