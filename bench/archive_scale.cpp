// The archive at 1,000, 10,000 and 100,000 recordings (half wav, half m4a): the main thread's time
// for one reload, the first probe of every length per recording, and one search keystroke.
// Archives are made once in $TMPDIR/tavrin-bench-archive-<count> (the same as bench/startup.sh).
#include "Tavrin/Archive/RecordingSearch.h"
#include "Tavrin/Library/ContainerListing.h"
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Audio/AudioDurationCache.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/Time/Scheduler.h"
#include "Platform/testing/AudioFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Returns the archive root, building it only when the .complete marker is absent. A partial tree
// left by an interrupted run is wiped and rebuilt. For example, i = 29 gives day 2 and rest 1,
// which yields 240102_000129_30.m4a.
QString archiveFolder(int count)
{
    const QString root = QDir::tempPath() + QStringLiteral("/tavrin-bench-archive-%1").arg(count);
    const QString container = root + "/data/tavrin/group.kestrune.tavrin";
    if (QFile::exists(root + "/.complete"))
        return root;
    QDir(root).removeRecursively();
    QDir().mkpath(container);
    // qFatal aborts the whole benchmark when either template cannot be written.
    if (!Testing::writeWav(root + "/template.wav", 3.0) || !Testing::writeM4a(root + "/template.m4a", 3.0))
        qFatal("cannot make the templates (is ffmpeg installed?)");
    for (int i = 0; i < count; ++i) {
        const int day = 1 + i % 28;
        const int rest = i / 28;
        const QString stamp = QString::asprintf("24%02d%02d_%02d%02d%02d", 1 + rest / 3600 % 12, day, rest / 60 % 24,
                                                rest % 60, i % 60);
        // Even indices are wav and odd ones m4a, so any count splits into halves.
        const QString ext = i % 2 == 0 ? "wav" : "m4a";
        QFile::copy(root + "/template." + ext, container + QStringLiteral("/%1_%2.%3").arg(stamp).arg(i + 1).arg(ext));
    }
    // Opening the file for writing creates the empty marker, and the temporary QFile closes it at
    // the end of the statement. Because it is written last, the marker only exists once every copy
    // has been attempted.
    QFile(root + "/.complete").open(QIODevice::WriteOnly);
    return root;
}

