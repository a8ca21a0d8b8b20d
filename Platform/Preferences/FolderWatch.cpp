/*
 * Implements FolderWatch with one inotify instance on the file's folder and an eventfd that wake()
 * writes to, both polled together in wait(). watch() records the file name and folder and adds the
 * watch, wait() adds it again when it was lost, and readEvents() matches event names against the
 * file. watchDescriptor_, fileName_, folder_ and saidProblem_ are shared between threads under
 * mutex_, while inotify_ and wakeup_ are set only in the constructor.
 */
#include "Platform/Preferences/FolderWatch.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Platform {

// Both descriptors are non-blocking, so the reads in readEvents() and wait() return once drained
// instead of blocking.
FolderWatch::FolderWatch()
    : inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), wakeup_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (inotify_ < 0) {
        saidProblem_ = QString::fromLocal8Bit(std::strerror(errno));
        std::fprintf(stderr, "Could not start watching for changes of files (%s); looking every %d s instead\n",
                     qPrintable(saidProblem_), int(pollInterval.count() / 1000));
    }
}

FolderWatch::~FolderWatch()
{
    if (inotify_ >= 0)
        ::close(inotify_);
    if (wakeup_ >= 0)
        ::close(wakeup_);
}

bool FolderWatch::watch(const QString& filePath)
{
    const QFileInfo file(filePath);
    std::lock_guard lock(mutex_);
    // The previous folder's watch is removed, so its events no longer match watchDescriptor_.
    if (watchDescriptor_ >= 0)
        ::inotify_rm_watch(inotify_, watchDescriptor_);
    watchDescriptor_ = -1;
    fileName_ = QFile::encodeName(file.fileName());
    folder_ = QFile::encodeName(file.absolutePath());
    return addWatchLocked();
}

bool FolderWatch::addWatchLocked()
{
    if (inotify_ < 0 || folder_.isEmpty())
        return false;
    // IN_MOVED_TO catches a file renamed into the folder and IN_CLOSE_WRITE a finished rewrite in
    // place; IN_ONLYDIR makes the call fail when the path is not a folder.
    watchDescriptor_ = ::inotify_add_watch(inotify_, folder_.constData(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR);
    if (watchDescriptor_ >= 0) {
        saidProblem_.clear();
        return true;
    }
    const QString problem = QString::fromLocal8Bit(std::strerror(errno));
    if (errno != ENOENT && problem != saidProblem_) // a folder not made yet is watched once it is
        std::fprintf(stderr, "Could not watch %s for changes (%s); looking every %d s instead\n", folder_.constData(),
                     qPrintable(problem), int(pollInterval.count() / 1000));
    // Remembering the message keeps a repeated failure from being printed on every wait; success
    // clears it, so a later failure is reported again.
    saidProblem_ = problem;
    return false;
}

bool FolderWatch::isWatching() const
{
    std::lock_guard lock(mutex_);
    return watchDescriptor_ >= 0;
}

void FolderWatch::wake()
{
    const std::uint64_t one = 1;
    // The eventfd counter adds up, so several wakes before a wait end only that one wait, since
    // wait() reads the whole count.
    [[maybe_unused]] const ssize_t written = ::write(wakeup_, &one, sizeof one);
}

bool FolderWatch::readEvents()
{
    // Each event is a header followed by a name of event->len bytes, so the offset advances by
    // both; the alignment makes the cast valid.
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
        // Once drained, the non-blocking read returns -1, which ends the loop with what was found.
        if (length <= 0)
            return changed;
        std::lock_guard lock(mutex_);
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // On overflow, events were lost, so the file may have changed.
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;
            } else if (event->wd == watchDescriptor_) {
                if (event->mask & IN_IGNORED) { // the folder went away: watched again in wait()
                    watchDescriptor_ = -1;
                    changed = true;
                }
                else if (event->len && qstrcmp(event->name, fileName_.constData()) == 0)
                    changed = true;
            }
        }
    }
}

bool FolderWatch::wait(Deadline deadline)
{
    bool polling;
    {
        std::lock_guard lock(mutex_);
        polling = watchDescriptor_ < 0 && !addWatchLocked();
    }
    pollfd entries[2] = {{wakeup_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    int timeout = -1;
    if (deadline) {
        // Rounding up makes a deadline 0.3 ms away wait 1 ms instead of 0. The clamp makes a past
        // deadline poll without waiting and keeps a far one within 60 s.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60000));
    }
    // While polling, the wait is capped at pollInterval. A deadline 5 s away waits 2000 ms and
    // answers true on timeout, while one 1 s away keeps 1000 ms and answers false.
    const bool pollEnds = polling && (timeout < 0 || timeout > pollInterval.count());
    if (pollEnds)
        timeout = int(pollInterval.count());
    // Without inotify, only the eventfd is polled.
    const int ready = ::poll(entries, inotify_ >= 0 ? 2 : 1, timeout);
    if (ready == 0)
        return pollEnds; // unwatched: the file may have changed meanwhile
    if (ready < 0)
        return false;
    if (entries[0].revents & POLLIN) {
        // Reading resets the counter; otherwise the next poll would return at once.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeup_, &count, sizeof count);
    }
    // A wake alone answers false; only matching inotify events answer true.
    return (entries[1].revents & POLLIN) && readEvents();
}

} // namespace Platform
