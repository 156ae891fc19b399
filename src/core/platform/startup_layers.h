#pragma once

#include <QString>

#include <optional>

// The platform services start-up prepares that this desktop build has no implementation of.
// Each says why it did not start, so that start-up logs it and goes on (an answer, not an
// exception: this is the start's only failure, and a process's first exception walks every
// loaded library's unwind tables).
namespace startup {

// Media playback needs nothing more here: its backend is chosen before the application object
// (chooseMediaBackend).
inline void initMediaPlayback() {}

// The crash-report service's app: no configuration is supplied on this platform. Nothing when it
// started, else the reason.
inline std::optional<QString> initFirebaseApp()
{
    return QStringLiteral("no Firebase configuration for this platform");
}

} // namespace startup
