/*
 * Raises this process's soft limit on open descriptors through getrlimit and setrlimit, and
 * reports the soft limit that holds afterwards.
 */
#include "Platform/Desktop/DescriptorLimit.h"

#include <algorithm>

namespace Platform {

rlim_t DescriptorLimit::raisedSoftLimit(rlim_t soft, rlim_t hard, rlim_t wanted)
{
    if (soft == RLIM_INFINITY)
        return soft;
    // With hard 4096 and wanted 8192 the ceiling is 4096, so a soft limit of 1024 becomes 4096;
    // with an infinite hard limit it becomes 8192.
    const rlim_t ceiling = hard == RLIM_INFINITY ? wanted : std::min(hard, wanted);
    return std::max(soft, ceiling);
}

rlim_t DescriptorLimit::raise(rlim_t wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    const rlim_t soft = raisedSoftLimit(limit.rlim_cur, limit.rlim_max, wanted);
    if (soft != limit.rlim_cur) {
        rlimit raised = limit;
        raised.rlim_cur = soft;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return soft;
    }
    return limit.rlim_cur;
}

} // namespace Platform
