/*
 * Wraps open(2) so that a Fault installed by a test can fail chosen opens with a given errno
 * before the system call runs. The fault lives in a function-local static guarded by its own
 * mutex.
 */
#include "Platform/Preferences/FileAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>

namespace Platform::FileAccess {

namespace {

std::mutex& faultMutex()
{
    static std::mutex mutex;
    return mutex;
}

Fault& currentFault()
{
    static Fault fault;
    return fault;
}

} // namespace

int open(const QByteArray& path, int flags, mode_t mode)
{
    {
        std::lock_guard lock(faultMutex());
        // The fault runs with the mutex held, so it must not call setFault.
        if (const Fault& fault = currentFault()) {
            if (const int error = fault(path, flags)) {
                errno = error;
                return -1;
            }
        }
    }
    int fd;
    do {
        fd = ::open(path.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void setFault(Fault fault)
{
    std::lock_guard lock(faultMutex());
    currentFault() = std::move(fault);
}

} // namespace Platform::FileAccess
