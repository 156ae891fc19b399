#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QString>

#include <optional>

// The nutritionist's pages live in their folders (agenda/, settings/).
