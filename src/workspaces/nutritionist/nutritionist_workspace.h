#pragma once

#include "core/state/workspace_registry.h"

// The nutritionist's workspace: clients, agenda, community, settings.
WorkspaceEntry nutritionistWorkspace();
