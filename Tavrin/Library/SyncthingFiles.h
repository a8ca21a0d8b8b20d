#pragma once

#include <QString>

// Names that a folder synchronizer keeps for itself inside a shared folder: its marker and ignore
// files, its old versions and the temporary files of transfers still under way. The archive never
// lists, announces or touches them.
namespace SyncthingFiles {

bool isOwnEntry(const QString& name);

} // namespace SyncthingFiles
