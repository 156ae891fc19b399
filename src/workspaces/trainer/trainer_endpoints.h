/*
 * Names the trainer's read paths as compile-time constants, all with stored answers. The providers
 * and the service's requests take the same constant, so a changed path moves both together.
 */
#pragma once

#include "core/net/endpoint.h"

// The reads declared here: each read's path, once, and how its answers are kept.
inline constexpr Endpoint kTrainerData{.path = "/api/trainer/data", .keep = Endpoint::stored};
inline constexpr Endpoint kTrainerWeeklyOverview{.path = "/api/trainer/weekly-overview",
                                                 .keep = Endpoint::stored};
// createWorkout posts to this path too, as createSplit and createCourse do to theirs, so a change
// here also moves the creation.
inline constexpr Endpoint kTrainerWorkouts{.path = "/api/trainer/workouts",
                                           .keep = Endpoint::stored};
inline constexpr Endpoint kTrainerSplits{.path = "/api/trainer/splits", .keep = Endpoint::stored};
inline constexpr Endpoint kTrainerExercises{.path = "/api/trainer/exercises",
                                            .keep = Endpoint::stored};
inline constexpr Endpoint kTrainerCourses{.path = "/api/trainer/courses", .keep = Endpoint::stored};
inline constexpr Endpoint kTrainerPendingAppointments{.path = "/api/trainer/appointments/pending",
                                                      .keep = Endpoint::stored};
