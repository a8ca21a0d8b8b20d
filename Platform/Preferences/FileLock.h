#pragma once

#include <QString>

namespace Platform {

// An exclusive advisory lock (flock) on a lock file, held while the object lives. Every process
// that locks the same file takes turns; the lock goes with the process if it dies.
class FileLock {
public:
    // Blocks until the lock is held, or fails when the lock file cannot be opened.
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isLocked() const { return fd_ >= 0; }
    QString error() const { return error_; }

private:
    int fd_ = -1;
    QString error_;
};

} // namespace Platform
