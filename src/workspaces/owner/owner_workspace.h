#pragma once

#include "core/state/workspace_registry.h"

// The owner's workspace: dashboard, members, facilities, community, profile and settings.
WorkspaceEntry ownerWorkspace();
