#pragma once

#include "core/net/endpoint.h"

// The reads declared here: each read's path, once, and how its answers are kept.
inline constexpr Endpoint kOwnerDashboardBundle{.path = "/api/owner/dashboard-bundle",
                                                .keep = Endpoint::stored};
inline constexpr Endpoint kOwnerCrmBundle{.path = "/api/owner/crm/bundle",
                                          .keep = Endpoint::stored};
inline constexpr Endpoint kOwnerFacilitiesBundle{.path = "/api/owner/facilities-bundle",
                                                 .keep = Endpoint::stored};
inline constexpr Endpoint kOwnerSettingsBundle{.path = "/api/owner/settings-bundle",
                                               .keep = Endpoint::stored};
