/*
 * Tests WaveformView, which decodes a recording into peaks off the main thread and turns them into
 * per-bar levels. Each test injects its own decoder, either wrapped to count calls or replaced by
 * fixed results, so it can tell a fresh decode from a read of the on-disk cache under the cache
 * home. Most tests drive both the decode and its main-thread deliveries through the fixture's
 * manual scheduler with runPending. The cancellation test uses real worker threads instead. The
 * bucket count per width is checked on its own as a pure function.
 */
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Archive/WaveformView.h"

#include "Platform/Audio/WaveformCache.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"
#include "Platform/testing/WaveformFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <thread>

using Platform::WaveformPeaks;

namespace {

constexpr double sheetWidth = 330; // the phone window less the sheet's margins

// Main-thread work on virtual time, background work on real threads (joined at the end).
class WorkerThreadScheduler final : public Platform::Scheduler {
public:
    // Holds a reference to the manual scheduler, which must outlive this object.
    explicit WorkerThreadScheduler(Platform::ManualScheduler& main) : main_(main) {}
    // Joins every worker thread, so destroying the scheduler waits for any decode still running.
    ~WorkerThreadScheduler() override
    {
        for (auto& thread : threads_)
            thread.join();
    }
    void mainAsync(Platform::Work work) override { main_.mainAsync(std::move(work)); }
    void mainAsyncAfter(Platform::Seconds delay, Platform::Work work) override { main_.mainAsyncAfter(delay, std::move(work)); }
    std::shared_ptr<Platform::RepeatingTimer> scheduleRepeating(Platform::Seconds interval, Platform::Work tick) override
    {
        return main_.scheduleRepeating(interval, std::move(tick));
    }
    // Each background task gets its own thread, started at once.
    void background(Platform::Work work) override { threads_.emplace_back(std::move(work)); }
    // Time stays on the manual scheduler's virtual clock even though work runs on real threads.
    QDateTime now() const override { return main_.now(); }

private:
    Platform::ManualScheduler& main_;
    std::vector<std::thread> threads_;
};

class WaveformViewTest : public Testing::AppTest {
protected:
    void SetUp() override
    {
        QDir().mkpath(home.containerDir());
        recording = home.containerDir() + "/260601_114200_1.wav";
        // The 6-second file sits at 0.05 throughout, with an extra 0.85 from 2 s up to 4 s, so the
        // middle third peaks at 0.9.
        ASSERT_TRUE(Testing::writeShapedAudio(recording, "0.05+0.85*gte(t,2)*lt(t,4)", 6.0));
    }

    // The library's decoder, counted.
    WaveformView::Decoder countingDecoder()
    {
        // Each call is counted before the real decoder runs, so a test can compare decodes before
        // and after a load to spot cache hits.
        return [this](const QString& path, int buckets, const std::atomic<bool>* cancelled,
                      const WaveformPeaks::Progress& progress) {
            ++decodes;
            return WaveformPeaks::decode(path, buckets, cancelled, progress);
        };
    }

    // Opens the waveform as the sheet does and lets the work run.
    std::unique_ptr<WaveformView> open(double width = sheetWidth)
    {
        // No cache is passed here; the tests then find this view's entries under cacheHome/tavrin.
        auto view = std::make_unique<WaveformView>(recording, nullptr, countingDecoder());
        view->setBarCount(110);
        view->load(width);
        scheduler.runPending();
        return view;
    }

    // Lists the waveform-* files in the cache directory; the cache test expects exactly one after
    // each load.
    QStringList cacheEntries() const
    {
        return QDir(home.cacheHome() + "/tavrin").entryList({"waveform-*"}, QDir::Files);
    }

    QString recording;
    int decodes = 0;
};

} // namespace

TEST_F(WaveformViewTest, ShowsTheLoudMiddleThirdWhereItIs)
{
    const auto view = open();
    ASSERT_TRUE(view->complete());
    // Peaks are kept at bucket resolution for the width (704 for 330), not at the bar count.
    EXPECT_EQ(view->peaks().size(), std::size_t(WaveformView::bucketsForWidth(sheetWidth)));
    const QList<qreal> levels = view->levels();
    ASSERT_EQ(levels.size(), 110);
    for (int bar = 0; bar < levels.size(); ++bar) {
        // Each bar's centre as a fraction of the file; for bar 54, 54.5/110 ≈ 0.495 is loud and
        // should read 1.0, while quiet bars read 0.05/0.9 ≈ 0.056.
        const double middle = (bar + 0.5) / levels.size();
        // The steps fall at 2 s and 4 s of 6, that is at 1/3 and 2/3, and bars within 0.02 of them
        // straddle both levels.
        if (std::abs(middle - 1.0 / 3) < 0.02 || std::abs(middle - 2.0 / 3) < 0.02)
            continue; // a bar across a step
        const bool loud = middle > 1.0 / 3 && middle < 2.0 / 3;
        EXPECT_NEAR(levels[bar], loud ? 1.0 : 0.05 / 0.9, 0.03) << "bar " << bar;
    }
}

