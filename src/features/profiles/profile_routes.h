#pragma once

#include "core/platform/router.h"
#include "features/profiles/profile_screens.h"

// The profile pages as children of another page ("user/:id", "gym/:id") or at the top. A
// workspace may add a section under a user's profile (its own earnings, say).
RouteNode userProfileChild(UserProfileExtra extra = {});
RouteNode gymProfileChild();
RouteNode userProfileRoute();   // "/user/:id"
RouteNode gymProfileRoute();    // "/gym/:id"
