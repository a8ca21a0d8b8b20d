#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Copies a recording into the private temporary folder as "Tavrin_<file name>" off the main
// thread, then reports ten progress steps 0.1 s apart on the main thread, then the result.
// Every copy made is tracked until it is removed; none outlives the process.
namespace RecordingExport {

QString exportName(const QString& fileName);

// `progress` and `completion` run on the main thread while `guard` lives. The completion gets the
// copy's path, or none after a failure (logged as "Failed to copy file: ..."). A copy whose guard
// is gone before the completion is removed.
void start(const QString& sourcePath, QObject* guard, std::function<void(double)> progress,
           std::function<void(std::optional<QString>)> completion);

// Removes a copy; the error's description on failure.
std::optional<QString> removeCopy(const QString& path);

// A copy of `path` for the clipboard, in a folder of its own so that it outlives the export
// copy; the error's description on failure. Blocking: call it off the main thread.
struct ClipboardCopy {
    std::optional<QString> path;
    QString error;
};
ClipboardCopy makeClipboardCopy(const QString& path);
// Removes a clipboard copy and its folder.
void removeClipboardCopy(const QString& path);

// Removes every copy this process made and still has; from then on no copy is kept (quitting).
void removeLiveCopies();
// Tests: copies may be made again after removeLiveCopies().
void allowCopies();
// Removes the copies an earlier run left behind (a crash, a kill); those of this run stay.
// Blocking: call it off the main thread. The number removed.
int removeStaleCopies();
// At start: stale copies removed on a background worker, live ones at quit.
void installCleanup();

} // namespace RecordingExport
