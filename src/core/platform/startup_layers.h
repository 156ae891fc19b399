#pragma once

#include <QString>

#include <stdexcept>

// The platform services start-up prepares that this desktop build has no implementation of.
// Each says so the way the real one would fail, so that start-up logs it and goes on.
namespace startup {

// Media playback needs no process-wide preparation with Qt.
inline void initMediaPlayback() {}

// The crash-report service's app: no configuration is supplied on this platform.
inline void initFirebaseApp()
{
    throw std::runtime_error("no Firebase configuration for this platform");
}

} // namespace startup
