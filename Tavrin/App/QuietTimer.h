#pragma once

#include "Platform/Time/Scheduler.h"

#include <functional>
#include <memory>

// Calls `onQuiet` once a span of `quiet` seconds passes without a poke. Main thread; the time goes
// through the scheduler.
class QuietTimer {
public:
    QuietTimer(Platform::Seconds quiet, std::function<void()> onQuiet);
    ~QuietTimer();
    QuietTimer(const QuietTimer&) = delete;
    QuietTimer& operator=(const QuietTimer&) = delete;

    // Starts (or starts again) the span.
    void poke();

private:
    struct State {
        std::function<void()> onQuiet;
        unsigned long long span = 0;
        bool alive = true;
    };

    Platform::Seconds quiet_;
    std::shared_ptr<State> state_;
};
