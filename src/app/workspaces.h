#pragma once

class ProviderContainer;

// Registers the five workspaces on the container's registry (again: replaces them).
void registerWorkspaces(ProviderContainer& container);
