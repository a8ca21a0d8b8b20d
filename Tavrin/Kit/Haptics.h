#pragma once

// Haptic feedback. The desktop has no haptic engine, so a press is silent; tests count the calls.
class Haptics {
public:
    static void lightImpact();

    static int lightImpactCount();
    static void resetCounts();
};
