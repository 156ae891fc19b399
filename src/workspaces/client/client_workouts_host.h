#pragma once

#include "features/workouts/list/workouts_host.h"

// The workout pages' view of the client role: its workouts record and its data set.
WorkoutsHost clientWorkoutsHost();
