#pragma once

#include "core/net/endpoint.h"

// The reads declared here: each read's path, once, and how its answers are kept.
inline constexpr Endpoint kClientWorkouts{.path = "/api/client/workouts", .keep = Endpoint::stored};
inline constexpr Endpoint kClientWeeklyMealPlan{.path = "/api/client/weekly-meal-plan",
                                                .keep = Endpoint::memory};
inline constexpr Endpoint kExercises{.path = "/api/exercises", .keep = Endpoint::memory};
