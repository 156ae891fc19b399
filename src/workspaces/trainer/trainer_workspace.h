#pragma once

#include "core/state/workspace_registry.h"

// The trainer's workspace: clients, plans, courses, agenda, community, profile.
WorkspaceEntry trainerWorkspace();
