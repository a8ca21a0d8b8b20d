#pragma once

#include <sys/resource.h>

namespace Platform {

// The process's limit of open descriptors. Desktop sessions often start programs with a soft limit
// of 1,024 and a much higher hard one; a program that runs for weeks with many files, sockets and
// pipelines open raises its own soft limit at start, within the hard one.
class DescriptorLimit {
public:
    static constexpr rlim_t preferred = 8192;

    // The soft limit to ask for: up to `preferred`, never above `hard`, never below `soft`.
    static rlim_t raisedSoftLimit(rlim_t soft, rlim_t hard, rlim_t wanted = preferred);
    // Raises the soft limit of this process; returns the soft limit in force afterwards (0 when
    // it cannot be read).
    static rlim_t raise(rlim_t wanted = preferred);
};

} // namespace Platform
