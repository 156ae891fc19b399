#pragma once

class ProviderContainer;

// What the community reaches of the client's side: the floating bar's height over its pages,
// the saved workouts and splits a post attaches, the profile picture of the loaded client data.
void installClientCommunityHooks(ProviderContainer& container);
