#pragma once

#include <QString>
#include <QVariantMap>

#include <QStringList>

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
// Why `name` cannot be used as a file name in the container, or none when it can.
std::optional<QString> fileNameProblem(const QString& name);
// Moves `from` to `folder`/`name` without ever replacing an existing file, then makes the move
// durable. Returns the error's description on failure; `from` then stays where it was.
std::optional<QString> moveWithoutReplacing(const QString& from, const QString& folder, const QString& name);

} // namespace RecordingIntake
