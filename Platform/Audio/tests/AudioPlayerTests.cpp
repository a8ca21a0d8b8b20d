/*
 * Tests measuring, opening and playing audio through AudioPlayer and its two output
 * implementations, on files made once per suite with ffmpeg and the shared fixtures.
 * AudioPlayerTest covers measureDuration, open and their error texts. AudioOutputTest runs each
 * playback case once per entry of outputs, building the player from a measured length as open
 * does. It also checks through /proc/self/maps which media library got loaded. The shared duration
 * cache is cleared before every test, so no length carries over between tests.
 */
#include "Platform/Audio/AudioDurationCache.h"
#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Audio/GstAudioPlayer.h"
#include "Platform/Audio/MediaAudioPlayer.h"
#include "Platform/testing/AudioFixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

using Platform::AudioPlayer;

namespace {

// The upper bound of every wait on playback. The tests seek near the end of the 30-second file
// rather than playing it through.
constexpr int playbackTimeoutMs = 20000;

// Files shared by the whole suite: making an m4a costs an encoder run.
class AudioPlayerTest : public ::testing::Test {
protected:
    // The folder lives from the first test to the last. A failed ASSERT returns early, and the
    // files after it are then not made.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        ASSERT_TRUE(Testing::writeWav(file("short.wav"), 0.5));
        ASSERT_TRUE(Testing::writeM4a(file("short.m4a"), 0.5));
        ASSERT_TRUE(Testing::writeWav(file("three.wav"), 3.0));
        ASSERT_TRUE(Testing::writeM4a(file("three.m4a"), 3.0));
        ASSERT_TRUE(Testing::writeWav(file("long.wav"), 30.0));
        ASSERT_TRUE(writeVideoOnly(file("video.m4a")));
        ASSERT_TRUE(writeText(file("x.wav"), "this is not audio\n"));
    }
    static void TearDownTestSuite() { delete folder; }
    void SetUp() override { Platform::AudioDurationCache::shared().clear(); }

    static QString file(const QString& name) { return folder->filePath(name); }

    static bool writeText(const QString& path, const QByteArray& text)
    {
        QFile out(path);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size();
    }

    static bool encode(const QString& source, const QStringList& output)
    {
        QProcess ffmpeg;
        // The lavfi input lets ffmpeg generate its source, such as a test pattern or a sine, so no
        // input file is needed. -y overwrites an existing file. Success needs a normal exit with
        // code 0 within 60 s.
        ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", source} + output);
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    }

    static bool writeVideoOnly(const QString& path)
    {
        // An mp4 with only a video stream, used for the no-audio error.
        return encode("testsrc=duration=0.2:size=32x32:rate=10", {"-c:v", "mpeg4", "-f", "mp4", path});
    }

    // Optionally overwrites every byte with `fill`, then sets the modification time.
    static bool rewriteInPlace(const QString& path, std::optional<char> fill, const QDateTime& modified)
    {
        QFile out(path);
        if (!out.open(QIODevice::ReadWrite))
            return false;
        // The fill is as long as the file's current size, so every byte is replaced and the size
        // stays the same.
        if (fill && out.write(QByteArray(out.size(), *fill)) != out.size())
            return false;
        // Flushed first, so that no pending write changes the modification time after it is set.
        return out.flush() && out.setFileTime(modified, QFileDevice::FileModificationTime);
    }

    static std::unique_ptr<AudioPlayer> openOrFail(const QString& path)
    {
        QString error;
        auto player = AudioPlayer::open(path, &error);
        EXPECT_TRUE(player) << qPrintable(error);
        return player;
    }

    static bool waitUntil(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, playbackTimeoutMs);
    }

    static QTemporaryDir* folder;
};

QTemporaryDir* AudioPlayerTest::folder = nullptr;

bool mediaBackendLoaded(const QString& name)
{
    // This Linux file lists each mapped shared object by path, so a substring match tells whether
    // a library is loaded in the process.
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name.toUtf8());
}

// Each output implementation, made the way open() makes the default one.
struct Output {
    const char* name;
    // A plain function pointer is enough, because the lambdas capture nothing.
    std::unique_ptr<AudioPlayer> (*make)(const QString& path, double duration);
    const char* loadedLibrary; // what playing must have loaded
};

const Output outputs[] = {
    {"QtMultimedia",
     [](const QString& path, double duration) -> std::unique_ptr<AudioPlayer> {
         return std::make_unique<Platform::MediaAudioPlayer>(path, duration);
     },
     "libgstreamermediaplugin"},
    {"GStreamer",
     [](const QString& path, double duration) -> std::unique_ptr<AudioPlayer> {
         return std::make_unique<Platform::GstAudioPlayer>(path, duration);
     },
     "libgstaudiofx"},
};

