/*
 * Tests for WaveformPeaks::decode, which turns an audio file into a requested number of peak
 * values plus a duration. A parameterised suite writes four amplitude shapes as both WAV and M4A
 * and checks each bucket against the loudest level its stretch should hold. Further tests vary the
 * bucket count and cover progress reports, cancellation and unreadable input. The audio comes from
 * fixture generators driven by an expression in t, the seconds from the start.
 */
#include "Platform/Audio/WaveformPeaks.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/WaveformFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using Platform::WaveformPeaks;

namespace {

constexpr double seconds = 6.0;
constexpr int buckets = 60; // 0.1 s each: the thirds end on bucket edges

struct Shape {
    const char* name;
    const char* amplitude;                // of t, for the generator
    std::function<double(int)> expected; // the peak of bucket i
};

// The ramp peaks at the end of its bucket, so bucket 0 expects 0.1/6 ≈ 0.017 and bucket 59 expects
// 1.0. The middle third, seconds 2 to 4, is buckets 20 to 39 at 0.05 + 0.85 = 0.9.
const Shape shapes[] = {
    {"silence", "0", [](int) { return 0.0; }},
    {"tone", "0.5", [](int) { return 0.5; }},
    {"ramp", "t/6", [](int bucket) { return (bucket + 1) * 0.1 / seconds; }},
    {"loud middle third", "0.05+0.85*gte(t,2)*lt(t,4)",
     [](int bucket) { return bucket >= 20 && bucket < 40 ? 0.9 : 0.05; }},
};

struct Format {
    const char* extension;
    double tolerance;
    int edgeBuckets; // a lossy codec smears a step into the buckets beside it
};

// The lossy M4A gets a wider tolerance and skips one bucket on either side of each level step.
const Format formats[] = {{"wav", 0.02, 0}, {"m4a", 0.08, 1}};

class WaveformPeaksShapes : public ::testing::TestWithParam<std::tuple<Shape, Format>> {
protected:
    // One folder serves the whole suite; each parameter pair writes its own file, named by shape
    // and extension.
    static void SetUpTestSuite() { folder = new QTemporaryDir; }
    static void TearDownTestSuite() { delete folder; }
    static QTemporaryDir* folder;
};
QTemporaryDir* WaveformPeaksShapes::folder = nullptr;

// True when `bucket` lies within `edge` of a level step at 0, 20, 40 or 60. With edge 0 the range
// is empty and nothing is skipped. With edge 1, buckets 0, 19, 20, 39, 40 and 59 are skipped.
bool nearStep(int bucket, int edge)
{
    for (int step : {0, 20, 40, 60})
        if (bucket >= step - edge && bucket < step + edge)
            return true;
    return false;
}

} // namespace

TEST_P(WaveformPeaksShapes, EachBucketHoldsTheLoudestSampleOfItsStretch)
{
    const auto& [shape, format] = GetParam();
    const QString path = folder->filePath(QString("%1.%2").arg(shape.name).arg(format.extension));
    ASSERT_TRUE(Testing::writeShapedAudio(path, shape.amplitude, seconds));

    const WaveformPeaks::Result result = WaveformPeaks::decode(path, buckets);
    ASSERT_EQ(result.outcome, WaveformPeaks::Outcome::Finished) << qPrintable(result.error);
    EXPECT_NEAR(result.duration, seconds, 0.05);
    ASSERT_EQ(result.peaks.size(), std::size_t(buckets));
    for (int bucket = 0; bucket < buckets; ++bucket) {
        if (nearStep(bucket, format.edgeBuckets))
            continue;
        EXPECT_NEAR(result.peaks[bucket], shape.expected(bucket), format.tolerance) << "bucket " << bucket;
    }
}

INSTANTIATE_TEST_SUITE_P(ShapesAndFormats, WaveformPeaksShapes, ::testing::Combine(::testing::ValuesIn(shapes), ::testing::ValuesIn(formats)),
                         [](const auto& info) {
                             QString name = QString("%1_%2").arg(std::get<0>(info.param).name).arg(std::get<1>(info.param).extension);
                             // Test names cannot hold spaces, so the name becomes, for example,
                             // loud_middle_third_m4a.
                             return name.replace(' ', '_').toStdString();
                         });

