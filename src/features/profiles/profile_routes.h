#pragma once

#include "core/platform/router.h"
#include "features/profiles/gym_profile_screen.h"
#include "features/profiles/user_profile_screen.h"

class ProviderContainer;

// The profile pages as children of another page ("user/:id", "gym/:id") or at the top.
RouteNode userProfileChild(ProviderContainer& c);
RouteNode gymProfileChild(ProviderContainer& c);
RouteNode userProfileRoute(ProviderContainer& c);   // "/user/:id"
RouteNode gymProfileRoute(ProviderContainer& c);    // "/gym/:id"

// Lets the community show these pages in place of its tabs.
void installCommunityProfilePages(ProviderContainer& c);