class AudioOutputTest : public AudioPlayerTest, public ::testing::WithParamInterface<Output> {
protected:
    std::unique_ptr<AudioPlayer> openOrFail(const QString& path) const
    {
        QString error;
        // The length is measured first, as open() needs it to make a player. A failed measure
        // yields nullptr.
        const auto duration = AudioPlayer::measureDuration(path, &error);
        EXPECT_TRUE(duration) << qPrintable(error);
        return duration ? GetParam().make(path, *duration) : nullptr;
    }
};

} // namespace

TEST_F(AudioPlayerTest, ReportsTheLengthOfWavAndM4a)
{
    const struct {
        const char* name;
        double seconds;
        double tolerance;
    } cases[] = {{"short.wav", 0.5, 1e-6}, {"three.wav", 3.0, 1e-6}, {"short.m4a", 0.5, 0.05}, {"three.m4a", 3.0, 0.05}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto measured = AudioPlayer::measureDuration(file(c.name), &error);
        ASSERT_TRUE(measured) << qPrintable(error);
        EXPECT_NEAR(*measured, c.seconds, c.tolerance);
        const auto player = openOrFail(file(c.name));
        ASSERT_TRUE(player);
        EXPECT_NEAR(player->duration(), c.seconds, c.tolerance);
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->currentTime(), 0);
    }
}

TEST_F(AudioPlayerTest, MeasuredLengthsOfVariedWavFilesAgreeWithTheDecoder)
{
    // One 1.37 s tone at 11025 Hz, stored with several sample formats, channel counts and tags.
    // measureDuration must then agree exactly with the length the player reports.
    const QString tone = "sine=frequency=300:sample_rate=11025:duration=1.37";
    const struct {
        const char* name;
        QStringList options;
    } cases[] = {
        {"u8.wav", {"-c:a", "pcm_u8"}},
        {"s24-stereo.wav", {"-c:a", "pcm_s24le", "-ac", "2"}},
        {"s32.wav", {"-c:a", "pcm_s32le"}},
        {"float.wav", {"-c:a", "pcm_f32le", "-ac", "3"}},
        {"tagged.wav", {"-c:a", "pcm_s16le", "-metadata", "title=Memo", "-metadata", "artist=Watch"}},
        {"adpcm.wav", {"-c:a", "adpcm_ima_wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(encode(tone, c.options + QStringList{file(c.name)}));
        const auto player = openOrFail(file(c.name));
        ASSERT_TRUE(player);
        EXPECT_NEAR(player->duration(), 1.37, 0.15); // adpcm rounds up to whole blocks
        EXPECT_EQ(AudioPlayer::measureDuration(file(c.name), nullptr), player->duration());
    }
}

TEST_F(AudioPlayerTest, UnreadableFilesFailWithTheDecoderText)
{
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"x.wav", "Invalid data found when processing input"},
        {"missing.wav", "No such file or directory"},
        {"missing.m4a", "No such file or directory"},
        {"video.m4a", "The file contains no audio stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(AudioPlayer::open(file(c.name), &error));
        EXPECT_EQ(error, c.error);
        error.clear();
        EXPECT_FALSE(AudioPlayer::measureDuration(file(c.name), &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(AudioPlayerTest, AFileWhoseContentDoesNotMatchItsExtensionStillOpens)
{
    // An m4a under a .wav name still measures, because probing goes by content.
    ASSERT_TRUE(QFile::copy(file("three.m4a"), file("mislabelled.wav")));
    QString error;
    const auto measured = AudioPlayer::measureDuration(file("mislabelled.wav"), &error);
    ASSERT_TRUE(measured) << qPrintable(error);
    EXPECT_NEAR(*measured, 3.0, 0.05);
}

TEST_F(AudioPlayerTest, LengthsOfUnchangedFilesAreRememberedButFailuresAreNot)
{
    const QString path = file("changing.wav");
    ASSERT_TRUE(writeText(path, "broken"));
    // Two tries: a failure is not remembered, so the second try reads the file again and gets the
    // same error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString error;
        EXPECT_FALSE(AudioPlayer::measureDuration(path, &error));
        EXPECT_EQ(error, "Invalid data found when processing input");
    }

    ASSERT_TRUE(Testing::writeWav(path, 1.0));
    const QDateTime modified(QDate(2026, 5, 1), QTime(9, 30), Qt::UTC);
    // A fixed modification time, so that the rewrite below can keep it the same.
    ASSERT_TRUE(rewriteInPlace(path, std::nullopt, modified));
    EXPECT_EQ(AudioPlayer::measureDuration(path, nullptr), 1.0);

    // Rewritten in place to the same size and time: taken as unchanged, so not read again.
    ASSERT_TRUE(rewriteInPlace(path, 'x', modified));
    EXPECT_EQ(AudioPlayer::measureDuration(path, nullptr), 1.0);

    // Writing a new file changes its size and time, so the new length is measured.
    ASSERT_TRUE(Testing::writeWav(path, 2.0));
    EXPECT_EQ(AudioPlayer::measureDuration(path, nullptr), 2.0);
}

TEST_P(AudioOutputTest, PlaysToTheEndWithoutASoundServer)
{
    for (const char* name : {"short.wav", "short.m4a"}) {
        SCOPED_TRACE(name);
        const auto player = openOrFail(file(name));
        ASSERT_TRUE(player);
        EXPECT_TRUE(player->play());
        EXPECT_TRUE(player->isPlaying());
        ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }));
        // Once playback ends, the position equals the duration exactly.
        EXPECT_EQ(player->currentTime(), player->duration());

        // Once ended, playing again starts over.
        EXPECT_TRUE(player->play());
        EXPECT_EQ(player->currentTime(), 0);
        ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }));
    }
    EXPECT_TRUE(mediaBackendLoaded(GetParam().loadedLibrary));
    // Neither output may load the libffmpegmediaplugin backend.
    EXPECT_FALSE(mediaBackendLoaded("libffmpegmediaplugin"));
}