TEST(WaveformPeaks, TheLoudThirdStaysInTheMiddleAtAnyResolution)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("middle.wav");
    ASSERT_TRUE(Testing::writeShapedAudio(path, "0.05+0.85*gte(t,2)*lt(t,4)", seconds));
    // With 3 buckets the edges fall exactly on the thirds, while 7 and 661 split the 96000 samples
    // unevenly.
    for (int count : {3, 7, 64, 661}) {
        SCOPED_TRACE(count);
        const auto result = WaveformPeaks::decode(path, count);
        ASSERT_EQ(result.outcome, WaveformPeaks::Outcome::Finished);
        constexpr std::int64_t total = 96000, loudFrom = 32000, loudTo = 64000; // samples at 16 kHz
        for (int bucket = 0; bucket < count; ++bucket) {
            // Bucket b holds samples [⌈b × total ÷ count⌉, ⌈(b + 1) × total ÷ count⌉).
            const std::int64_t first = (bucket * total + count - 1) / count;
            const std::int64_t end = ((bucket + 1) * total + count - 1) / count;
            const bool loud = first >= loudFrom && end <= loudTo;
            const bool quiet = end <= loudFrom || first >= loudTo;
            if (loud || quiet) {
                EXPECT_NEAR(result.peaks[bucket], loud ? 0.9 : 0.05, 0.02) << "bucket " << bucket;
            }
        }
    }
}

TEST(WaveformPeaks, ProgressReportsTheFinalPeaksOfTheBucketsDoneSoFar)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("ramp.m4a");
    ASSERT_TRUE(Testing::writeShapedAudio(path, "t/6", seconds));
    std::vector<std::pair<std::vector<float>, int>> reports;
    const auto result = WaveformPeaks::decode(
        path, buckets, nullptr, [&](const std::vector<float>& peaks, int complete) { reports.emplace_back(peaks, complete); }, 10);
    ASSERT_EQ(result.outcome, WaveformPeaks::Outcome::Finished);
    ASSERT_GE(reports.size(), 4u);
    int previous = 0;
    for (const auto& [peaks, complete] : reports) {
        EXPECT_GE(complete, previous + 10);
        // The finished state is never reported as progress, so every report falls short of all 60
        // buckets.
        EXPECT_LT(complete, buckets);
        for (int bucket = 0; bucket < complete; ++bucket)
            EXPECT_EQ(peaks[bucket], result.peaks[bucket]) << "bucket " << bucket << " of " << complete;
        previous = complete;
    }
}

TEST(WaveformPeaks, ACancelledDecodeStopsAtTheNextPacket)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("long.wav");
    ASSERT_TRUE(Testing::writeWav(path, 60.0));
    std::atomic<bool> cancelled{false};
    int reports = 0;
    const auto result = WaveformPeaks::decode(
        path, 600, &cancelled,
        [&](const std::vector<float>&, int) {
            ++reports;
            // Cancelling inside the first report must stop decoding before a second report is
            // made.
            cancelled = true;
        },
        6);
    EXPECT_EQ(result.outcome, WaveformPeaks::Outcome::Cancelled);
    EXPECT_EQ(reports, 1);
}

TEST(WaveformPeaks, UnreadableFilesFailWithTheLibraryText)
{
    QTemporaryDir folder;
    QFile text(folder.filePath("notes.m4a"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not audio\n");
    text.close();
    QFile empty(folder.filePath("empty.wav"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"notes.m4a", "Invalid data found when processing input"},
        {"empty.wav", "Invalid data found when processing input"},
        {"missing.wav", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = WaveformPeaks::decode(folder.filePath(c.name), 100);
        EXPECT_EQ(result.outcome, WaveformPeaks::Outcome::Failed);
        // The text must match exactly, for a non-audio file, an empty file and a missing one
        // alike.
        EXPECT_EQ(result.error, c.error);
    }
}
