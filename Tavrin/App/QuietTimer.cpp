/*
 * Each poke raises the span counter and schedules a check; only a check whose counter still
 * matches, with the timer still alive, calls onQuiet.
 */
#include "Tavrin/App/QuietTimer.h"

QuietTimer::QuietTimer(Platform::Seconds quiet, std::function<void()> onQuiet)
    : quiet_(quiet), state_(std::make_shared<State>())
{
    state_->onQuiet = std::move(onQuiet);
}

QuietTimer::~QuietTimer() { state_->alive = false; }

void QuietTimer::poke()
{
    const auto span = ++state_->span;
    Platform::Scheduler::current().mainAsyncAfter(quiet_, [state = state_, span] {
        if (state->alive && state->span == span)
            state->onQuiet();
    });
}
