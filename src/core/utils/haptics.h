#pragma once

// Short haptic feedback. A desktop has neither a vibrator nor impact feedback, so each call
// probes the capabilities once per process and then returns at once.
class Haptics {
public:
    struct Capabilities {
        bool hasVibrator = false;
        bool hasAmplitudeControl = false;
    };

    Haptics() = delete;

    static void light();
    static void medium();
    static void heavy();

    static Capabilities capabilities();
};
