#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QSocketNotifier;

// Watches the archive folder and its memo folder (inotify) for changes made by anyone: the watch
// link, a file manager, a shell or a folder synchronizer. `changed` says that events wait; the
// owner takes them, already sorted into what they mean, with takeChanges().
class ArchiveFolderWatch : public QObject {
    Q_OBJECT

public:
    struct Changes {
        bool recordings = false;  // a recording file came, went, was renamed or written
        QSet<QString> memoFiles;  // names of memo files that changed or went
        bool rescanMemos = false; // events were lost: every memo file may have changed
        bool isEmpty() const { return !recordings && memoFiles.isEmpty() && !rescanMemos; }
    };

    // `memoFolder` may be empty (no memo files are followed).
    ArchiveFolderWatch(const QString& container, const QString& memoFolder, QObject* parent = nullptr);
    ~ArchiveFolderWatch() override;

    bool isWatching() const { return folderWatch_ >= 0; }
    bool isWatchingMemos() const { return memoWatch_ >= 0; }
    // Reads every event that waits, without blocking.
    Changes takeChanges();

signals:
    void changed();

private:
    int inotify_ = -1;
    int folderWatch_ = -1;
    int memoWatch_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
