/*
 * Keeps computed waveform peaks on disk, one file per source, named by the source's device and
 * inode. encode writes a little-endian header with the source's identity, duration, bucket count
 * and path, then each peak as a 16-bit fraction, then a CRC-32 of everything before it. decode
 * checks the magic, checksum, version and lengths before it keeps any field. load returns an entry
 * only when the stored identity matches the one asked for and there are enough buckets. store
 * writes through QSaveFile, and prune deletes entries whose recorded path no longer leads back to
 * them.
 */
#include "Platform/Audio/WaveformCache.h"

#include "Platform/Desktop/Paths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

extern "C" {
#include <libavutil/crc.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Platform {

namespace {

constexpr char magic[4] = {'T', 'V', 'W', 'F'};
// These caps bound both what encode writes and what decode accepts.
constexpr std::uint32_t maximumBuckets = 1u << 20;
constexpr std::uint32_t maximumPathBytes = 16384;
// magic, version, reserved, device, inode, size, modified, duration, bucket count, path length
constexpr qsizetype headerBytes = 4 + 2 + 2 + 8 + 8 + 8 + 8 + 8 + 4 + 4;
constexpr qsizetype checksumBytes = 4;
const QString entryPrefix = QStringLiteral("waveform-");
const QString entrySuffix = QStringLiteral(".peaks");

std::uint32_t checksum(const char* data, qsizetype size)
{
    // CRC-32 with the little-endian IEEE table: it starts from all ones and the result is
    // inverted.
    return av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), UINT32_MAX, reinterpret_cast<const std::uint8_t*>(data),
                  static_cast<std::size_t>(size)) ^ UINT32_MAX;
}

template <typename T>
void put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T>
T take(const char*& in)
{
    // Reads unaligned little-endian bytes and advances the cursor past them, so successive calls
    // walk the header in the order it was written.
    const T value = qFromLittleEndian<T>(in);
    in += sizeof(T);
    return value;
}

QByteArray readSmallFile(const QString& path, qint64 limit)
{
    QFile file(path);
    // A file that cannot be opened, or is larger than the limit, yields an empty array, which
    // decode rejects as too short.
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return {};
    return file.readAll();
}

// The largest well-formed entry has a full path and 2^20 buckets: 56 + 16,384 + 2,097,152 + 4 =
// 2,113,596 bytes. Nothing larger can decode.
constexpr qint64 largestEntry = headerBytes + maximumPathBytes + 2 * qint64(maximumBuckets) + checksumBytes;

} // namespace

WaveformCache::WaveformCache(QString directory) : directory_(std::move(directory)) {}

QString WaveformCache::defaultDirectory()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // An empty or relative XDG_CACHE_HOME is ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/tavrin");
}

QString WaveformCache::entryPath(const FileIdentity& identity) const
{
    // The name uses only the device and inode, in hex, so a renamed source keeps its entry; size
    // and modification time are checked against the copy stored inside the file.
    return directory_ + '/' + entryPrefix + QString::number(identity.device, 16) + '-' +
           QString::number(identity.inode, 16) + entrySuffix;
}

QByteArray WaveformCache::encode(const QString& path, const FileIdentity& identity, const Entry& entry)
{
    // The path is cut to 16384 bytes and peaks beyond 2^20 are dropped, so decode's limits always
    // accept what is written here.
    const QByteArray pathBytes = QFile::encodeName(path).left(maximumPathBytes);
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(entry.peaks.size(), maximumBuckets));
    QByteArray out;
    out.reserve(headerBytes + pathBytes.size() + 2 * qsizetype(count) + checksumBytes);
    out.append(magic, sizeof magic);
    put<std::uint16_t>(out, formatVersion);
    put<std::uint16_t>(out, 0);
    put<std::uint64_t>(out, identity.device);
    put<std::uint64_t>(out, identity.inode);
    put<std::int64_t>(out, identity.size);
    put<std::int64_t>(out, identity.modifiedNs);
    put<std::uint64_t>(out, std::bit_cast<std::uint64_t>(entry.duration));
    put<std::uint32_t>(out, count);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(pathBytes.size()));
    out.append(pathBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each peak is clamped to 0..1 and rounded to 16 bits. For example, 0.5 becomes
        // lround(32767.5) = 32768, which reads back as about 0.500008.
        const float peak = std::clamp(entry.peaks[i], 0.0f, 1.0f);
        put<std::uint16_t>(out, static_cast<std::uint16_t>(std::lround(peak * 65535.0f)));
    }
    // The checksum covers every byte before it, including the header and the path.
    put<std::uint32_t>(out, checksum(out.constData(), out.size()));
    return out;
}

