#pragma once

#include "core/platform/router.h"

// The profile pages as children of another page ("user/:id", "gym/:id") or at the top.
RouteNode userProfileChild();
RouteNode gymProfileChild();
RouteNode userProfileRoute();   // "/user/:id"
RouteNode gymProfileRoute();    // "/gym/:id"
