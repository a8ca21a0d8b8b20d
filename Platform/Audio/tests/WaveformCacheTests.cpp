/*
 * Tests for WaveformCache. The fixture writes a one-second recording into a temporary folder,
 * takes its FileIdentity and points a cache at a subfolder of the same folder. Each test stores
 * entries built by `entry` and then reads them back with `load`, rewrites the stored file through
 * `overwrite`, or calls `decode` and `prune` directly. Entries are found by file identity, so a
 * changed identity, damaged bytes or a deleted recording each decide whether an entry is served,
 * kept or removed.
 */
#include "Platform/Audio/WaveformCache.h"
#include "Platform/testing/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QtEndian>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/crc.h>
}

#include <cstring>

#include <functional>

using Platform::FileIdentity;
using Platform::WaveformCache;

namespace {

// The bytes with their last four replaced by a right checksum of the rest.
QByteArray resealed(QByteArray bytes)
{
    // Everything but the trailing four bytes is checksummed with CRC-32 (all-ones start, final
    // inversion), and the result is written little-endian over those four. A damaged entry then
    // passes the checksum, so only the cache's other checks can refuse it.
    const qsizetype body = bytes.size() - 4;
    const std::uint32_t crc = av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), UINT32_MAX,
                                     reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(body)) ^ UINT32_MAX;
    qToLittleEndian(crc, bytes.data() + body);
    return bytes;
}

class WaveformCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        recording = folder.filePath("260601_114200_1.wav");
        ASSERT_TRUE(Testing::writeWav(recording, 1.0));
        identity = *FileIdentity::of(recording);
    }
    // The peaks cycle through i % 7 over 6, running 0, 1/6, …, 1 and repeating; for example i = 9
    // gives 2/6. The duration matches the one-second fixture recording.
    static WaveformCache::Entry entry(int count)
    {
        WaveformCache::Entry made;
        made.duration = 1.0;
        for (int i = 0; i < count; ++i)
            made.peaks.push_back(float(i % 7) / 6.0f);
        return made;
    }
    QByteArray stored() const
    {
        QFile file(cache.entryPath(identity));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Truncates the entry file and rewrites it, creating it again if an earlier load removed it.
    bool overwrite(const QByteArray& bytes) const
    {
        QFile file(cache.entryPath(identity));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir folder;
    // The cache lives inside the temporary folder, so each test starts empty and leaves nothing
    // behind.
    WaveformCache cache{folder.filePath("cache/tavrin")};
    QString recording;
    FileIdentity identity;
};

} // namespace

