/*
 * Finds a RIFF/WAVE file's length from its chunk headers alone. Head reads the first 4096 bytes
 * once, so most header reads are memory copies. plainDuration walks the chunks from just after the
 * 12-byte RIFF header and keeps the single fmt chunk. At the data chunk it divides the data's byte
 * count by the bytes per frame and then by the sample rate. Any other shape gives none, so the
 * caller can fall back to the library.
 */
#include "Platform/Audio/WavHeader.h"

#include "Platform/Audio/ReadOnlyFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace Platform {

namespace {

// Bounds the walk: a file with 64 chunks before any data chunk gives none.
constexpr int maximumChunks = 64;
constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;

std::uint32_t le32(const unsigned char* bytes)
{
    // The top byte is widened to unsigned before the shift, so shifting it by 24 cannot overflow a
    // signed int.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
std::uint16_t le16(const unsigned char* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

// The first bytes of the file, read once: the chunk headers of a plain file all lie in them.
class Head {
public:
    // A failed read counts as 0 bytes and a short read as what arrived, so readAt sends anything
    // past them to pread.
    explicit Head(int fd) : fd_(fd), size_(std::max<ssize_t>(0, ::pread(fd, bytes_, sizeof bytes_, 0))) {}

    bool readAt(std::int64_t offset, unsigned char* out, std::size_t size) const
    {
        // Served from the cache only when the whole range lies inside the bytes read; for example,
        // a 16-byte read at offset 4090 goes to pread.
        if (offset >= 0 && offset + static_cast<std::int64_t>(size) <= size_) {
            std::memcpy(out, bytes_ + offset, size);
            return true;
        }
        return ::pread(fd_, out, size, offset) == static_cast<ssize_t>(size);
    }

private:
    int fd_;
    unsigned char bytes_[4096];
    ssize_t size_;
};

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bits = 0;

    bool isPlain() const
    {
        const bool pcm = tag == formatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
        const bool real = tag == formatFloat && (bits == 32 || bits == 64);
        return (pcm || real) && channels > 0 && sampleRate > 0;
    }
};

} // namespace

std::optional<double> WavHeader::plainDuration(const QString& path)
{
    const ReadOnlyFile file(path);
    const auto identity = file.identity();
    return identity ? plainDuration(file.fd(), identity->size) : std::nullopt;
}

std::optional<double> WavHeader::plainDuration(int fd, std::int64_t fileSize)
{
    const Head head(fd);
    unsigned char riff[12];
    if (!head.readAt(0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) || std::memcmp(riff + 8, "WAVE", 4))
        return std::nullopt;

    std::optional<Format> format;
    std::int64_t offset = sizeof riff;
    for (int chunk = 0; chunk < maximumChunks; ++chunk) {
        unsigned char header[8];
        if (!head.readAt(offset, header, sizeof header))
            return std::nullopt;
        const std::uint32_t size = le32(header + 4);
        const std::int64_t body = offset + 8;
        if (!std::memcmp(header, "fmt ", 4)) {
            unsigned char fields[16];
            // A second fmt chunk, or one shorter than 16 bytes, gives none. Only the first 16
            // bytes are used, with the bits per sample at offset 14.
            if (format || size < sizeof fields || !head.readAt(body, fields, sizeof fields))
                return std::nullopt;
            format = Format{le16(fields), le16(fields + 2), le32(fields + 4), le16(fields + 14)};
        } else if (!std::memcmp(header, "data", 4)) {
            // Unknown, streamed or truncated lengths are the library's to estimate.
            if (!format || !format->isPlain() || size == 0 || size == 0xffffffffu || body + size > fileSize)
                return std::nullopt;
            // The byte count times 8, divided by the bits per frame. For 1,764,000 bytes of 16-bit
            // stereo, 1,764,000*8/32 gives 441,000 frames, which at 44100 Hz is 10 seconds.
            const std::uint64_t frames = (static_cast<std::uint64_t>(size) * 8) / (format->channels * format->bits);
            return static_cast<double>(frames) / format->sampleRate;
        }
        if (size % 2 != 0)
            return std::nullopt; // padding rules differ between writers
        // The next chunk header follows straight after this chunk's body.
        offset = body + size;
    }
    return std::nullopt;
}

} // namespace Platform
