#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

namespace Platform {

// Watches one file through its folder (inotify), so that a replacement by rename is seen as well
// as a rewrite in place, and lets another thread wake the waiting one. When inotify cannot watch
// (no instance left, the watch limit reached, the folder gone) it says so once and falls back to
// answering "may have changed" every pollInterval; a folder removed and made again is watched
// again.
class FolderWatch {
public:
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    static constexpr std::chrono::milliseconds pollInterval{2000};

    // Watches `filePath` in place of the previous file. False when its folder cannot be watched
    // (then polled).
    bool watch(const QString& filePath);
    // Whether the folder is watched through inotify.
    bool isWatching() const;
    // Ends the current or the next wait(). Any thread.
    void wake();
    // Blocks until wake(), a change of the file, or the deadline (none: no deadline). Answers
    // whether the file may have changed.
    bool wait(Deadline deadline);

private:
    bool readEvents();
    // Adds the watch of the folder of fileName_; says why once when it cannot. With mutex_ held.
    bool addWatchLocked();

    int inotify_ = -1;
    int wakeup_ = -1;
    mutable std::mutex mutex_;
    int watchDescriptor_ = -1;
    QByteArray fileName_;
    QByteArray folder_;
    QString saidProblem_;
};

} // namespace Platform
