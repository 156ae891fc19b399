#pragma once

#include "features/nutrition/diet_host.h"

// The diet pages' view of the client role: its reads, the diet notifier and the account calls.
DietHost clientDietHost();
