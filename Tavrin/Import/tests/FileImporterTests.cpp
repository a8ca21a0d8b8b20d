/*
 * Tests importing with real files in two temporary folders. They cover the naming helpers, WAV and
 * M4A kept byte for byte, other formats and video converted to M4A, duplicates found by content,
 * failures that leave the archive untouched, and copy numbering. Source audio is made with ffmpeg
 * through the fixtures. Modification times are set to one fixed local moment, so the expected
 * names can be written out in full.
 */
#include "Tavrin/Import/AudioConversion.h"
#include "Tavrin/Import/FileImporter.h"
#include "Tavrin/Import/ImportNaming.h"

#include "ImportFixtures.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using ImportFixtures::contents;
using Outcome = FileImporter::Result::Outcome;

namespace {

// A local moment, so every file set to it gets names beginning "250309_140507".
const QDateTime recorded(QDate(2025, 3, 9), QTime(14, 5, 7), Qt::LocalTime);

class FileImporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sources.isValid());
        ASSERT_TRUE(archive.isValid());
    }
    QString source(const QString& name) const { return sources.filePath(name); }
    QString archived(const QString& name) const { return archive.filePath(name); }
    // Names in the archive folder, hidden staging files included.
    QStringList archiveEntries() const
    {
        return QDir(archive.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Fills the archive with placeholder files; a failed ASSERT_TRUE in this void helper ends only
    // the helper, not the test.
    void putInArchive(const QString& name, const QByteArray& data = "old")
    {
        QFile file(archived(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QTemporaryDir sources;
    QTemporaryDir archive;
    // Declared after archive, and members initialize in declaration order, so archive's path
    // already exists when the importer is built.
    FileImporter importer{archive.path()};
};

// --- names ---

struct NumberCase {
    QStringList archive;
    qint64 highest;
};

class HighestNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(HighestNumber, IsTheLargestRecordingNumberAmongTheNames)
{
    EXPECT_EQ(ImportNaming::highestNumber(GetParam().archive), GetParam().highest);
}

// Cases: no names give 0; 9, 10 and 2 give 10, compared as numbers and not as text; in the last
// list, names without the watch form add nothing, while "x_3.wav" still yields 3.
INSTANTIATE_TEST_SUITE_P(Archives, HighestNumber,
                         ::testing::Values(NumberCase{{}, 0}, NumberCase{{"240501_093000_7.m4a"}, 7},
                                           NumberCase{{"240501_093000_9.m4a", "240502_093000_10.wav", "240101_000000_2.wav"}, 10},
                                           NumberCase{{"B3A1C2D4-0000-4000-8000-000000000000.wav", "memo.m4a", "x_3.wav"}, 3}));

TEST(ImportNamingTest, NameIsTheLocalModificationTimeAndTheNumber)
{
    EXPECT_EQ(ImportNaming::archiveName(recorded, 12, "m4a"), "250309_140507_12.m4a");
    // A moment given in UTC is named in local time, as the list reads the names.
    EXPECT_EQ(ImportNaming::archiveName(recorded.toUTC(), 3, "wav"), "250309_140507_3.wav");
}

// --- kept as they are ---

class KeptAsTheyAre : public FileImporterTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KeptAsTheyAre, ByteForByteUnderItsTimeAndItsOwnName)
{
    const QString extension = GetParam();
    const QString path = source("from another recorder." + extension);
    ASSERT_TRUE(extension == QLatin1String("wav") ? Testing::writeWav(path, 1.5) : Testing::writeM4a(path, 1.5));
    ASSERT_TRUE(ImportFixtures::setModified(path, recorded));
    // Numbered files already in the archive, yet the expected name uses the source's own words
    // rather than the next number.
    putInArchive("250101_080000_41.m4a");
    putInArchive("250102_080000_5.wav");

    // Holds the last reported fraction; -1 remains if the callback is never called.
    double progress = -1;
    const auto result = importer.importFile(path, [&](double fraction) { progress = fraction; });

    ASSERT_EQ(result.outcome, Outcome::Imported) << result.error.toStdString();
    EXPECT_EQ(result.archiveName, "250309_140507_from another recorder." + extension) << "no watch number is taken";
    EXPECT_EQ(contents(archived(result.archiveName)), contents(path));
    EXPECT_TRUE(QFile::exists(path)) << "the original stays where it was";
    EXPECT_EQ(progress, 1.0);
    // The two placeholders plus the new file, so nothing else, staging files included, is left
    // behind.
    EXPECT_EQ(archiveEntries().size(), 3) << archiveEntries().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, KeptAsTheyAre, ::testing::Values("wav", "m4a"));

TEST_F(FileImporterTest, AWavNamedLikeAnMp3IsStillKeptAsAWav)
{
    const QString path = source("mislabelled.mp3");
    ASSERT_TRUE(Testing::writeWav(path, 1));
    const auto result = importer.importFile(path);
    ASSERT_EQ(result.outcome, Outcome::Imported) << result.error.toStdString();
    // The kept extension follows the content, while the own name still comes from the file name.
    EXPECT_TRUE(result.archiveName.endsWith("_mislabelled.wav")) << result.archiveName.toStdString();
    EXPECT_EQ(contents(archived(result.archiveName)), contents(path));
}

// --- converted ---

class Converted : public FileImporterTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Converted, ToAnM4aThatPlaysWithTheOriginalsLength)
{
    const QString path = source(QStringLiteral("memo.") + GetParam());
    ASSERT_TRUE(ImportFixtures::writeAudio(path, 2.5));
    ASSERT_TRUE(ImportFixtures::setModified(path, recorded));
    QString error;
    // The original's length is measured first, to compare with the converted file's length within
    // 0.1 s.
    const auto original = Platform::AudioPlayer::measureDuration(path, &error);
    ASSERT_TRUE(original) << error.toStdString();

    std::vector<double> progress;
    const auto result = importer.importFile(path, [&](double fraction) { progress.push_back(fraction); });

    ASSERT_EQ(result.outcome, Outcome::Imported) << result.error.toStdString();
    EXPECT_EQ(result.archiveName, "250309_140507_memo.m4a");
    const QString landed = archived(result.archiveName);
    const auto probed = AudioConversion::probe(landed, &error);
    ASSERT_TRUE(probed) << error.toStdString();
    EXPECT_EQ(probed->kind, AudioConversion::Kind::M4a);
    auto player = Platform::AudioPlayer::open(landed, &error);
    ASSERT_TRUE(player) << error.toStdString();
    EXPECT_NEAR(player->duration(), *original, 0.1);
    ASSERT_FALSE(progress.empty());
    // The fractions must never decrease and must end at exactly 1.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_EQ(archiveEntries(), QStringList{result.archiveName}) << "no staging file is left";
}

INSTANTIATE_TEST_SUITE_P(Formats, Converted, ::testing::Values("mp3", "flac", "ogg", "opus", "aac"));

TEST_F(FileImporterTest, AVideoInAnMp4ContainerIsConvertedToItsSoundAlone)
{
    const QString path = source("clip.mp4");
    QProcess ffmpeg;
    // One second of 64x64 test-pattern video at 5 frames per second with a sine track encoded as
    // AAC, cut to the shorter stream.
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=5:duration=1", "-f",
                            "lavfi", "-i", "sine=duration=1", "-shortest", "-c:a", "aac", path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    const auto result = importer.importFile(path);
    ASSERT_EQ(result.outcome, Outcome::Imported) << result.error.toStdString();
    // The archived bytes differ from the source, so the file was converted rather than kept.
    EXPECT_NE(contents(archived(result.archiveName)), contents(path));
    QString error;
    EXPECT_EQ(AudioConversion::probe(archived(result.archiveName), &error)->kind, AudioConversion::Kind::M4a);
}

// --- duplicates ---

TEST_F(FileImporterTest, ContentAlreadyInTheArchiveIsSkippedAndNamed)
{
    const QString wav = source("a.wav");
    ASSERT_TRUE(Testing::writeWav(wav, 1));
    const auto first = importer.importFile(wav);
    ASSERT_EQ(first.outcome, Outcome::Imported);

    // The same content under another name, and through a fresh importer that knows no digest yet.
    const QString copy = source("copy of a.wav");
    ASSERT_TRUE(QFile::copy(wav, copy));
    FileImporter fresh(archive.path());
    const auto again = fresh.importFile(copy);
    EXPECT_EQ(again.outcome, Outcome::Duplicate);
    EXPECT_EQ(again.archiveName, first.archiveName);
    // Still a single file: the duplicate adds nothing to the archive.
    EXPECT_EQ(archiveEntries(), QStringList{first.archiveName});
}

TEST_F(FileImporterTest, TheSameMp3ImportedTwiceIsADuplicateOfItsConversion)
{
    const QString mp3 = source("talk.mp3");
    ASSERT_TRUE(ImportFixtures::writeAudio(mp3, 1.5));
    const auto first = importer.importFile(mp3);
    ASSERT_EQ(first.outcome, Outcome::Imported) << first.error.toStdString();
    // The second import of the same MP3 is reported as a duplicate of the M4A that the first
    // import produced.
    const auto again = importer.importFile(mp3);
    EXPECT_EQ(again.outcome, Outcome::Duplicate);
    EXPECT_EQ(again.archiveName, first.archiveName);
    EXPECT_EQ(archiveEntries().size(), 1);
}

TEST_F(FileImporterTest, SameSizeButOtherContentIsNotADuplicate)
{
    const QString path = source("tone.wav");
    ASSERT_TRUE(Testing::writeWav(path, 1));
    QByteArray other = contents(path);
    // Flipping bits of the last byte keeps the size but changes the content.
    other[other.size() - 1] = static_cast<char>(other.at(other.size() - 1) ^ 0x55);
    ASSERT_TRUE(ImportFixtures::setModified(path, recorded));
    // The placeholder holds the name the source would get, so the new file becomes copy 2.
    putInArchive("250309_140507_tone.wav", other);
    const auto result = importer.importFile(path);
    EXPECT_EQ(result.outcome, Outcome::Imported);
    EXPECT_EQ(result.archiveName, "250309_140507_tone (2).wav");
}

// --- failures ---

struct FailureCase {
    const char* name;
    QByteArray content; // empty: made by the case itself
};

class Failures : public FileImporterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, AreNamedAndLeaveTheArchiveUntouched)
{
    const QString path = source(GetParam().name);
    // Content is written when given; otherwise folder.wav becomes a directory and missing.m4a is
    // left absent.
    if (!GetParam().content.isEmpty()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().content);
    } else if (QString(GetParam().name) == "folder.wav") {
        ASSERT_TRUE(QDir().mkdir(path));
    }
    putInArchive("250101_000000_3.wav");

    const auto result = importer.importFile(path);

    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.source, path);
    EXPECT_FALSE(result.error.isEmpty());
    // Only the pre-existing file remains, so no failure leaves a partial or staging file.
    EXPECT_EQ(archiveEntries(), QStringList{"250101_000000_3.wav"});
}

