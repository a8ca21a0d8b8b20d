/*
 * Counts open transfers and turns every transfer event into a poke of the quiet timer; a span that
 * passes with transfers still open pokes again instead of calling onQuiet.
 */
#include "Tavrin/App/ReceiverStay.h"

ReceiverStay::ReceiverStay(Platform::Seconds quiet, std::function<void()> onQuiet)
    : onQuiet_(std::move(onQuiet)), quiet_(quiet, [this] { quietSpanPassed(); })
{
}

void ReceiverStay::activity() { quiet_.poke(); }

void ReceiverStay::transferStarted()
{
    ++transfers_;
    quiet_.poke();
}

void ReceiverStay::transferProgressed() { quiet_.poke(); }

void ReceiverStay::transferEnded()
{
    // An end with no matching start leaves the count at zero rather than making it negative.
    if (transfers_ > 0)
        --transfers_;
    quiet_.poke();
    if (transfers_ > 0)
        return;
    // The waiting work is moved out before it runs, so any work it queues in turn goes into a
    // fresh list.
    auto waiting = std::move(whenIdle_);
    whenIdle_.clear();
    for (auto& work : waiting)
        work();
}

void ReceiverStay::whenIdle(std::function<void()> work)
{
    if (transfers_ == 0)
        work();
    else
        whenIdle_.push_back(std::move(work));
}

void ReceiverStay::quietSpanPassed()
{
    // A sender that stalls is dropped by the link, which ends its transfer.
    if (transfers_ > 0)
        quiet_.poke();
    else
        onQuiet_();
}
