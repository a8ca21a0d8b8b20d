#include "Platform/Preferences/FolderWatch.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Platform {

FolderWatch::FolderWatch()
    : inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), wakeup_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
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
    if (watchDescriptor_ >= 0)
        ::inotify_rm_watch(inotify_, watchDescriptor_);
    fileName_ = QFile::encodeName(file.fileName());
    watchDescriptor_ = inotify_ < 0 ? -1
                                    : ::inotify_add_watch(inotify_, QFile::encodeName(file.absolutePath()).constData(),
                                                          IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR);
    return watchDescriptor_ >= 0;
}

bool FolderWatch::isWatching() const
{
    std::lock_guard lock(mutex_);
    return watchDescriptor_ >= 0;
}

void FolderWatch::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeup_, &one, sizeof one);
}

bool FolderWatch::readEvents()
{
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
        if (length <= 0)
            return changed;
        std::lock_guard lock(mutex_);
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;
            } else if (event->wd == watchDescriptor_) {
                if (event->mask & IN_IGNORED) // the folder went away
                    watchDescriptor_ = -1;
                else if (event->len && qstrcmp(event->name, fileName_.constData()) == 0)
                    changed = true;
            }
        }
    }
}

bool FolderWatch::wait(Deadline deadline)
{
    pollfd entries[2] = {{wakeup_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    int timeout = -1;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60000));
    }
    const int ready = ::poll(entries, inotify_ >= 0 ? 2 : 1, timeout);
    if (ready <= 0)
        return false;
    if (entries[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeup_, &count, sizeof count);
    }
    return (entries[1].revents & POLLIN) && readEvents();
}

} // namespace Platform
