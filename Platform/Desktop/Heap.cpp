#include "Platform/Desktop/Heap.h"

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

} // namespace Platform::Heap
