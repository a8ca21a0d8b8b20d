/*
 * Keeps a process-wide map from file identity to measured length in seconds, guarded by one mutex,
 * and stores it in a binary cache file between runs. measure() looks the file's identity up first
 * and probes the file only on a miss. It keeps the result only when the identity is unchanged
 * after the probe. changed_ records every edit, so save() writes only when needed and sets it
 * again when the write fails. load() rejects a whole file on any bad header, size, checksum or
 * value, removing it, and merges what it reads into entries already measured.
 */
#include "Platform/Audio/AudioDurationCache.h"

#include "Platform/Audio/AudioFileProbe.h"
#include "Platform/Preferences/AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace Platform {

namespace {

// Cache file: magic, version, entry count, the entries, then an MD5 of everything before it.
// All numbers little-endian; an entry is device, inode, size, modification time (ns), seconds.
constexpr char magic[8] = {'T', 'V', 'R', 'N', 'D', 'U', 'R', '\n'};
constexpr quint32 formatVersion = 1;
// 8 bytes of magic, a 4-byte version and an 8-byte entry count: 20 bytes.
constexpr int headerSize = 8 + 4 + 8;
// Five 8-byte fields: device, inode, size, modification time and the bit pattern of the seconds.
constexpr int entrySize = 5 * 8;
constexpr int checksumSize = 16;
// load() tests this bound before multiplying, so count * entrySize cannot wrap: at most 10,000,000
// × 40 = 400,000,000 bytes.
constexpr quint64 maximumEntries = 10'000'000;

template <typename T>
void put(char*& out, T value)
{
    // Writes sizeof(T) bytes in little-endian order and advances the cursor; the caller must have
    // sized the buffer.
    qToLittleEndian(value, out);
    out += sizeof(T);
}

template <typename T>
T take(const char*& in)
{
    // Reads without any alignment need and advances the cursor; load() has checked the total
    // length before any read.
    const T value = qFromLittleEndian<T>(in);
    in += sizeof(T);
    return value;
}

QByteArray checksum(const char* data, qsizetype size)
{
    return QCryptographicHash::hash(QByteArrayView(data, size), QCryptographicHash::Md5);
}

} // namespace

AudioDurationCache& AudioDurationCache::shared()
{
    // A function-local static is built on first use, and its initialisation is thread-safe.
    static AudioDurationCache cache;
    return cache;
}

QString AudioDurationCache::defaultFile()
{
    // A relative value is ignored, as if unset, and the folder falls back to ~/.cache.
    QString home = qEnvironmentVariable("XDG_CACHE_HOME");
    if (home.isEmpty() || QDir::isRelativePath(home))
        home = QDir::homePath() + QStringLiteral("/.cache");
    return home + QStringLiteral("/tavrin/durations.cache");
}

std::optional<double> AudioDurationCache::measure(const QString& path, QString* error)
{
    // The identity is taken before the probe, so a change made while the file is read shows up in
    // the second look.
    const std::optional<FileIdentity> before = FileIdentity::of(path);
    if (before) {
        // A hit costs one stat and never opens the file.
        if (const auto seconds = lookup(*before))
            return seconds;
    }
    // A failure is returned without being stored, so the same error comes back on the next call.
    const std::optional<double> seconds = AudioFileProbe::quickDuration(path, error);
    // Only remember a length when the file did not change while it was read.
    if (seconds && before && FileIdentity::of(path) == before)
        remember(*before, *seconds);
    return seconds;
}

std::optional<double> AudioDurationCache::lookup(const FileIdentity& identity) const
{
    std::lock_guard lock(mutex_);
    const auto found = entries_.constFind(identity);
    if (found == entries_.cend())
        return std::nullopt;
    return *found;
}

void AudioDurationCache::remember(const FileIdentity& identity, double seconds)
{
    // NaN, infinities and negatives are refused here, so the matching check in load() never
    // rejects a file this cache wrote.
    if (!std::isfinite(seconds) || seconds < 0)
        return;
    std::lock_guard lock(mutex_);
    auto found = entries_.find(identity);
    // Storing the same value again leaves changed_ alone, so save() stays a no-op.
    if (found != entries_.end() && *found == seconds)
        return;
    entries_.insert(identity, seconds);
    changed_ = true;
}

void AudioDurationCache::retainOnly(const std::vector<FileIdentity>& identities)
{
    std::lock_guard lock(mutex_);
    // Usually every entry is still listed: then nothing is copied. (A file listed under two names
    // counts twice, which at worst keeps one stale entry until the next pruning.)
    const auto listed = std::count_if(identities.cbegin(), identities.cend(),
                                      [this](const FileIdentity& identity) { return entries_.contains(identity); });
    if (listed == entries_.size())
        return;
    QHash<FileIdentity, double> kept;
    kept.reserve(static_cast<qsizetype>(identities.size()));
    for (const FileIdentity& identity : identities) {
        const auto found = entries_.constFind(identity);
        if (found != entries_.cend())
            kept.insert(identity, *found);
    }
    // kept holds only entries that were present, so a smaller size means something was dropped.
    if (kept.size() != entries_.size()) {
        entries_ = std::move(kept);
        changed_ = true;
    }
}

