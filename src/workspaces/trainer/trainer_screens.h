#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QString>

#include <optional>

// The trainer's pages (the group courses: courses/trainer_courses_screen.h).