TEST_P(AudioOutputTest, PlayStartsFromTheTimeSetBefore)
{
    for (const char* name : {"three.wav", "three.m4a"}) {
        SCOPED_TRACE(name);
        const auto player = openOrFail(file(name));
        ASSERT_TRUE(player);
        // Before play, a position is clamped to 0 at one end and to the duration at the other.
        player->setCurrentTime(-4);
        EXPECT_EQ(player->currentTime(), 0);
        player->setCurrentTime(99);
        EXPECT_EQ(player->currentTime(), player->duration());
        player->setCurrentTime(2.5);
        EXPECT_EQ(player->currentTime(), 2.5);

        ASSERT_TRUE(player->play());
        double earliest = player->currentTime();
        ASSERT_TRUE(waitUntil([&] {
            if (player->isPlaying())
                earliest = std::min(earliest, player->currentTime());
            return !player->isPlaying();
        }));
        // Sampled while playing, the earliest position may lie just under 2.5 but never under
        // 2.45, which shows playback started from the set time.
        EXPECT_GE(earliest, 2.45);
    }
}

TEST_P(AudioOutputTest, SeeksWhilePlayingAndStopKeepsThePosition)
{
    const auto player = openOrFail(file("long.wav"));
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->play());
    // Playback has truly begun once the position passes 0.05 s.
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 0.05; }));

    player->setCurrentTime(20);
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 20.05; }));
    // The upper bound shows the position jumped to about 20 s rather than running on from the
    // start.
    EXPECT_LT(player->currentTime(), 25);

    player->stop();
    EXPECT_FALSE(player->isPlaying());
    const double stoppedAt = player->currentTime();
    EXPECT_GE(stoppedAt, 20.05);
    // Once stopped, the position no longer moves.
    EXPECT_EQ(player->currentTime(), stoppedAt);

    ASSERT_TRUE(player->play());
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > stoppedAt + 0.05; }));
    // Seeking near the end lets the test reach the end quickly.
    player->setCurrentTime(29.9);
    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }));
    EXPECT_EQ(player->currentTime(), player->duration());
}

// The output and all it holds go when playback ends and when the player is told to let go; the
// position stays, and the next play() sets the output up again from there.
TEST_P(AudioOutputTest, TheOutputGoesAtTheEndAndOnReleaseAndComesBackOnPlay)
{
    const auto player = openOrFail(file("long.wav"));
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->holdsOutput()) << "nothing before the first play";
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->holdsOutput());
    player->setCurrentTime(10);
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 10.05; }));

    player->releaseOutput();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->holdsOutput());
    const double releasedAt = player->currentTime();
    EXPECT_GE(releasedAt, 10.05);
    EXPECT_LT(releasedAt, 15);

    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->holdsOutput());
    double earliest = player->currentTime();
    ASSERT_TRUE(waitUntil([&] {
        earliest = std::min(earliest, player->currentTime());
        return player->currentTime() > releasedAt + 0.05;
    }));
    // Allows 10 ms for a position read just after play.
    EXPECT_GE(earliest, releasedAt - 0.01) << "on from where it was";

    player->setCurrentTime(29.9);
    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }));
    // The output goes some time after playback ends, hence the wait. A releaseOutput after that
    // must leave the position at the end.
    EXPECT_TRUE(waitUntil([&] { return !player->holdsOutput(); })) << "played out";
    player->releaseOutput();
    EXPECT_EQ(player->currentTime(), player->duration());
}

// Each Output's name becomes the test suffix, as in
// Outputs/AudioOutputTest.PlaysToTheEndWithoutASoundServer/GStreamer.
INSTANTIATE_TEST_SUITE_P(Outputs, AudioOutputTest, ::testing::ValuesIn(outputs),
                         [](const auto& info) { return std::string(info.param.name); });
