#pragma once

#include <QByteArray>
#include <QString>

namespace Platform {

// Replaces `path` with `data` so that a crash leaves either the old or the new content:
// temporary file in the same folder, fsync, rename, fsync of the folder.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr, int mode = 0600);

// Where a write to `path` lands: the file itself, or for a symbolic link (a chain of them) the file
// it finally points to, which may not exist yet.
QString writeTarget(const QString& path);

// fsync of a file or folder by path.
bool syncPath(const QString& path);

} // namespace Platform
