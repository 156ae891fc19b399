#pragma once

#include "core/platform/router.h"
#include "features/profiles/profile_screens.h"

class ProviderContainer;

// The profile pages as children of another page ("user/:id", "gym/:id") or at the top.
RouteNode userProfileChild(ProviderContainer& c);
RouteNode gymProfileChild();
RouteNode userProfileRoute(ProviderContainer& c);   // "/user/:id"
RouteNode gymProfileRoute();    // "/gym/:id"

// Lets the community show these pages in place of its tabs.
void installCommunityProfilePages(ProviderContainer& c);
