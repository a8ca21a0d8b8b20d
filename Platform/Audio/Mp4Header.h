#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace Platform {

// The box structure of an MPEG-4 / QuickTime audio file, read directly: the top-level box headers
// and the movie box, nothing of the media data. For a plain, unfragmented file with one sound track
// (AAC or ALAC) this yields the same length as the library's mov demuxer (the track's media
// duration, shortened by its sample table and a single edit) at the cost of two or three reads.
class Mp4Header {
public:
    // Seconds; none for anything outside that shape, including unreadable, truncated or damaged
    // files: callers then ask the library, which also gives the error text.
    static std::optional<double> soundDuration(const QString& path);
    // The same for a regular file open as `fd`, `fileSize` bytes long.
    static std::optional<double> soundDuration(int fd, std::int64_t fileSize);

    // Movie boxes larger than this are left to the library.
    static constexpr std::int64_t maximumMovieSize = 8 * 1024 * 1024;
};

} // namespace Platform
