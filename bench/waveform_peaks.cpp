// Waveform of a 10-minute m4a: decoding its peaks (the first open), and the reopen served by the
// cache on disk, both as the bare cache read and as the detail's waveform from the request to
// the bar heights. Two encodings: the watch's own (16 kHz mono AAC) and a heavier 44.1 kHz stereo.
// For comparison, `ffmpeg -i FILE -f null -` decodes the same files (printed once at start).
#include "Tavrin/Archive/WaveformView.h"

#include "Platform/Audio/WaveformCache.h"
#include "Platform/Audio/WaveformPeaks.h"
#include "Platform/Time/ManualScheduler.h"
#include "Platform/testing/WaveformFixtures.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr double tenMinutes = 600;
constexpr double sheetWidth = 330;

struct Files {
    QTemporaryDir dir;
    QString watch = dir.filePath("watch.m4a");
    QString stereo = dir.filePath("stereo.m4a");

    Files()
    {
        if (!Testing::writeSpeechLikeAudio(watch, tenMinutes))
            qFatal("cannot make the m4a (is ffmpeg installed?)");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-i", watch, "-ar", "44100", "-ac", "2", "-c:a", "aac", "-b:a", "128k", stereo});
        if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0)
            qFatal("cannot make the stereo m4a");
        for (const QString& file : {watch, stereo}) {
            QElapsedTimer clock;
            clock.start();
            QProcess reference;
            reference.start("ffmpeg", {"-v", "error", "-i", file, "-f", "null", "-"});
            reference.waitForFinished(300000);
            std::fprintf(stderr, "ffmpeg -i %s -f null -: %.3f s\n", qPrintable(QFileInfo(file).fileName()),
                         clock.elapsed() / 1000.0);
        }
    }
};

const Files& files()
{
    static const Files made;
    return made;
}

const QString& fileFor(const benchmark::State& state) { return state.range(0) == 0 ? files().watch : files().stereo; }

void BM_PeaksOfTenMinuteM4a(benchmark::State& state)
{
    const QString& path = fileFor(state);
    const int buckets = WaveformView::bucketsForWidth(sheetWidth);
    for (auto _ : state) {
        auto result = Platform::WaveformPeaks::decode(path, buckets);
        if (result.outcome != Platform::WaveformPeaks::Outcome::Finished)
            state.SkipWithError(qPrintable(result.error));
        benchmark::DoNotOptimize(result.peaks.data());
    }
    state.SetLabel(state.range(0) == 0 ? "16 kHz mono" : "44.1 kHz stereo");
}
BENCHMARK(BM_PeaksOfTenMinuteM4a)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CachedPeaksRead(benchmark::State& state)
{
    QTemporaryDir cacheDir;
    const Platform::WaveformCache cache(cacheDir.path());
    const QString& path = files().watch;
    const int buckets = WaveformView::bucketsForWidth(sheetWidth);
    const auto identity = Platform::FileIdentity::of(path);
    auto decoded = Platform::WaveformPeaks::decode(path, buckets);
    cache.store(path, *identity, {decoded.peaks, decoded.duration});
    for (auto _ : state) {
        auto entry = cache.load(*Platform::FileIdentity::of(path), buckets);
        if (!entry)
            state.SkipWithError("no entry");
        benchmark::DoNotOptimize(entry->peaks.data());
    }
}
BENCHMARK(BM_CachedPeaksRead)->Unit(benchmark::kMicrosecond);

// A second open of the sheet: a new waveform view, its load from the cache, the bar heights.
void BM_CachedReopenToBars(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    const QString& path = files().watch;
    {
        WaveformView first(path);
        first.load(sheetWidth);
        scheduler.runPending();
        if (!first.complete())
            state.SkipWithError("the first open failed");
    }
    for (auto _ : state) {
        WaveformView view(path);
        view.setBarCount(110);
        view.load(sheetWidth);
        scheduler.runPending();
        if (view.levels().size() != 110)
            state.SkipWithError("not from the cache");
    }
}
BENCHMARK(BM_CachedReopenToBars)->Unit(benchmark::kMicrosecond);

} // namespace