void AudioDurationCache::clear()
{
    std::lock_guard lock(mutex_);
    // Clearing an already empty cache does not count as a change.
    changed_ = changed_ || !entries_.isEmpty();
    entries_.clear();
}

std::size_t AudioDurationCache::size() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(entries_.size());
}

bool AudioDurationCache::hasUnsavedChanges() const
{
    std::lock_guard lock(mutex_);
    return changed_;
}

AudioDurationCache::LoadResult AudioDurationCache::load(const QString& file)
{
    QFile in(file);
    // A file that exists but cannot be opened reports Discarded without being removed; an absent
    // one reports Missing.
    if (!in.open(QIODevice::ReadOnly))
        return in.exists() ? LoadResult::Discarded : LoadResult::Missing;
    const QByteArray data = in.readAll();
    in.close();
    // Removing a bad file stops it being read and rejected again at every start.
    const auto discard = [&] {
        QFile::remove(file);
        return LoadResult::Discarded;
    };
    if (data.size() < headerSize + checksumSize || std::memcmp(data.constData(), magic, sizeof magic) != 0)
        return discard();
    const char* in8 = data.constData() + sizeof magic;
    if (take<quint32>(in8) != formatVersion)
        return discard();
    const quint64 count = take<quint64>(in8);
    // For example, count 2 needs exactly 20 + 2 × 40 + 16 = 116 bytes; any other size is
    // discarded.
    if (count > maximumEntries ||
        static_cast<quint64>(data.size()) != headerSize + count * entrySize + checksumSize)
        return discard();
    const qsizetype body = data.size() - checksumSize;
    // The last 16 bytes must equal the MD5 of every byte before them.
    if (checksum(data.constData(), body) != data.mid(body))
        return discard();

    QHash<FileIdentity, double> loaded;
    loaded.reserve(static_cast<qsizetype>(count));
    for (quint64 i = 0; i < count; ++i) {
        FileIdentity identity;
        identity.device = take<quint64>(in8);
        identity.inode = take<quint64>(in8);
        identity.size = take<qint64>(in8);
        identity.modifiedNs = take<qint64>(in8);
        // The seconds are stored as raw IEEE bits, so the value comes back exactly as it was
        // written.
        const double seconds = std::bit_cast<double>(take<quint64>(in8));
        // One bad value discards the file; nothing is merged, because loaded is applied only after
        // the loop.
        if (!std::isfinite(seconds) || seconds < 0)
            return discard();
        loaded.insert(identity, seconds);
    }
    std::lock_guard lock(mutex_);
    // When nothing has been measured yet, the loaded map is moved in instead of inserted entry by
    // entry.
    if (entries_.isEmpty()) {
        entries_ = std::move(loaded);
        return LoadResult::Loaded;
    }
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        entries_.insert(it.key(), it.value()); // a fresh measurement of the same identity is equal
    return LoadResult::Loaded;
}

void AudioDurationCache::loadOnce(const QString& file)
{
    // load()'s result is ignored, and later calls do nothing even when the first load found no
    // file.
    std::call_once(loaded_, [&] { load(file); });
}

bool AudioDurationCache::save(const QString& file)
{
    QByteArray data;
    {
        std::lock_guard lock(mutex_);
        // With nothing changed, success is reported without touching the disk.
        if (!changed_)
            return true;
        // The size is computed under the same lock as the loop below, so the buffer fits the
        // entries written.
        data.resize(headerSize + entries_.size() * entrySize + checksumSize);
        char* out = data.data();
        std::memcpy(out, magic, sizeof magic);
        out += sizeof magic;
        put<quint32>(out, formatVersion);
        put<quint64>(out, static_cast<quint64>(entries_.size()));
        for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
            put<quint64>(out, it.key().device);
            put<quint64>(out, it.key().inode);
            put<qint64>(out, it.key().size);
            put<qint64>(out, it.key().modifiedNs);
            put<quint64>(out, std::bit_cast<quint64>(it.value()));
        }
        // Cleared before the lock is released, so edits made during the write set it again and are
        // saved later.
        changed_ = false;
    }
    const qsizetype body = data.size() - checksumSize;
    // The checksum is computed outside the lock, over the header and all entries.
    std::memcpy(data.data() + body, checksum(data.constData(), body).constData(), checksumSize);
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!writeFileAtomically(file, data)) {
        std::lock_guard lock(mutex_);
        changed_ = true;
        return false;
    }
    return true;
}

} // namespace Platform
