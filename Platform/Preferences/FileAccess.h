#pragma once

#include <QByteArray>

#include <functional>
#include <sys/types.h>

// open(2) for the preference store's files, with a place for tests to put faults in its way.
namespace Platform::FileAccess {

// open(2), retried on EINTR. -1 with errno set on failure.
int open(const QByteArray& path, int flags, mode_t mode = 0);

// Answers the errno that an open of `path` with `flags` fails with, or 0 to let it through.
using Fault = std::function<int(const QByteArray& path, int flags)>;
// Puts `fault` in front of every open until it is replaced; an empty one removes it (tests).
void setFault(Fault fault);

} // namespace Platform::FileAccess
