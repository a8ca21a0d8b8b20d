/*
 * Checks Mp4Header::soundDuration, which reads a sound file's length from its MP4/QuickTime boxes,
 * against AudioFileProbe::duration. Test files are made with ffmpeg, and small helpers find,
 * resize and insert boxes by byte offset in a file image. The parity suite requires the exact same
 * length as the library for each generated shape, and requires quickDuration to agree. The refusal
 * suite derives images from two base files, one with the movie box after the media data and one
 * with it before. Truncated images, inconsistent sizes and shapes the reader declines must give no
 * answer. Padding, 64-bit and run-to-end sizes must still give the same answer.
 */
#include "Platform/Audio/Mp4Header.h"

#include "Platform/Audio/AudioFileProbe.h"
#include "Platform/testing/AudioFixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>

using Platform::AudioFileProbe;
using Platform::Mp4Header;

namespace {

// "-v error -y" is put before the caller's arguments. Success requires a normal exit with code 0
// within 60 seconds.
bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start("ffmpeg", QStringList{"-v", "error", "-y"} + arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Gives lavfi input arguments for a 440 Hz sine with the given channel count. The caller appends
// codec options and the output path.
QStringList tone(int sampleRate, double seconds, int channels = 1)
{
    return {"-f", "lavfi", "-i", QString("sine=frequency=440:sample_rate=%1:duration=%2").arg(sampleRate).arg(seconds), "-ac",
            QString::number(channels)};
}

// A file that cannot be opened reads as empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // True only if every byte was written to the truncated file.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Offset of the box reached by following `path` (four-letter types) from the top level, or -1.
qsizetype boxAt(const QByteArray& data, const QList<QByteArray>& path)
{
    // Each path element is searched among the siblings inside [begin, end) of the box found for
    // the previous element. A header is a 32-bit big-endian size followed by a four-byte type. For
    // example, a moov at offset 40 with size 1000 sends the next search into [48, 1040).
    qsizetype begin = 0;
    qsizetype end = data.size();
    qsizetype found = -1;
    for (const QByteArray& type : path) {
        found = -1;
        for (qsizetype offset = begin; offset + 8 <= end;) {
            const auto size = static_cast<qsizetype>(qFromBigEndian<quint32>(data.constData() + offset));
            // Sizes below 8, which include the run-to-end (0) and 64-bit (1) forms, stop the
            // search, so this helper only walks plain 32-bit boxes.
            if (size < 8)
                return -1;
            if (data.mid(offset + 4, 4) == type) {
                found = offset;
                break;
            }
            offset += size;
        }
        if (found < 0)
            return -1;
        begin = found + 8;
        end = found + qFromBigEndian<quint32>(data.constData() + found);
    }
    return found;
}

// These read or write a big-endian value in place. The caller must give an offset with 4 bytes (8
// bytes for put64At) inside the data.
quint32 sizeAt(const QByteArray& data, qsizetype offset) { return qFromBigEndian<quint32>(data.constData() + offset); }

void putAt(QByteArray& data, qsizetype offset, quint32 value) { qToBigEndian(value, data.data() + offset); }

void put64At(QByteArray& data, qsizetype offset, quint64 value) { qToBigEndian(value, data.data() + offset); }

// The size field counts the 8-byte header, so a 24-byte body gives size 32. The type is appended
// as a C string and must be four characters.
QByteArray box(const char* type, const QByteArray& body)
{
    QByteArray out(4, '\0');
    putAt(out, 0, static_cast<quint32>(8 + body.size()));
    return out + type + body;
}

// Inserts `extra` into the body of the box at `path` (at `at` bytes in), growing it and every box
// around it. Used on files whose movie box comes after the media data, so no chunk offset moves.
QByteArray insertInto(QByteArray data, const QList<QByteArray>& path, const QByteArray& extra, qsizetype at = 0)
{
    // Every box on the path, from the outermost down to the target, grows by extra.size(), so each
    // enclosing size still covers its children.
    for (qsizetype depth = 1; depth <= path.size(); ++depth) {
        const qsizetype offset = boxAt(data, path.mid(0, depth));
        putAt(data, offset, sizeAt(data, offset) + static_cast<quint32>(extra.size()));
    }
    // The insertion point is counted from the start of the target's body, just after its 8-byte
    // header.
    return data.insert(boxAt(data, path) + 8 + at, extra);
}

// ---------------------------------------------------------------------------------------------
// Files in the shapes the reader answers for: its length is exactly the library's.

struct Made {
    const char* name;
    // Empty arguments stand for the project's fixture written by Testing::writeM4a; otherwise they
    // are ffmpeg options, and the path is appended.
    QStringList arguments;
};

class Mp4HeaderParity : public ::testing::TestWithParam<Made> {
protected:
    // One temporary folder holds the files of every parameter and is removed after the last one.
    static void SetUpTestSuite() { dir = std::make_unique<QTemporaryDir>(); }
    static void TearDownTestSuite() { dir.reset(); }
    static std::unique_ptr<QTemporaryDir> dir;
};
std::unique_ptr<QTemporaryDir> Mp4HeaderParity::dir;

TEST_P(Mp4HeaderParity, AnswersWithTheLibrarysLength)
{
    const QString path = dir->filePath(GetParam().name);
    const QStringList arguments = GetParam().arguments;
    ASSERT_TRUE(arguments.isEmpty() ? Testing::writeM4a(path, 3.0) : ffmpeg(arguments + QStringList{path}));
    QString error;
    const auto expected = AudioFileProbe::duration(path, &error);
    ASSERT_TRUE(expected) << qPrintable(error);
    const auto seconds = Mp4Header::soundDuration(path);
    ASSERT_TRUE(seconds) << "a plain file is read from its boxes";
    // The comparison is exact on doubles, not within a tolerance.
    EXPECT_EQ(*seconds, *expected) << "exactly, not just closely";
    EXPECT_EQ(AudioFileProbe::quickDuration(path, &error), expected);
}

// Lets gtest print a parameter by its file name.
void PrintTo(const Made& made, std::ostream* out) { *out << made.name; }

const QStringList aac{"-c:a", "aac"};
const QStringList faststart{"-movflags", "+faststart"};

INSTANTIATE_TEST_SUITE_P(
    Made, Mp4HeaderParity,
    ::testing::Values(
        Made{"fixture.m4a", {}}, // the project's own test and benchmark recordings
        Made{"short-8k.m4a", tone(8000, 0.1) + aac},
        Made{"stereo-44k-faststart.m4a", tone(44100, 2.37, 2) + aac + faststart},
        Made{"48k-no-edit-list.m4a", tone(48000, 7.77, 2) + aac + QStringList{"-use_editlist", "0"}},
        Made{"22k-edit-list-faststart.m4a", tone(22050, 61.3) + aac + faststart + QStringList{"-use_editlist", "1"}},
        // Ten minutes: the movie box outgrows the first read.
        Made{"ten-minutes-faststart.m4a", tone(8000, 600) + aac + QStringList{"-b:a", "16k"} + faststart},
        Made{"96k-rate-beyond-16-bits.m4a", tone(96000, 1.01, 2) + aac},
        Made{"alac.m4a", tone(44100, 2.5) + QStringList{"-c:a", "alac"}},
        Made{"quicktime.mov", tone(44100, 2.5, 2) + aac}, // version 1 sound description with 'wave'
        Made{"named.mp4", tone(16000, 4) + aac + QStringList{"-metadata", "title=녹음 1", "-metadata", "comment=memo"}}),
    [](const auto& info) {
        // Characters that are not alphanumeric become underscores to form a valid test name, so
        // "short-8k.m4a" becomes "short_8k_m4a".
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// ---------------------------------------------------------------------------------------------
// Damaged files and shapes it does not fully understand: no answer, and no crash.

class Mp4HeaderRefusal : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<QTemporaryDir>();
        // Without faststart, ffmpeg writes the movie box after the media data. With it, the movie
        // box comes first.
        ASSERT_TRUE(ffmpeg(tone(16000, 3) + aac + QStringList{dir->filePath("tail.m4a")}));
        ASSERT_TRUE(ffmpeg(tone(16000, 3) + aac + faststart + QStringList{dir->filePath("head.m4a")}));
        tail = readAll(dir->filePath("tail.m4a"));
        head = readAll(dir->filePath("head.m4a"));
    }
    static void TearDownTestSuite() { dir.reset(); }

    std::optional<double> read(const QByteArray& data)
    {
        // Each call writes a new numbered file. The tests below reopen "case-N" by that count,
        // which starts at 0 for every test.
        const QString path = dir->filePath(QString("case-%1.m4a").arg(++cases));
        EXPECT_TRUE(writeAll(path, data));
        return Mp4Header::soundDuration(path);
    }

    static std::unique_ptr<QTemporaryDir> dir;
    static QByteArray tail; // ftyp, free, mdat, moov
    static QByteArray head; // ftyp, moov, free, mdat
    int cases = 0;
};
std::unique_ptr<QTemporaryDir> Mp4HeaderRefusal::dir;
QByteArray Mp4HeaderRefusal::tail;
QByteArray Mp4HeaderRefusal::head;

TEST_F(Mp4HeaderRefusal, TheUntouchedFilesAreRead)
{
    EXPECT_TRUE(read(tail));
    EXPECT_TRUE(read(head));
}

TEST_F(Mp4HeaderRefusal, TruncatedAnywhere)
{
    const qsizetype moov = boxAt(tail, {"moov"});
    const qsizetype mdhd = boxAt(tail, {"moov", "trak", "mdia", "mdhd"});
    // The cut points are empty, inside the first header, midway to the movie, just past the
    // movie's size field, just past its type, inside the media header, and near or at the end.
    for (const qsizetype length : {qsizetype{0}, qsizetype{7}, qsizetype{30}, moov / 2, moov + 4, moov + 12, mdhd + 20,
                                   tail.size() - 40, tail.size() - 1}) {
        EXPECT_FALSE(read(tail.left(length))) << "cut at " << length;
    }
    // Cutting at mdat+4 keeps the whole movie box but leaves the media data's header incomplete,
    // and that must also be refused.
    for (const qsizetype length : {qsizetype{100}, boxAt(head, {"mdat"}) + 4, head.size() - 1})
        EXPECT_FALSE(read(head.left(length))) << "cut at " << length << " (movie first)";
}

TEST_F(Mp4HeaderRefusal, InconsistentSizes)
{
    const std::vector<std::pair<const char*, std::function<void(QByteArray&)>>> damages{
        {"media data larger than the file", [](QByteArray& d) { putAt(d, boxAt(d, {"mdat"}), 0x7fffffff); }},
        {"64-bit size larger than the file", [](QByteArray& d) {
             // The free box gets size 1, the 64-bit form, and the type mdat. Its 64-bit size at
             // free+8 is set to 2^40 bytes, far beyond the file.
             const qsizetype free = boxAt(d, {"free"});
             putAt(d, free, 1);
             d.replace(free + 4, 4, "mdat");
             put64At(d, free + 8, quint64{1} << 40);
         }},
        {"top-level size below its header", [](QByteArray& d) { putAt(d, boxAt(d, {"free"}), 4); }},
        {"track size below its header", [](QByteArray& d) { putAt(d, boxAt(d, {"moov", "trak"}), 7); }},
        {"track larger than its movie", [](QByteArray& d) {
             const qsizetype trak = boxAt(d, {"moov", "trak"});
             // The track is grown by 64 bytes past the end of the movie box that holds it.
             putAt(d, trak, sizeAt(d, trak) + 64);
         }},
        {"sample table overflowing its parent", [](QByteArray& d) {
             putAt(d, boxAt(d, {"moov", "trak", "mdia", "minf", "stbl"}), 0xffffff00);
         }},
        {"size zero inside the movie", [](QByteArray& d) { putAt(d, boxAt(d, {"moov", "udta"}), 0); }},
        {"sample sizes longer than their table", [](QByteArray& d) {
             const qsizetype stsz = boxAt(d, {"moov", "trak", "mdia", "minf", "stbl", "stsz"});
             // In stsz, offset 16 holds the sample count. Raising it by one claims one more entry
             // than the table's body holds.
             putAt(d, stsz + 16, sizeAt(d, stsz + 16) + 1);
         }},
        {"chunk map with more samples than the sizes", [](QByteArray& d) {
             const qsizetype stsc = boxAt(d, {"moov", "trak", "mdia", "minf", "stbl", "stsc"});
             // In stsc, offset 20 is the samples-per-chunk field of the first entry. Adding one
             // makes the chunk map account for more samples than stsz lists.
             putAt(d, stsc + 20, sizeAt(d, stsc + 20) + 1);
         }},
    };
    for (const auto& [name, damage] : damages) {
        QByteArray data = tail;
        damage(data);
        EXPECT_FALSE(read(data)) << name;
    }
}

TEST_F(Mp4HeaderRefusal, ShapesItLeavesToTheLibrary)
{
    // Four zero bytes are the version and flags that start a full box.
    const QByteArray emptyFullBox(4, '\0');
    const std::vector<std::pair<const char*, std::function<QByteArray()>>> shapes{
        {"no movie", [] {
             QByteArray d = tail;
             // After the rename, the file has no box of type moov.
             d.replace(boxAt(d, {"moov"}) + 4, 4, "moop");
             return d;
         }},
        {"fragments announced", [&] { return insertInto(tail, {"moov"}, box("mvex", box("trex", QByteArray(24, '\0')))); }},
        {"movie fragment after the movie", [] { return tail + box("moof", box("mfhd", QByteArray(8, '\0'))); }},
        {"two sound tracks", [] {
             const qsizetype trak = boxAt(tail, {"moov", "trak"});
             // The whole track box is copied and inserted at the start of the movie body, giving
             // two sound tracks.
             return insertInto(tail, {"moov"}, tail.mid(trak, sizeAt(tail, trak)));
         }},
        {"zero media time scale", [] {
             QByteArray d = tail;
             // In a version 0 media header, the time scale is the 32-bit field at offset 20.
             putAt(d, boxAt(d, {"moov", "trak", "mdia", "mdhd"}) + 20, 0);
             return d;
         }},
        {"zero movie time scale", [] {
             QByteArray d = tail;
             // The movie header keeps its time scale at the same offset 20.
             putAt(d, boxAt(d, {"moov", "mvhd"}) + 20, 0);
             return d;
         }},
        {"not a sound track", [] {
             QByteArray d = tail;
             // The handler type sits at offset 16 of hdlr, after version/flags and a reserved
             // 32-bit field.
             d.replace(boxAt(d, {"moov", "trak", "mdia", "hdlr"}) + 16, 4, "vide");
             return d;
         }},
        {"two edits", [] {
             QByteArray d = tail;
             const qsizetype elst = boxAt(d, {"moov", "trak", "edts", "elst"});
             // The entry count at offset 12 becomes 2. The first 12-byte entry is then copied and
             // inserted 8 bytes into the body, which is just before the original entry.
             putAt(d, elst + 12, 2);
             return insertInto(d, {"moov", "trak", "edts", "elst"}, d.mid(elst + 16, 12), 8);
         }},
        {"edit at half speed", [] {
             QByteArray d = tail;
             // Offset 24 is the first entry's 16.16 fixed-point rate, and 0x8000 is 0.5.
             putAt(d, boxAt(d, {"moov", "trak", "edts", "elst"}) + 24, 0x8000);
             return d;
         }},
        {"composition offsets", [&] { return insertInto(tail, {"moov", "trak", "mdia", "minf", "stbl"}, box("ctts", emptyFullBox + QByteArray(4, '\0'))); }},
        {"movie box beyond the cap", [] {
             // A free box of maximumMovieSize bytes pushes the movie box past the reader's size
             // cap.
             return insertInto(tail, {"moov"}, box("free", QByteArray(Mp4Header::maximumMovieSize, '\0')));
         }},
    };
    for (const auto& [name, shape] : shapes) {
        EXPECT_FALSE(read(shape())) << name;
        // The edits made well-formed files (the library still reads them), declined on their merits.
        const bool readable = std::strcmp(name, "no movie") != 0 && std::strcmp(name, "not a sound track") != 0;
        QString error;
        // The library reopens the same numbered file that read() just wrote, so its verdict
        // concerns the identical bytes.
        EXPECT_EQ(AudioFileProbe::duration(dir->filePath(QString("case-%1.m4a").arg(cases)), &error).has_value(), readable)
            << name << ": " << qPrintable(error);
    }
}

TEST_F(Mp4HeaderRefusal, SizesThatRunToTheEndOrNeedSixtyFourBitsAndPaddingAreFollowed)
{
    QByteArray wide = tail; // the 'free' box ffmpeg leaves before the media data becomes a 64-bit header
    const qsizetype free = boxAt(wide, {"free"});
    // The 32-bit size read at free+8 is taken as the media data's, so the free box is treated as
    // header-only. The new 64-bit header spans both headers, which adds 8 bytes.
    const quint64 mdat = sizeAt(wide, free + 8) + 8;
    putAt(wide, free, 1);
    wide.replace(free + 4, 4, "mdat");
    put64At(wide, free + 8, mdat);
    QByteArray open = head;
    // In the faststart file the media data is the last box, so size 0, meaning up to the end of
    // the file, covers the same bytes.
    putAt(open, boxAt(open, {"mdat"}), 0);
    const auto expected = read(tail);
    ASSERT_TRUE(expected);
    EXPECT_EQ(read(wide), expected);
    EXPECT_EQ(read(open), expected);
    // The tail file's movie box follows the media data, so inserting padding into it moves no
    // chunk offset.
    EXPECT_EQ(read(insertInto(tail, {"moov"}, box("free", QByteArray(100, '\0')))), expected);
    EXPECT_EQ(read(tail + box("skip", QByteArray(10, 'x'))), expected);
}

TEST_F(Mp4HeaderRefusal, QuickDurationFallsBackToTheLibraryForWhatTheReaderDeclines)
{
    const QString path = dir->filePath("cut.m4a"); // ffmpeg writes an empty edit before the media
    // A stream copy from 0.5 seconds gives a file that the reader declines. quickDuration must
    // still give the library's answer.
    ASSERT_TRUE(ffmpeg({"-i", dir->filePath("tail.m4a"), "-c", "copy", "-ss", "0.5", path}));
    QString error;
    const auto expected = AudioFileProbe::duration(path, &error);
    ASSERT_TRUE(expected) << qPrintable(error);
    EXPECT_FALSE(Mp4Header::soundDuration(path));
    EXPECT_EQ(AudioFileProbe::quickDuration(path, &error), expected);
}

} // namespace
