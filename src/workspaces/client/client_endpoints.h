#pragma once

#include "core/net/endpoint.h"

// The reads declared here: each read's path, once, and how its answers are kept.
inline constexpr Endpoint kClientData{
    .path = "/api/client/data", .keep = Endpoint::stored | Endpoint::background, .refreshOrder = 1};
inline constexpr Endpoint kPhysiquePhotos{.path = "/api/physique/photos", .keep = Endpoint::stored};