// Work for the main thread is queued and run (and timed) by the benchmark; background work runs on
// real threads, as in the app.
class TimedScheduler final : public Platform::Scheduler {
public:
    // Joins every background thread still held, so none outlives the scheduler it may post to.
    ~TimedScheduler() override { waitForWorkers(); }
    // Wakes runUntil, which may be blocked waiting for the queue to fill.
    void mainAsync(Platform::Work work) override
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        posted_.notify_all();
    }
    // The delay is ignored, so delayed work runs as soon as runUntil reaches it in the queue.
    void mainAsyncAfter(Platform::Seconds, Platform::Work work) override { mainAsync(std::move(work)); }
    // Returns a null timer, so no repeating work is ever scheduled.
    std::shared_ptr<Platform::RepeatingTimer> scheduleRepeating(Platform::Seconds, Platform::Work) override { return {}; }
    // emplace_back builds a std::thread from the work, so it starts running at once on a real
    // thread.
    void background(Platform::Work work) override
    {
        std::lock_guard lock(mutex_);
        workers_.emplace_back(std::move(work));
    }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    // Runs main-thread work until `done` holds; returns the seconds spent running it.
    double runUntil(const std::function<bool()>& done)
    {
        double spent = 0;
        // done is checked before each item, so the loop returns as soon as the condition holds,
        // even with work still queued.
        while (!done()) {
            Platform::Work work;
            {
                std::unique_lock lock(mutex_);
                // If nothing is posted within 120 s, the benchmark aborts instead of hanging.
                if (!posted_.wait_for(lock, std::chrono::seconds(120), [this] { return !queue_.empty(); }))
                    qFatal("the reload never finished");
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            QElapsedTimer timer;
            timer.start();
            work();
            // Only the running of each work item is added, so time spent waiting for background
            // threads is excluded.
            spent += timer.nsecsElapsed() / 1e9;
        }
        return spent;
    }
    void waitForWorkers()
    {
        // The list is swapped out under the lock and joined without it. Workers can then still
        // post through the locked methods, and threads started during the join stay queued for the
        // next call.
        std::deque<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (std::thread& worker : workers)
            worker.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Platform::Work> queue_;
    std::deque<std::thread> workers_;
};

// Arg: recordings. Each iteration is one reload of an unchanged archive, or (arrival) one in which a
// recording was added: the main thread's share (start, publishing rows and lengths) is timed.
void reload(benchmark::State& state, bool arrival)
{
    const int count = static_cast<int>(state.range(0));
    const QString root = archiveFolder(count);
    QTemporaryDir config;
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    // Remembered lengths and preferences live in a fresh temporary directory. Every benchmark run
    // therefore starts with nothing cached, while the archive itself is shared.
    qputenv("XDG_CACHE_HOME", (config.path() + "/cache").toUtf8());
    Platform::UserDefaults::standard().reopen(config.path() + "/preferences.plist");
    TimedScheduler scheduler;
    // Installing this scheduler means the model's main-thread and background work go through it.
    Platform::Scheduler::setCurrent(&scheduler);
    {
        RecorderModelOptions options;
        // Background loading moves listing and measuring to worker threads, leaving only the main
        // thread's share to time.
        options.loading = RecordingLoading::Background;
        RecorderModel model(nullptr, nullptr, options);
        // The initial load finishes before timing starts, so iterations measure reloads of an
        // archive already known.
        scheduler.runUntil([&] { return !model.isReloading(); });
        const QString extra = root + "/data/tavrin/group.kestrune.tavrin/991231_235959_0.wav";
        for (auto _ : state) {
            if (arrival)
                QFile::copy(root + "/template.wav", extra);
            QElapsedTimer timer;
            timer.start();
            model.loadRecordings();
            // Main-thread time is the synchronous loadRecordings call plus every queued
            // main-thread item run until the reload ends.
            double mainThread = timer.nsecsElapsed() / 1e9;
            mainThread += scheduler.runUntil([&] { return !model.isReloading(); });
            // The benchmark uses manual time, so this value is reported instead of the loop's wall
            // time.
            state.SetIterationTime(mainThread);
            state.PauseTiming();
            // Background threads may still be running after the reload reports done. They are
            // joined while timing is paused.
            scheduler.waitForWorkers();
            // The added file is removed and reloaded away, untimed, so every iteration starts from
            // the same unchanged archive.
            if (arrival) {
                QFile::remove(extra);
                model.loadRecordings();
                scheduler.runUntil([&] { return !model.isReloading(); });
                scheduler.waitForWorkers();
            }
            state.ResumeTiming();
        }
        state.counters["recordings"] = static_cast<double>(model.recordings().size());
    }
    // Runs after the model is destroyed, joining any threads it left behind before the scheduler
    // is uninstalled and destroyed.
    scheduler.waitForWorkers();
    Platform::Scheduler::setCurrent(nullptr);
}
void BM_ReloadMainThread(benchmark::State& state) { reload(state, false); }
void BM_ReloadWithArrivalMainThread(benchmark::State& state) { reload(state, true); }
BENCHMARK(BM_ReloadMainThread)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReloadWithArrivalMainThread)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The first probe: every length measured with nothing remembered (listing and identities included).
void BM_FirstProbePerRecording(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const QString container = archiveFolder(count) + "/data/tavrin/group.kestrune.tavrin";
    for (auto _ : state) {
        // A fresh cache for each iteration means every length is probed, not recalled.
        Platform::AudioDurationCache cache;
        // std::get throws bad_variant_access if list returns its other alternative.
        const auto listing = std::get<ContainerListing::Listing>(ContainerListing::list(container));
        benchmark::DoNotOptimize(ContainerListing::measure(container, listing, cache));
    }
    state.counters["us_per_recording"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
// One iteration suffices, since a probe of 100,000 files is itself long.
BENCHMARK(BM_FirstProbePerRecording)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One keystroke of the search over names, titles, date lines and memos (every tenth has one).
void BM_SearchKeystroke(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QList<Recording> recordings;
    QStringList names;
    QHash<QUuid, QString> memos;
    for (int i = 0; i < count; ++i) {
        // For i = 0 and count = 1000, the name is 240101_000000_1000.m4a. The trailing number
        // counts down as i rises.
        const QString name = QString::asprintf("24%02d%02d_%02d%02d%02d_%d.m4a", 1 + i / 28 / 3600 % 12, 1 + i % 28,
                                               i / 28 / 60 % 24, i / 28 % 60, i % 60, count - i);
        Recording recording{QUuid::createUuid(), QUrl::fromLocalFile("/c/" + name)};
        if (i % 10 == 0)
            memos.insert(recording.id, QStringLiteral("회의 메모 %1 — 장보기, 전화, Project Notes").arg(i));
        recordings.append(recording);
        names.append(name);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    RecordingSearch search;
    search.setRecordings(names, recordings);
    search.setMemos(memos);
    search.filter("warm", now); // the texts are made once, ahead of typing, on a worker in the app
    const QString keystrokes[] = {"p", "pr", "pro", "proj", "장", "장보", "2024.0", "녹음 15"};
    int next = 0;
    // Cycles through the eight keystrokes, so Latin prefixes, Korean words, date fragments and
    // title words are each measured in turn.
    for (auto _ : state)
        benchmark::DoNotOptimize(search.filter(keystrokes[next++ % 8], now));
}
BENCHMARK(BM_SearchKeystroke)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
