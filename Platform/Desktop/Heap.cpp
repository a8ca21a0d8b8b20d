/*
 * Wraps glibc's malloc tuning: one arena shared by all threads, a trim that hands free pages back,
 * and a trim that runs later on a background worker, with calls in between merged into one.
 */
#include "Platform/Desktop/Heap.h"

#include "Platform/Time/Scheduler.h"

#include <atomic>
#include <malloc.h>

namespace Platform::Heap {

void shareOneArena()
{
    ::mallopt(M_ARENA_MAX, 1);
}

void trim()
{
    ::malloc_trim(0);
}

void trimSoon()
{
    static std::atomic_bool pending{false};
    // The flag is cleared on the worker just before trimming, so a call after that point schedules
    // another trim.
    if (pending.exchange(true))
        return;
    Scheduler& scheduler = Scheduler::current();
    scheduler.mainAsyncAfter(1.0, [&scheduler] {
        scheduler.background([] {
            pending = false;
            trim();
        });
    });
}

} // namespace Platform::Heap
