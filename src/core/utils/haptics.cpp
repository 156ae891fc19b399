#include "core/utils/haptics.h"

#include <QtGlobal>

namespace {

struct Pulse {
    int durationMs;
    int amplitude;
};

// The desktop has no vibrator and no impact feedback to fall back on, so a pulse ends here.
void play(const Pulse& pulse) {
    Q_UNUSED(pulse);
    if (!Haptics::capabilities().hasVibrator)
        return;
}

} // namespace

Haptics::Capabilities Haptics::capabilities() {
    // Probed once; the answer lasts for the process.
    static const Capabilities probed{};
    return probed;
}

void Haptics::light() {
    play({60, 128});
}

void Haptics::medium() {
    play({100, 180});
}

void Haptics::heavy() {
    play({150, 255});
}
