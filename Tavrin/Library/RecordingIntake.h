#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "Platform/WatchLink/WatchSession.h"

#include <optional>
#include <variant>

// File work shared by both intake paths of transfers from the watch.
namespace RecordingIntake {

inline const QString appGroupIdentifier = QStringLiteral("group.kestrune.tavrin");

std::optional<QString> containerPath();
// The recording files of the container (folders and other extensions left out), in name order,
// or the error's description when it cannot be listed.
std::variant<QStringList, QString> listRecordingFiles(const QString& container);
// Only "wav" and "m4a", case-sensitive.
bool isRecordingFileName(const QString& fileName);
// The metadata's "filename" when it is text, otherwise a new random identifier text.
QString fileNameFromMetadata(const QVariantMap& metadata);
// The name a transfer at `file` is archived under in `container`, once every check that can
// refuse it passed: a text "filename" in the metadata, in NFC, a safe name that is free, a
// recording extension ("wav" or "m4a"; an upper-case one is kept in lower case), a folder that can
// be written, and content of that kind. Otherwise the refusal, with the status the watch hears.
std::variant<QString, Platform::FileRefusal> acceptedName(const QString& file, const QVariantMap& metadata,
                                                          const QString& container);
// Files a transfer from the watch into the archive: its path there once it is at its final place,
// or the refusal (nothing kept; `file` stays where it was).
std::variant<QString, Platform::FileRefusal> keepTransfer(const QString& file, const QVariantMap& metadata);
// Removes what imports and copies from another file system left in the archive folder when their
// process ended midway: hidden ".import-*.part" and ".transfer-*.part" files last changed before
// `before`. Returns the removed paths.
QStringList removeLeftoverParts(const QString& container, const QDateTime& before);
// Adds a recording that was announced (or is not news, such as an import) to the names the
// background scan knows ("existingAudioFiles"), so that the scan does not announce it again. Before
// the first scan, which takes everything there as known, nothing is written.
void rememberAnnounced(const QString& fileName);
// Why nothing can be written into `folder` (read-only, another user's), or none.
std::optional<QString> unwritableProblem(const QString& folder);
// Why `name` cannot be used as a file name in the container, or none when it can.
std::optional<QString> fileNameProblem(const QString& name);
// Why a transfer cannot be kept in `folder` as `name` (an unsafe name, or the name is taken),
// or none when it can.
std::optional<QString> destinationProblem(const QString& folder, const QString& name);
// Moves `from` to `folder`/`name` without ever replacing an existing file, then makes the move
// durable. Across file systems the file is copied into `folder` under a hidden temporary name,
// synced and then renamed into place. Returns the error's description on failure; `from` then
// stays where it was.
std::optional<QString> moveWithoutReplacing(const QString& from, const QString& folder, const QString& name);

// The never-replacing rename (renameat2 with RENAME_NOREPLACE), replaceable so that tests can play
// a file system without it. Returns 0 or -1 with errno set, like the system call.
using RenameNoReplace = int (*)(const char* from, const char* to);
// Installs `rename` (null: the system call) and returns the one it replaces.
RenameNoReplace setRenameNoReplace(RenameNoReplace rename);

// Transfers taken over before they are filed wait in the staging folder, one folder per
// transfer holding the file under its final name, so that a file left there by a process that
// ended early can still be filed at the next launch.
std::optional<QString> stagingFolder(); // created 0700; none when it cannot be
// Moves `from` into a new transfer folder of `staging` as `name`, giving its path in `stagedPath`;
// the error otherwise.
std::optional<QString> stage(const QString& from, const QString& staging, const QString& name, QString* stagedPath);
// Files a staged transfer into `container` and removes its transfer folder; the error otherwise
// (the file then stays staged).
std::optional<QString> fileStaged(const QString& stagedPath, const QString& container);

struct StagingRecovery {
    QStringList filed;            // paths in the container
    QStringList kept;             // staged paths whose name is taken (each reported only once)
    QStringList reasons;          // why each of `kept` stays
};
// Files every staged transfer whose name is free, leaving out the staged paths in `busy`
// (still on their way in this process). A transfer that cannot be filed is marked so that it
// shows in `kept` only the first time.
StagingRecovery recoverStaged(const QString& staging, const QString& container, const QSet<QString>& busy);

} // namespace RecordingIntake
