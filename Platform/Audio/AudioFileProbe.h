#pragma once

#include "Platform/Audio/FileIdentity.h"

#include <QString>

#include <optional>

namespace Platform {

// Reads the length of an audio file's first audio stream through libavformat, without decoding.
// The demuxer is chosen from the extension when it is a known one, so no content probing is paid;
// a file whose content does not match its extension is probed among the audio formats.
class AudioFileProbe {
public:
    // Seconds; none with the library's own error text (or a clear one when the file has no audio).
    static std::optional<double> duration(const QString& path, QString* error);
    // The same length, read from the headers alone where the file is a plain wav or a plain
    // MPEG-4 sound file.
    static std::optional<double> quickDuration(const QString& path, QString* error);
    // The same for `name` in `folder`, which is open as `folderFd`: the file is opened once, by its
    // name in the folder, and `identity` receives what it was when read (none when it could not be
    // opened). Anything but a regular file is refused without being read.
    static std::optional<double> quickDurationAt(const QString& folder, int folderFd, const QString& name,
                                                 QString* error, std::optional<FileIdentity>* identity);
};

} // namespace Platform