std::optional<WaveformCache::Decoded> WaveformCache::decode(const QByteArray& bytes)
{
    if (bytes.size() < headerBytes + checksumBytes || std::memcmp(bytes.constData(), magic, sizeof magic) != 0)
        return std::nullopt;
    const qsizetype body = bytes.size() - checksumBytes;
    // Checked before any field is parsed, so a torn or altered file is rejected as a whole.
    if (qFromLittleEndian<std::uint32_t>(bytes.constData() + body) != checksum(bytes.constData(), body))
        return std::nullopt;
    const char* in = bytes.constData() + sizeof magic;
    if (take<std::uint16_t>(in) != formatVersion)
        return std::nullopt;
    take<std::uint16_t>(in);
    Decoded decoded;
    decoded.identity.device = take<std::uint64_t>(in);
    decoded.identity.inode = take<std::uint64_t>(in);
    decoded.identity.size = take<std::int64_t>(in);
    decoded.identity.modifiedNs = take<std::int64_t>(in);
    decoded.entry.duration = std::bit_cast<double>(take<std::uint64_t>(in));
    const auto count = take<std::uint32_t>(in);
    const auto pathLength = take<std::uint32_t>(in);
    // The body must be exactly the header, plus the path, plus two bytes per bucket, so the reads
    // below stay in bounds. The duration must be finite and positive, and the negated comparison
    // also rejects NaN.
    if (count == 0 || count > maximumBuckets || pathLength > maximumPathBytes ||
        body != headerBytes + qsizetype(pathLength) + 2 * qsizetype(count) ||
        !std::isfinite(decoded.entry.duration) || !(decoded.entry.duration > 0))
        return std::nullopt;
    decoded.path = QFile::decodeName(QByteArray(in, pathLength));
    in += pathLength;
    decoded.entry.peaks.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
        decoded.entry.peaks[i] = take<std::uint16_t>(in) / 65535.0f;
    return decoded;
}

std::optional<WaveformCache::Entry> WaveformCache::load(const FileIdentity& identity, int minimumBuckets) const
{
    const QString file = entryPath(identity);
    if (!QFile::exists(file))
        return std::nullopt;
    auto decoded = decode(readSmallFile(file, largestEntry));
    if (!decoded) {
        // This also catches files that could not be read or that exceed largestEntry, since those
        // arrive here as empty arrays.
        QFile::remove(file); // damaged: never trusted, made again
        return std::nullopt;
    }
    // An identity that differs from the one asked for, or too few buckets, is a miss that leaves
    // the file in place; a negative minimum counts as 0.
    if (!(decoded->identity == identity) || decoded->entry.peaks.size() < std::size_t(std::max(minimumBuckets, 0)))
        return std::nullopt;
    return std::move(decoded->entry);
}

bool WaveformCache::store(const QString& path, const FileIdentity& identity, const Entry& entry) const
{
    // An empty entry is never written, which matches decode rejecting zero buckets.
    if (entry.peaks.empty() || !Paths::ensurePrivateDirectory(directory_))
        return false;
    QSaveFile out(entryPath(identity));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = encode(path, identity, entry);
    // When the write comes up short, commit() is skipped and QSaveFile discards its temporary
    // file, so any previous entry stays whole.
    return out.write(bytes) == bytes.size() && out.commit();
}

int WaveformCache::prune() const
{
    const QDir folder(directory_);
    int removed = 0;
    const QStringList names = folder.entryList({entryPrefix + '*' + entrySuffix}, QDir::Files);
    for (const QString& name : names) {
        const QString file = folder.filePath(name);
        const auto decoded = decode(readSmallFile(file, largestEntry));
        bool keep = false;
        if (decoded) {
            const auto current = FileIdentity::of(decoded->path);
            // An entry is kept only if its recorded path still names a file that sameFile matches
            // to the stored identity, and that file's current identity still maps to this entry's
            // name.
            keep = current && current->sameFile(decoded->identity) && file == entryPath(*current);
        }
        // Only files that are actually removed are counted.
        if (!keep && QFile::remove(file))
            ++removed;
    }
    return removed;
}

} // namespace Platform
