#pragma once

#include "core/net/endpoint.h"

// The reads declared here: each read's path, once, and how its answers are kept.
inline constexpr Endpoint kLeaderboardData{.path = "/api/leaderboard/data",
                                           .keep = Endpoint::stored | Endpoint::background,
                                           .refreshOrder = 4};
inline constexpr Endpoint kClientGymMembers{.path = "/api/client/gym-members",
                                            .keep = Endpoint::stored};
inline constexpr Endpoint kFriends{
    .path = "/api/friends", .keep = Endpoint::stored | Endpoint::background, .refreshOrder = 6};
// Its pages ("/following", …) are copied into the same local list.
inline constexpr Endpoint kCommunityFeed{.path = "/api/community/feed",
                                         .keep = Endpoint::incremental | Endpoint::pages,
                                         .localList = "posts",
                                         .listField = "posts"};
