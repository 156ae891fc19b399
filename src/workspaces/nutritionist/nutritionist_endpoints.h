/*
 * Gives the service and the cached providers the same constants, so a path changed here reaches
 * both; the session rate and availability paths serve the writes as well.
 */
#pragma once

#include "core/net/endpoint.h"

// The reads declared here: each read's path, once, and how its answers are kept.
inline constexpr Endpoint kNutritionistData{.path = "/api/nutritionist/data",
                                            .keep = Endpoint::stored};
inline constexpr Endpoint kNutritionistAppointments{.path = "/api/nutritionist/appointments",
                                                    .keep = Endpoint::stored};
// Creating a note posts here too, but replacing and deleting one take their paths from ApiConfig,
// so both places must agree.
inline constexpr Endpoint kTrainerNotes{.path = "/api/trainer/notes", .keep = Endpoint::memory};
inline constexpr Endpoint kNutritionistSessionRate{.path = "/api/nutritionist/session-rate",
                                                   .keep = Endpoint::memory};
inline constexpr Endpoint kNutritionistAvailability{.path = "/api/nutritionist/availability",
                                                    .keep = Endpoint::memory};
