/*
 * Tests AudioDurationCache against its file on disk. Lengths that are remembered and saved are
 * read back by identity. An entry follows a file's identity rather than its content. A damaged or
 * altered cache file is refused, reported as Discarded and deleted. Each test works in its own
 * QTemporaryDir. savedWith builds a cache from the given identities and returns the bytes it
 * saved; the damage cases patch those bytes and put them back with write.
 */
#include "Platform/Audio/AudioDurationCache.h"

#include "Platform/testing/AudioFixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

using Platform::AudioDurationCache;
using Platform::FileIdentity;

namespace {

class AudioDurationCacheTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString cacheFile() const { return dir.filePath("cache/tavrin/durations.cache"); }
    QByteArray savedWith(const std::vector<std::pair<FileIdentity, double>>& entries)
    {
        AudioDurationCache cache;
        for (const auto& [identity, seconds] : entries)
            cache.remember(identity, seconds);
        EXPECT_TRUE(cache.save(cacheFile()));
        QFile file(cacheFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    void write(const QByteArray& data)
    {
        QFile file(cacheFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    QTemporaryDir dir;
};

// Identities that need no real file; they share only their first field.
const FileIdentity first{1, 100, 4096, 1'700'000'000'000'000'000};
const FileIdentity second{1, 101, 8192, 1'700'000'000'123'456'789};

} // namespace

TEST_F(AudioDurationCacheTest, RemembersAcrossRunsOnlyWhatWasSaved)
{
    savedWith({{first, 3.5}, {second, 61.25}});
    AudioDurationCache next;
    EXPECT_EQ(next.load(cacheFile()), AudioDurationCache::LoadResult::Loaded);
    EXPECT_EQ(next.lookup(first), 3.5);
    EXPECT_EQ(next.lookup(second), 61.25);
    // Differs from first only in its second field, so changing a single field is enough to miss.
    EXPECT_FALSE(next.lookup(FileIdentity{1, 102, 4096, first.modifiedNs}));
    EXPECT_FALSE(next.hasUnsavedChanges()) << "what was just read needs no writing";

    AudioDurationCache none;
    EXPECT_EQ(none.load(path("absent")), AudioDurationCache::LoadResult::Missing);
    EXPECT_EQ(none.size(), 0u);
}

TEST_F(AudioDurationCacheTest, AnEntryIsIgnoredOnceTheFileChanged)
{
    const QString file = path("240501_093000_1.wav");
    ASSERT_TRUE(Testing::writeWav(file, 2.0));
    {
        AudioDurationCache cache;
        ASSERT_EQ(cache.measure(file, nullptr), 2.0);
        ASSERT_TRUE(cache.save(cacheFile()));
    }
    const auto before = FileIdentity::of(file);
    ASSERT_TRUE(before);

    // The changes apply on top of one another and the cache is saved after each. So after the
    // rewrite the cache holds 5 s, and the replaced file then measures 7 s, which the damaged case
    // keeps.
    struct Change {
        const char* what;
        std::function<void()> apply;
        std::optional<double> expected;
    };
    const std::vector<Change> changes = {
        {"untouched", [] {}, 2.0},
        // Same name, other content: measured again.
        {"rewritten", [&] { ASSERT_TRUE(Testing::writeWav(file, 5.0)); }, 5.0},
        {"replaced by another file", [&] {
             ASSERT_TRUE(Testing::writeWav(path("other.wav"), 7.0));
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(QFile::rename(path("other.wav"), file));
         }, 7.0},
        // Content damaged in place, size and modification time put back: the identity holds, so
        // the remembered length still answers (the cache is keyed by identity, not content).
        {"damaged with its time restored", [&] {
             const auto identity = FileIdentity::of(file);
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(0);
             f.write("JUNK");
             f.close();
             // The first timespec leaves the access time alone; the second sets the modification
             // time back to the nanosecond. With the size unchanged too, the identity matches the
             // remembered one.
             const timespec times[2] = {{0, UTIME_OMIT},
                                        {static_cast<time_t>(identity->modifiedNs / 1'000'000'000),
                                         static_cast<long>(identity->modifiedNs % 1'000'000'000)}};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
             ASSERT_EQ(FileIdentity::of(file), identity);
         }, 7.0},
    };
    for (const Change& change : changes) {
        change.apply();
        AudioDurationCache cache;
        ASSERT_EQ(cache.load(cacheFile()), AudioDurationCache::LoadResult::Loaded) << change.what;
        EXPECT_EQ(cache.measure(file, nullptr), change.expected) << change.what;
        cache.save(cacheFile());
    }
}

TEST_F(AudioDurationCacheTest, ADamagedCacheIsDiscardedAndRemoved)
{
    const QByteArray good = savedWith({{first, 3.5}, {second, 61.25}});
    // A 20-byte header, 40 bytes per entry, and a 16-byte MD5 of everything before it, as resealed
    // shows.
    ASSERT_EQ(good.size(), 20 + 2 * 40 + 16);
    const auto patched = [&](qsizetype at, QByteArray bytes) {
        QByteArray data = good;
        data.replace(at, bytes.size(), bytes);
        return data;
    };
    // The same content with a valid checksum, so only the value check can refuse it.
    const auto resealed = [&](QByteArray data) {
        const qsizetype body = data.size() - 16;
        data.replace(body, 16, QCryptographicHash::hash(data.left(body), QCryptographicHash::Md5));
        return data;
    };
    // Eight-byte little-endian values that are patched over a stored length or over the entry
    // count.
    QByteArray nan(8, '\0');
    qToLittleEndian(std::bit_cast<quint64>(std::nan("")), nan.data());
    QByteArray huge(8, '\0');
    qToLittleEndian<quint64>(1ull << 40, huge.data());

    struct Case {
        const char* what;
        QByteArray data;
    };
    // Offsets taken from that layout: the magic at 0, the version at 8, the 8-byte count at 12,
    // and the first entry's length in its last 8 bytes at 20 + 32. Byte 30 lies inside the first
    // entry.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"cut short", good.left(good.size() - 1)},
        {"longer", good + "x"},
        {"another magic", patched(0, "XXXX")},
        {"another version", patched(8, QByteArray("\x02\0\0\0", 4))},
        {"a count that does not match", patched(12, QByteArray("\x03\0\0\0\0\0\0\0", 8))},
        {"a count beyond any archive", resealed(patched(12, huge))},
        {"a flipped bit in an entry", patched(30, QByteArray(1, good.at(30) ^ 0x01))},
        {"a flipped bit in the checksum", patched(good.size() - 1, QByteArray(1, good.at(good.size() - 1) ^ 0x80))},
        {"a length that is not a number", resealed(patched(20 + 32, nan))},
        {"a negative length", resealed(patched(20 + 32, QByteArray("\0\0\0\0\0\0\xf0\xbf", 8)))},
        {"text", QByteArray("not a cache at all\n")},
    };
    for (const Case& c : cases) {
        write(c.data);
        AudioDurationCache cache;
        // The file must be gone after each case; write creates it again for the next one.
        EXPECT_EQ(cache.load(cacheFile()), AudioDurationCache::LoadResult::Discarded) << c.what;
        EXPECT_EQ(cache.size(), 0u) << c.what;
        EXPECT_FALSE(QFile::exists(cacheFile())) << c.what << ": a bad cache is removed";
    }
    write(good);
    AudioDurationCache cache;
    EXPECT_EQ(cache.load(cacheFile()), AudioDurationCache::LoadResult::Loaded) << "the untouched file loads";
}

TEST_F(AudioDurationCacheTest, KeepsOnlyTheListedFilesAndWritesOnlyChanges)
{
    // Remembering an equal length is no change, while retainOnly dropping an entry is one. NaN and
    // negative lengths are never stored.
    AudioDurationCache cache;
    cache.remember(first, 1.0);
    cache.remember(second, 2.0);
    ASSERT_TRUE(cache.save(cacheFile()));
    EXPECT_FALSE(cache.hasUnsavedChanges());
    cache.remember(first, 1.0);
    EXPECT_FALSE(cache.hasUnsavedChanges()) << "the same length again is no change";
    cache.retainOnly({second});
    EXPECT_TRUE(cache.hasUnsavedChanges());
    EXPECT_FALSE(cache.lookup(first));
    EXPECT_EQ(cache.lookup(second), 2.0);
    cache.remember(first, std::nan(""));
    cache.remember(first, -1.0);
    EXPECT_FALSE(cache.lookup(first)) << "no length that a probe cannot give";
}
