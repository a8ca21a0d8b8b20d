#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace Platform {

// The chunk headers of a RIFF/WAVE file, read directly. For plain PCM or float wav files this
// yields the same length as the library's wav demuxer at a fraction of its cost (which scans the
// first 64 KiB of samples for a digital passthrough stream).
class WavHeader {
public:
    // Seconds; none for anything but a well-formed plain PCM or float file, including unreadable
    // ones: callers then ask the library, which also gives the error text.
    static std::optional<double> plainDuration(const QString& path);
    // The same for a file open as `fd`, `fileSize` bytes long.
    static std::optional<double> plainDuration(int fd, std::int64_t fileSize);
};

} // namespace Platform
