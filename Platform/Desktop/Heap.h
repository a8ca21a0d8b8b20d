#pragma once

// The process's heap at large archive sizes.
namespace Platform::Heap {

// Lets every thread allocate from the one heap instead of an arena per thread, so what a worker
// frees after a reload serves the main thread too instead of staying resident in its own arena.
// Call first in main, before any thread starts.
void shareOneArena();

// Hands the pages freed after a large load (a big preference file, an archive listing) back to
// the system, so they do not stay counted in the resident memory. Safe on any thread.
void trim();

// The same a moment later, on a worker, once what a large change left behind has been let go; calls
// meanwhile are one. Through the current scheduler.
void trimSoon();

} // namespace Platform::Heap
