#pragma once

#include "Tavrin/App/QuietTimer.h"

#include <functional>
#include <vector>

// How long a process started only to receive from the watch stays: until a quiet span passes with
// no transfer under way, counted from the last byte received or the last request. Main thread.
class ReceiverStay {
public:
    ReceiverStay(Platform::Seconds quiet, std::function<void()> onQuiet);

    // The start of a stay, a request that came and went.
    void activity();
    void transferStarted();
    void transferProgressed();
    void transferEnded();
    bool transferring() const { return transfers_ > 0; }
    // Runs `work` once no transfer is under way: at once when none is.
    void whenIdle(std::function<void()> work);

private:
    void quietSpanPassed();

    std::function<void()> onQuiet_;
    QuietTimer quiet_;
    int transfers_ = 0;
    std::vector<std::function<void()>> whenIdle_;
};
