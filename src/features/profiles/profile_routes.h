#pragma once

#include "core/platform/router.h"
#include "features/profiles/profile_screens.h"

class ProviderContainer;

// The profile pages as children of another page ("user/:id", "gym/:id") or at the top.
RouteNode userProfileChild(ProviderContainer& c);
RouteNode gymProfileChild(ProviderContainer& c);
RouteNode userProfileRoute(ProviderContainer& c);   // "/user/:id"
RouteNode gymProfileRoute(ProviderContainer& c);    // "/gym/:id"
