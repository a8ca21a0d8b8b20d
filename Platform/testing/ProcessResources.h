#pragma once

namespace Testing {

// What the process holds right now: open descriptors and threads (from /proc/self).
int openDescriptors();
int threads();

} // namespace Testing
