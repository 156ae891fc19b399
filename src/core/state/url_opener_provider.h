#pragma once

#include "core/platform/provider_container.h"

class UrlOpener;

// The system's link opener (tests put a RecordingUrlOpener in).
extern const Provider<UrlOpener> urlOpenerProvider;
