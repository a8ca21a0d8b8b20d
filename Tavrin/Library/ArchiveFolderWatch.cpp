/*
 * Wraps one non-blocking inotify descriptor with up to two watches, the archive folder and the
 * memo folder. A QSocketNotifier turns readable events into the changed signal. takeChanges drains
 * every queued event and folds it into a Changes value: a flag for recording files, a set of memo
 * file names, and a rescan flag when the kernel queue overflowed.
 */
#include "Tavrin/Library/ArchiveFolderWatch.h"

#include "Tavrin/Library/RecordingIntake.h"
#include "Tavrin/Library/SharedMemos.h"
#include "Tavrin/Library/SyncthingFiles.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// IN_ONLYDIR makes the watch fail when the path is not a folder, leaving its watch id at -1.
constexpr uint32_t folderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

ArchiveFolderWatch::ArchiveFolderWatch(const QString& container, const QString& memoFolder, QObject* parent)
    : QObject(parent)
{
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without a descriptor no notifier is made: isWatching stays false and takeChanges returns an
    // empty value.
    if (inotify_ < 0)
        return;
    folderWatch_ = ::inotify_add_watch(inotify_, QFile::encodeName(container).constData(), folderEvents);
    if (!memoFolder.isEmpty())
        memoWatch_ = ::inotify_add_watch(inotify_, QFile::encodeName(memoFolder).constData(), folderEvents);
    notifier_ = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ArchiveFolderWatch::changed);
}

ArchiveFolderWatch::~ArchiveFolderWatch()
{
    // The notifier goes before the descriptor it listens on is closed.
    delete notifier_;
    if (inotify_ >= 0)
        ::close(inotify_);
}

ArchiveFolderWatch::Changes ArchiveFolderWatch::takeChanges()
{
    Changes changes;
    if (inotify_ < 0)
        return changes;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
        if (length <= 0) {
            // An interrupted read is retried; EAGAIN on the emptied queue, or a zero-length read,
            // ends the loop.
            if (length < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Each record is its header plus len bytes of padded name, so the next record starts
            // right after.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // On overflow, events were dropped with nothing saying which, so recordings and every
            // memo file are marked.
            if (event->mask & IN_Q_OVERFLOW) {
                changes.recordings = true;
                changes.rescanMemos = true;
                continue;
            }
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            if (event->mask & IN_IGNORED) {
                // The folder itself went away; a reload reports it.
                if (event->wd == folderWatch_) {
                    folderWatch_ = -1;
                    changes.recordings = true;
                } else if (event->wd == memoWatch_) {
                    memoWatch_ = -1;
                    changes.rescanMemos = true;
                }
                continue;
            }
            // For the archive folder, its own deletion or move counts. So does any event on a
            // recording file that is not a folder or a synchronizer entry.
            if (event->wd == folderWatch_) {
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF))
                    changes.recordings = true;
                else if (!(event->mask & IN_ISDIR) && RecordingIntake::isRecordingFileName(name) &&
                         !SyncthingFiles::isOwnEntry(name))
                    changes.recordings = true;
            } else if (event->wd == memoWatch_) {
                // Creation, writes and removal all land in the set, so a name appears once however
                // many events it had. Names that do not parse to a computer are dropped.
                if (SharedMemos::computerOfFile(name))
                    changes.memoFiles.insert(name);
            }
        }
    }
    return changes;
}
