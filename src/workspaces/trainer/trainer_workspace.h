#pragma once

#include "core/state/workspace_registry.h"

// The trainer's workspace: clients, plans, courses, agenda, community, profile.
WorkspaceEntry trainerWorkspace();

struct ProfileSlots;
// What the public profiles take from the trainer's side: his earnings, a trainer's plans.
void installTrainerProfileSlots(ProfileSlots& hooks);
