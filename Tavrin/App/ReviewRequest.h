#pragma once

#include <functional>

// Asks the platform for its store review prompt. The desktop has none: the default does nothing.
using ReviewRequest = std::function<void()>;

inline ReviewRequest desktopReviewRequest()
{
    return [] {};
}
