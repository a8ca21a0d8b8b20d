/*
 * Counts light-impact calls in a process-wide atomic counter that tests read and reset.
 */
#include "Tavrin/Kit/Haptics.h"

#include <atomic>

namespace {
std::atomic<int> lightImpacts{0};
}

void Haptics::lightImpact() { ++lightImpacts; }

int Haptics::lightImpactCount() { return lightImpacts.load(); }

void Haptics::resetCounts() { lightImpacts.store(0); }