INSTANTIATE_TEST_SUITE_P(Files, Failures,
                         ::testing::Values(FailureCase{"notes.mp3", "these are not the sounds you are looking for"},
                                           FailureCase{"truncated.wav", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16)},
                                           FailureCase{"missing.m4a", {}}, FailureCase{"folder.wav", {}}),
                         [](const auto& info) {
                             // gtest parameter names allow only letters, digits and underscores,
                             // so dots become underscores.
                             return QString(info.param.name).replace('.', '_').toStdString();
                         });

TEST_F(FileImporterTest, AFileWithoutReadPermissionFails)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    const QString path = source("private.wav");
    ASSERT_TRUE(Testing::writeWav(path, 1));
    // Owner write permission only, so the owner can no longer read the file.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const auto result = importer.importFile(path);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(archiveEntries().isEmpty());
}

TEST_F(FileImporterTest, AnArchiveFolderRemovedMeanwhileIsMadeAgainAndOneThatCannotBeSaysSo)
{
    const QString path = source("a.wav");
    ASSERT_TRUE(Testing::writeWav(path, 1));
    // A subfolder that does not exist yet stands for an archive folder removed after start; the
    // import creates it.
    FileImporter removed(archive.path() + "/gone");
    const auto made = removed.importFile(path);
    EXPECT_EQ(made.outcome, Outcome::Imported) << made.error.toStdString();
    EXPECT_TRUE(QFile::exists(archive.path() + "/gone/" + made.archiveName));

    // A regular file named "file" sits where a folder of the archive path must go, so that folder
    // cannot be created.
    putInArchive("file");
    FileImporter impossible(archive.path() + "/file/gone");
    const auto result = impossible.importFile(path);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(result.error.startsWith("보관함 폴더를 만들 수 없습니다: " + archive.path() + "/file/gone"))
        << result.error.toStdString();
}

