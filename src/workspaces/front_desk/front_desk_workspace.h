#pragma once

#include "core/state/workspace_registry.h"

// The front desk's workspace: members and check-ins, documents, settings.
WorkspaceEntry frontDeskWorkspace();