TEST_F(WaveformCacheTest, AStoredEntryReadsBackForTheSameFileWithinTheQuantisationStep)
{
    const auto made = entry(704);
    ASSERT_TRUE(cache.store(recording, identity, made));
    // Each peak may come back off by up to 1/65535, while the duration must come back exact.
    const auto loaded = cache.load(identity, 704);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->duration, 1.0);
    ASSERT_EQ(loaded->peaks.size(), made.peaks.size());
    for (std::size_t i = 0; i < made.peaks.size(); ++i)
        EXPECT_NEAR(loaded->peaks[i], made.peaks[i], 1.0 / 65535);
    // An entry serves any request for at most as many peaks as it holds: 64 ≤ 704 serves, and 705
    // > 704 does not.
    EXPECT_TRUE(cache.load(identity, 64)) << "more peaks than asked for still serve";
    EXPECT_FALSE(cache.load(identity, 705)) << "fewer peaks than asked for do not";
    // The cache folder must not be readable by group or others.
    EXPECT_EQ(QFileInfo(cache.directory()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(WaveformCacheTest, AnEntryOfAnotherVersionOfTheFileIsNotTrusted)
{
    ASSERT_TRUE(cache.store(recording, identity, entry(64)));
    const struct {
        const char* change;
        std::function<void(FileIdentity&)> apply;
    } cases[] = {
        {"size", [](FileIdentity& id) { id.size += 2; }},
        {"modification time", [](FileIdentity& id) { id.modifiedNs += 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case changes a copy, so `identity` is still intact for the second check.
        FileIdentity changed = identity;
        c.apply(changed);
        EXPECT_FALSE(cache.load(changed, 64));
        EXPECT_TRUE(cache.load(identity, 64)) << "a stale entry is kept until it is replaced";
    }
}

TEST_F(WaveformCacheTest, DamagedEntriesAreRefusedAndRemoved)
{
    ASSERT_TRUE(cache.store(recording, identity, entry(64)));
    // The intact bytes; each case damages its own copy.
    const QByteArray good = stored();
    const struct {
        const char* damage;
        std::function<QByteArray(QByteArray)> apply;
    } cases[] = {
        {"one peak flipped", [](QByteArray b) { b[b.size() - 10] = char(b[b.size() - 10] ^ 0x40); return b; }},
        {"checksum flipped", [](QByteArray b) { b[b.size() - 1] = char(b[b.size() - 1] ^ 0x01); return b; }},
        {"cut short", [](QByteArray b) { return b.left(b.size() / 2); }},
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"wrong magic", [](QByteArray b) { b[0] = 'X'; return b; }},
        // Damage that a checksum made afresh does not hide.
        {"another version", [](QByteArray b) { b[4] = 2; return resealed(b); }},
        {"trailing bytes", [](QByteArray b) { return resealed(b.left(b.size() - 4) + QByteArray(8, '\0') + "1234"); }},
        {"more peaks than bytes", [](QByteArray b) { b[48] = char(b[48] + 1); return resealed(b); }},
        {"no length", [](QByteArray b) { std::memset(b.data() + 40, 0, 8); return resealed(b); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        // Writing recreates the entry file that the previous case's load removed.
        ASSERT_TRUE(overwrite(c.apply(good)));
        EXPECT_FALSE(cache.load(identity, 64));
        EXPECT_FALSE(QFile::exists(cache.entryPath(identity))) << "removed, to be made again";
        // `decode` alone must refuse the same bytes, so the refusal does not depend on the file or
        // the identity.
        EXPECT_FALSE(WaveformCache::decode(c.apply(good)));
    }
    EXPECT_TRUE(WaveformCache::decode(good));
    // Resealing intact bytes reproduces the stored checksum, so the resealed cases fail for their
    // other damage and not for the resealing.
    EXPECT_TRUE(WaveformCache::decode(resealed(good))) << "resealing alone changes nothing";
}

TEST_F(WaveformCacheTest, PruneRemovesEntriesOfDeletedOrReplacedRecordingsOnly)
{
    const QString kept = folder.filePath("260601_114300_2.wav");
    const QString replaced = folder.filePath("260601_114400_3.wav");
    ASSERT_TRUE(Testing::writeWav(kept, 0.5));
    ASSERT_TRUE(Testing::writeWav(replaced, 0.5));
    const FileIdentity keptId = *FileIdentity::of(kept);
    const FileIdentity replacedId = *FileIdentity::of(replaced);
    ASSERT_TRUE(cache.store(recording, identity, entry(64)));
    ASSERT_TRUE(cache.store(kept, keptId, entry(64)));
    ASSERT_TRUE(cache.store(replaced, replacedId, entry(64)));
    // A file named like an entry but holding garbage, which prune counts among its removals.
    QFile junk(cache.directory() + "/waveform-1-2.peaks");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    QFile unrelated(cache.directory() + "/other.dat");
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();

    ASSERT_TRUE(QFile::remove(recording));
    // Deleted and made anew under the same name: another inode (the old one is still held here).
    QFile hold(kept);
    ASSERT_TRUE(hold.open(QIODevice::ReadOnly));
    ASSERT_TRUE(QFile::remove(replaced));
    ASSERT_TRUE(Testing::writeWav(replaced, 0.5));
    // The replacement must get a different identity, or the test could not tell a replaced
    // recording from a kept one.
    ASSERT_FALSE(FileIdentity::of(replaced)->sameFile(replacedId));

    // There are three removals: the deleted recording's entry, the replaced recording's entry and
    // the junk file. The kept recording still matches its entry.
    EXPECT_EQ(cache.prune(), 3);
    EXPECT_FALSE(QFile::exists(cache.entryPath(identity)));
    EXPECT_FALSE(QFile::exists(cache.entryPath(replacedId)));
    EXPECT_FALSE(QFile::exists(junk.fileName()));
    EXPECT_TRUE(QFile::exists(cache.entryPath(keptId)));
    EXPECT_TRUE(QFile::exists(unrelated.fileName())) << "only waveform entries are touched";
    // A second prune finds nothing left to remove.
    EXPECT_EQ(cache.prune(), 0);
}

TEST(WaveformCacheLocation, FollowsXdgCacheHome)
{
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/tmp/somewhere/cache");
    // An absolute XDG_CACHE_HOME gets the app folder appended. A relative one falls back to .cache
    // under the home path.
    EXPECT_EQ(WaveformCache::defaultDirectory(), "/tmp/somewhere/cache/tavrin");
    qputenv("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(WaveformCache::defaultDirectory(), QDir::homePath() + "/.cache/tavrin") << "a relative value is ignored";
    // Restores the variable so later tests see the environment as it was.
    qputenv("XDG_CACHE_HOME", saved);
}
