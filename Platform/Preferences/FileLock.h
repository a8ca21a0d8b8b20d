#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

namespace Platform {

// An exclusive advisory lock (flock) on a lock file, held while the object lives. Every process
// that locks the same file takes turns; the lock goes with the process if it dies. A lock file
// that cannot be opened for writing is locked through a read-only descriptor; one that cannot be
// opened at all gives no lock.
class FileLock {
public:
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    // Waits for the lock until `deadline` (none: as long as it takes), or until `cancel` turns
    // true.
    explicit FileLock(const QString& path, Deadline deadline = std::nullopt,
                      const std::atomic<bool>* cancel = nullptr);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isLocked() const { return fd_ >= 0; }
    // Whether the lock file opened but another holder kept the lock past the deadline.
    bool timedOut() const { return timedOut_; }
    QString error() const { return error_; }

private:
    int fd_ = -1;
    bool timedOut_ = false;
    QString error_;
};

} // namespace Platform