TEST_F(WaveformViewTest, TheCacheServesTheNextOpenUntilTheFileOrTheEntryChanges)
{
    const auto first = open();
    ASSERT_TRUE(first->complete());
    ASSERT_EQ(decodes, 1);
    const std::vector<float> decoded = first->peaks();

    // The cases run in order, and each one builds on the state the previous case left behind.
    const struct {
        const char* between;
        std::function<void()> change;
        bool decodesAgain;
    } cases[] = {
        {"nothing", [] {}, false},
        {"nothing, a narrower sheet", [] {}, false},
        {"the entry damaged",
         [this] {
             // Overwrites two bytes 20 from the end of the single entry, so reading it back no
             // longer yields cached peaks.
             const QString entry = home.cacheHome() + "/tavrin/" + cacheEntries().value(0);
             QFile file(entry);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(file.size() - 20);
             file.write("XX");
         },
         true},
        {"the entry removed", [this] { QDir(home.cacheHome() + "/tavrin").removeRecursively(); }, true},
        {"the recording rewritten",
         [this] { ASSERT_TRUE(Testing::writeShapedAudio(recording, "0.5", 6.0)); }, true},
        {"nothing after the rewrite", [] {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.between);
        c.change();
        const int before = decodes;
        // The narrower case loads at 200 instead of 330 and still expects no decode, so the entry
        // stored for the wider sheet serves it.
        const double width = QByteArray(c.between).contains("narrower") ? 200 : sheetWidth;
        auto view = std::make_unique<WaveformView>(recording, nullptr, countingDecoder());
        QSignalSpy loaded(view.get(), &WaveformView::loaded);
        view->load(width);
        scheduler.runPending();
        ASSERT_TRUE(view->complete());
        EXPECT_EQ(decodes - before, c.decodesAgain ? 1 : 0);
        ASSERT_EQ(loaded.size(), 1);
        // The loaded signal's argument is true when the peaks came from the cache.
        EXPECT_EQ(loaded.at(0).at(0).toBool(), !c.decodesAgain) << "from the cache";
        // A fresh decode replaces the old entry rather than adding a second one.
        EXPECT_EQ(cacheEntries().size(), 1);
    }
    const auto last = open();
    // The rewritten file is a constant 0.5, so the final open shows new peaks, while the first
    // decode started near 0.05.
    EXPECT_NEAR(last->peaks().front(), 0.5, 0.02) << "the rewritten file's peaks";
    EXPECT_NEAR(decoded.front(), 0.05, 0.02);
}

TEST_F(WaveformViewTest, PeaksArriveInStepsFromTheStartAndLevelsFollow)
{
    // The 120-second file is long enough for the decoder to report progress many times.
    ASSERT_TRUE(Testing::writeSpeechLikeAudio(recording, 120.0));
    WaveformView view(recording, nullptr, countingDecoder());
    view.setBarCount(110);
    std::vector<std::pair<double, qsizetype>> seen;
    // Records the loaded fraction and bar count at every levelsChanged, to check that the fraction
    // strictly grows, the bar count never drops, and the last report is complete with 110 bars.
    QObject::connect(&view, &WaveformView::levelsChanged, [&] { seen.emplace_back(view.loadedFraction(), view.levels().size()); });
    EXPECT_FALSE(view.ready());
    view.load(sheetWidth);
    EXPECT_FALSE(view.ready()) << "nothing on the main thread before the worker runs";
    scheduler.runPending();
    ASSERT_GE(seen.size(), 10u);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i].first, seen[i - 1].first);
        EXPECT_GE(seen[i].second, seen[i - 1].second);
    }
    // The first report covers under a tenth of the file, which shows peaks arrive from the start
    // rather than only at the end.
    EXPECT_LT(seen.front().first, 0.1);
    EXPECT_EQ(seen.back().first, 1.0);
    EXPECT_EQ(seen.back().second, 110);
}

TEST_F(WaveformViewTest, AnUnreadableFileLeavesNoPeaksAndLogsOneLine)
{
    // The file keeps its name but holds plain text, so decoding fails.
    QFile broken(recording);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not audio at all");
    broken.close();
    // Captures stderr so the single error line can be compared exactly.
    Testing::StderrCapture console;
    const auto view = open();
    view->load(sheetWidth * 2); // a wider sheet does not try again
    scheduler.runPending();
    EXPECT_TRUE(view->failed());
    EXPECT_FALSE(view->ready());
    EXPECT_TRUE(view->levels().isEmpty());
    // Failure is final: the second, wider load does not call the decoder again.
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(console.lines(),
              QStringList{"Error loading waveform: 260601_114200_1.wav: Invalid data found when processing input"});
    EXPECT_TRUE(cacheEntries().isEmpty());
}