// --- numbering ---

TEST_F(FileImporterTest, FilesOfOneNameAndTimeTakeTheNextCopyNumberAndNeverAWatchNumber)
{
    // A watch-form file at the same moment; the imports still use their own words and copy
    // numbers, never 10.
    putInArchive("250309_140507_9.m4a");
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const QString folder = sources.path() + QString("/card%1").arg(i);
        QDir().mkpath(folder);
        const QString path = folder + "/take.wav";
        // Durations of 0.5, 0.75 and 1 s give three different contents, so none is a duplicate of
        // another.
        ASSERT_TRUE(Testing::writeWav(path, 0.5 + i * 0.25));
        ASSERT_TRUE(ImportFixtures::setModified(path, recorded));
        const auto result = importer.importFile(path);
        ASSERT_EQ(result.outcome, Outcome::Imported);
        names.append(result.archiveName);
    }
    EXPECT_EQ(names, (QStringList{"250309_140507_take.wav", "250309_140507_take (2).wav", "250309_140507_take (3).wav"}));
}

struct OwnNameCase {
    const char* label;
    QString source;
    QString own;
};

class OwnNames : public ::testing::TestWithParam<OwnNameCase> {};

TEST_P(OwnNames, KeepTheFilesWordsAndNeverReadAsAWatchNumber)
{
    EXPECT_EQ(ImportNaming::ownName(GetParam().source), GetParam().own);
}

// Cases: "12" alone gets the prefix, while a watch-like name keeps its words unchanged; tab and
// newline become spaces; ".wav" keeps its leading dot as the name; "   " simplifies to nothing and
// becomes the fallback; 300 characters are cut to 120.
INSTANTIATE_TEST_SUITE_P(
    ImportNaming, OwnNames,
    ::testing::Values(OwnNameCase{"words", "lecture-physics-03.mp3", "lecture-physics-03"},
                      OwnNameCase{"korean", QStringLiteral("회의 메모.m4a"), QStringLiteral("회의 메모")},
                      OwnNameCase{"decomposed", QString::fromUtf8("\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab.wav"), QStringLiteral("한")},
                      OwnNameCase{"number", "12.wav", QStringLiteral("가져옴 12")},
                      OwnNameCase{"watch_like", "240501_093000_7.wav", "240501_093000_7"},
                      OwnNameCase{"control", "a\tb\nc.wav", "a b c"},
                      OwnNameCase{"only_extension", ".wav", ".wav"},
                      OwnNameCase{"blank", "   .mp3", QStringLiteral("가져옴")},
                      OwnNameCase{"long", QString(300, 'a') + ".wav", QString(120, 'a')}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
