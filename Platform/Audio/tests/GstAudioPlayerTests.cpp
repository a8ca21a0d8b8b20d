#include "Platform/Audio/GstAudioPlayer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

using Platform::GstAudioPlayer;

namespace {

constexpr int sampleRate = 16000;
constexpr double toneHz = 1000;
constexpr double toneSeconds = 3;

// Collects what the pipeline would have played, as 16-bit mono samples, as fast as it comes
// (no clock), through the player's sink seam.
class CapturedOutput {
public:
    // Unsynchronised, the file is played as fast as it decodes; synchronised, at the clock's pace.
    explicit CapturedOutput(bool sync = false)
    {
        GError* error = nullptr;
        const QByteArray description =
            QStringLiteral("audioconvert ! audioresample ! capsfilter caps=audio/x-raw,format=S16LE,layout=interleaved,"
                           "channels=1,rate=%1 ! fakesink name=out sync=%2 signal-handoffs=true")
                .arg(sampleRate)
                .arg(sync ? "true" : "false")
                .toUtf8();
        sink_ = gst_parse_bin_from_description(description.constData(), TRUE, &error);
        if (error) {
            ADD_FAILURE() << error->message;
            g_clear_error(&error);
            return;
        }
        GstElement* out = gst_bin_get_by_name(GST_BIN(sink_), "out");
        g_signal_connect(out, "handoff", G_CALLBACK(&CapturedOutput::onBuffer), this);
        gst_object_unref(out);
    }

    GstElement* sink() const { return sink_; }

    std::vector<std::int16_t> samples() const
    {
        std::lock_guard lock(mutex_);
        return samples_;
    }

private:
    static void onBuffer(GstElement*, GstBuffer* buffer, GstPad*, gpointer data)
    {
        auto* self = static_cast<CapturedOutput*>(data);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        std::lock_guard lock(self->mutex_);
        const std::size_t count = map.size / sizeof(std::int16_t);
        const std::size_t start = self->samples_.size();
        self->samples_.resize(start + count);
        std::memcpy(self->samples_.data() + start, map.data, count * sizeof(std::int16_t));
        gst_buffer_unmap(buffer, &map);
    }

    GstElement* sink_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
};

// Half the number of sign changes per second: the frequency of a clean tone.
double dominantFrequency(const std::vector<std::int16_t>& samples)
{
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    return samples.empty() ? 0 : crossings / 2.0 / (static_cast<double>(samples.size()) / sampleRate);
}

bool writeTone(const QString& path, double seconds = toneSeconds)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                            QString("sine=frequency=%1:sample_rate=%2:duration=%3")
                                .arg(toneHz)
                                .arg(sampleRate)
                                .arg(seconds),
                            "-c:a", "pcm_s16le", path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

} // namespace

// Faster or slower playback shortens or lengthens what is played, but the tone stays where it was.
TEST(GstAudioPlayer, SpeedChangesTheLengthButNotThePitch)
{
    gst_init(nullptr, nullptr);
    QTemporaryDir folder;
    const QString path = folder.filePath("tone.wav");
    ASSERT_TRUE(writeTone(path));

    for (const double rate : {1.0, 2.0, 1.25, 1.5, 0.75}) {
        SCOPED_TRACE(rate);
        CapturedOutput output;
        ASSERT_TRUE(output.sink());
        GstAudioPlayer player(path, toneSeconds);
        player.setAudioSink(output.sink());
        player.setPlaybackRate(rate);
        ASSERT_TRUE(player.play());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isPlaying(); }, 20000));
        EXPECT_EQ(player.currentTime(), toneSeconds);

        const std::vector<std::int16_t> samples = output.samples();
        const double playedSeconds = static_cast<double>(samples.size()) / sampleRate;
        EXPECT_NEAR(playedSeconds, toneSeconds / rate, 0.1);
        EXPECT_NEAR(dominantFrequency(samples), toneHz, toneHz * 0.03);
    }
}

// A change of speed while playing goes on from where playback is, and the tone keeps its pitch.
TEST(GstAudioPlayer, ChangingSpeedWhilePlayingContinuesFromThePosition)
{
    gst_init(nullptr, nullptr);
    QTemporaryDir folder;
    const QString path = folder.filePath("tone.wav");
    ASSERT_TRUE(writeTone(path));

    CapturedOutput output(true);
    ASSERT_TRUE(output.sink());
    GstAudioPlayer player(path, toneSeconds);
    player.setAudioSink(output.sink());
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime() >= 1.0; }, 20000));
    const double changedAt = player.currentTime();
    player.setPlaybackRate(2);
    EXPECT_EQ(player.playbackRate(), 2);
    EXPECT_GE(player.currentTime(), changedAt);
    double earliest = toneSeconds;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (player.isPlaying())
                earliest = std::min(earliest, player.currentTime());
            return !player.isPlaying();
        },
        20000));
    EXPECT_GE(earliest, changedAt);
    EXPECT_EQ(player.currentTime(), toneSeconds);

    // Played: the part before the change at its own length, the rest in half the time.
    const std::vector<std::int16_t> samples = output.samples();
    const double playedSeconds = static_cast<double>(samples.size()) / sampleRate;
    EXPECT_NEAR(playedSeconds, changedAt + (toneSeconds - changedAt) / 2, 0.2);
    EXPECT_NEAR(dominantFrequency(samples), toneHz, toneHz * 0.03);
}

// A file that went away or went bad after it was opened stops playback where it was, and a later
// play() tries again from there.
TEST(GstAudioPlayer, AFileThatBrokeAfterOpeningStopsPlayback)
{
    const struct {
        const char* name;
        QByteArray content; // empty: removed
    } cases[] = {{"removed", {}}, {"garbage", QByteArray(4096, 'x')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath("tone.wav");
        ASSERT_TRUE(writeTone(path, 1));
        GstAudioPlayer player(path, 1);
        player.setCurrentTime(0.5);
        ASSERT_TRUE(QFile::remove(path));
        if (!c.content.isEmpty()) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(c.content), c.content.size());
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            player.play(); // false when the output cannot even start
            ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isPlaying(); }, 20000));
            EXPECT_EQ(player.currentTime(), 0.5);
        }
    }
}
