#pragma once

#include "core/platform/router.h"

class ProviderContainer;

// Every route of every role, with the page each builds.
QList<RouteNode> buildRouteTable(ProviderContainer& container);