TEST_F(WaveformViewTest, LevelsAreEachBarsLoudestPeakAgainstTheLoudestSoFar)
{
    // A bar's level is the loudest peak among those it covers, divided by the loudest peak
    // overall; the very-quiet case implies a divisor of at least 0.05 (0.01/0.05 = 0.2). With more
    // bars than peaks, each peak fills two bars in a row.
    const struct {
        const char* name;
        std::vector<float> peaks;
        int bars;
        QList<qreal> levels;
    } cases[] = {
        {"two bars", {0.1f, 0.5f, 0.25f, 0.2f}, 2, {1.0, 0.5}},
        {"one bar per peak", {0.1f, 0.5f, 0.25f, 0.2f}, 4, {0.2, 1.0, 0.5, 0.4}},
        {"more bars than peaks", {0.5f, 0.25f}, 4, {1.0, 1.0, 0.5, 0.5}},
        {"silence", {0.0f, 0.0f, 0.0f}, 3, {0.0, 0.0, 0.0}},
        {"very quiet: not blown up", {0.01f, 0.02f}, 2, {0.2, 0.4}},
        {"no bars", {0.5f}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> peaks = c.peaks;
        // The stub decoder returns the case's peaks as a finished one-second result, and its cache
        // lives in a directory apart from cacheHome.
        WaveformView view(recording, nullptr, [peaks](const QString&, int, const std::atomic<bool>*, const WaveformPeaks::Progress&) {
            WaveformPeaks::Result result;
            result.outcome = WaveformPeaks::Outcome::Finished;
            result.peaks = peaks;
            result.duration = 1;
            return result;
        }, Platform::WaveformCache(home.root() + "/unused"));
        view.setBarCount(c.bars);
        view.load(sheetWidth);
        scheduler.runPending();
        ASSERT_EQ(view.levels().size(), c.levels.size());
        for (qsizetype i = 0; i < c.levels.size(); ++i)
            EXPECT_NEAR(view.levels()[i], c.levels[i], 1e-6) << "bar " << i;
    }
}

TEST(WaveformViewBuckets, EnoughForTheWidthAtTwiceThePixelDensity)
{
    const struct {
        double width;
        int buckets;
    } cases[] = {{330, 704}, {320, 640}, {1, 64}, {0, 64}, {-5, 64}, {std::nan(""), 64}, {1000, 2048}, {1e12, 65536}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(WaveformView::bucketsForWidth(c.width), c.buckets);
        // Whatever the rounding, the bucket count is never below twice a finite width, up to the
        // cap.
        EXPECT_GE(c.buckets, std::isfinite(c.width) ? std::min(c.width * 2, 65536.0) : 0);
    }
}

TEST_F(WaveformViewTest, ClosingTheSheetCancelsARunningDecode)
{
    ASSERT_TRUE(Testing::writeSpeechLikeAudio(recording, 60.0));
    // Declared before the scoped install, so the install is undone first and the worker threads
    // are joined after it.
    WorkerThreadScheduler threads(scheduler);
    Platform::ScopedScheduler installed{threads};

    std::promise<void> started;
    std::promise<void> closed;
    std::shared_future<void> closedSignal = closed.get_future().share();
    std::promise<std::pair<WaveformPeaks::Outcome, int>> finished;
    // The decoder pauses at its first progress report until the sheet has closed, so the close
    // happens mid-decode; the 30-second waits turn a hang into a failure.
    WaveformView::setSharedDecoder([&](const QString& path, int buckets, const std::atomic<bool>* cancelled,
                                       const WaveformPeaks::Progress& progress) {
        int reports = 0;
        auto result = WaveformPeaks::decode(path, buckets, cancelled, [&](const std::vector<float>& peaks, int complete) {
            if (reports++ == 0) {
                started.set_value();
                closedSignal.wait_for(std::chrono::seconds(30)); // the sheet closes while this decode runs
            }
            progress(peaks, complete);
        });
        finished.set_value({result.outcome, reports});
        return result;
    });
    // Restores the default decoder on every exit from the test, failed assertions included.
    struct Restore {
        ~Restore() { WaveformView::setSharedDecoder({}); }
    } restore;

    RecordingsListView list(nullptr);
    // The list's loading runs before row 0 is selected, and selecting the row opens the detail
    // sheet that owns the waveform.
    list.appear();
    scheduler.runPending();
    list.selectRow(0);
    ASSERT_NE(list.detail(), nullptr);
    // A QPointer lets the test see the view's deletion once the sheet goes.
    QPointer<WaveformView> waveform = list.detail()->waveform();
    waveform->load(sheetWidth);
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    // The sheet is dismissed before the paused decoder is released, so the cancel flag is already
    // set when the decoder checks it next.
    list.dismissDetail();
    closed.set_value();
    auto outcome = finished.get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [result, reports] = outcome.get();
    EXPECT_EQ(result, WaveformPeaks::Outcome::Cancelled);
    EXPECT_EQ(reports, 1) << "stopped at the packet after the close";

    scheduler.runPending(); // what the worker posted before it stopped lands nowhere
    // Deferred deletions happen only when DeferredDelete events are delivered; sending them here
    // lets the QPointer see the sheet removed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waveform.isNull()) << "the sheet went";
    EXPECT_TRUE(cacheEntries().isEmpty()) << "a cancelled decode leaves nothing behind";
}
