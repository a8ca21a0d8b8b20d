#pragma once

#include <QString>

#include <optional>

// Whether a file holds the audio its extension names, read from its content.
namespace RecordingContent {

// Why the file at `path` is not audio of the kind `extension` ("wav" or "m4a") names; none when it
// is. The file is read as that kind only, so content of another kind is refused.
std::optional<QString> problem(const QString& path, const QString& extension);

} // namespace RecordingContent
