#pragma once

#include "core/state/workspace_registry.h"

// The client's workspace: the shell with the bottom navigation or the sidebar, its tabs and
// pages, and the reads its home needs first.
WorkspaceEntry clientWorkspace();

struct ProfileSlots;
// What the public profiles take from the client's side: the consent he gives a trainer.
void installClientProfileSlots(ProfileSlots& hooks);
