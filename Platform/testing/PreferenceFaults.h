#pragma once

#include <QProcess>
#include <QString>

#include <atomic>
#include <memory>

// Real faults for the preference store's tests: a small tmpfs that fills up, opens that fail with
// a chosen errno, a lock file that cannot be opened for writing, and another process holding the
// lock.
namespace Testing {

// A tmpfs of `bytes` mounted on a fresh folder while the object lives. Mounting needs root (as in
// CI); where it is not permitted, mounted() is false and skipReason() says why.
class SmallTmpfs {
public:
    explicit SmallTmpfs(qint64 bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    QString skipReason() const { return skipReason_; }
    QString path() const { return path_; }
    // Fills every free block with a filler file; true when the file system is then full.
    bool fill();
    // Removes the filler.
    void release();

private:
    QString path_;
    bool mounted_ = false;
    QString skipReason_;
};

// While it lives, opens through Platform::FileAccess of paths ending in `suffix` fail with
// `error`, the first `times` of them (every one when negative). With `writableOnly`, only opens
// for writing fail.
class OpenFault {
public:
    OpenFault(QString suffix, int error, int times = -1, bool writableOnly = false);
    ~OpenFault();
    OpenFault(const OpenFault&) = delete;
    OpenFault& operator=(const OpenFault&) = delete;

    int hits() const { return hits_->load(); }

private:
    std::shared_ptr<std::atomic<int>> hits_ = std::make_shared<std::atomic<int>>(0);
};

// A lock file that cannot be opened for writing: mode 0444, and since root opens anything, its
// writable opens refused with EACCES as a user's are.
class ReadOnlyLockFile {
public:
    explicit ReadOnlyLockFile(const QString& lockPath);

private:
    OpenFault refuseWrites_;
};

// Another process (flock(1)) holding the lock on `lockPath` until the object goes.
class LockHolder {
public:
    explicit LockHolder(const QString& lockPath);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Whether the other process has the lock.
    bool holds() const { return holds_; }
    void release();

private:
    QProcess process_;
    bool holds_ = false;
};

} // namespace Testing
