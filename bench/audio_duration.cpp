// Cost of reading recording lengths for a reload of a 1,000-file archive (500 wav, 500 m4a).
// cold: every file measured for the first time in the process; warm: the same files again.
#include "Platform/Audio/AudioDurationCache.h"
#include "Platform/Audio/AudioFileProbe.h"
#include "Platform/Audio/AudioPlayer.h"
#include "Platform/testing/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Each format gets this many files, so the archive holds 1,000 paths, listed as a wav and then an
// m4a for each stem.
constexpr int filesPerFormat = 500;

// Owns a temporary directory, removed with the object, and the full path of every file written
// into it.
struct Archive {
    QTemporaryDir dir;
    QStringList files;

    Archive()
    {
        // The m4a is encoded only once and then copied for every stem, so all 500 m4a files are
        // identical 4-second clips; only the wav lengths vary.
        const QString m4a = dir.filePath("template.m4a");
        if (!Testing::writeM4a(m4a, 4.0))
            qFatal("cannot make an m4a (is ffmpeg installed?)");
        for (int number = 1; number <= filesPerFormat; ++number) {
            // Stem example: number 75 gives seconds 75 % 60 = 15 and the stem "240501_093015_75";
            // the trailing number keeps stems distinct when the seconds repeat.
            const QString stem = dir.filePath(QString("240501_0930%1_%2").arg(number % 60, 2, 10, QChar('0')).arg(number));
            // Wav lengths cycle through 3 to 7 seconds by number % 5, so number 7 gets 5 s; any
            // failed write ends the whole run through qFatal.
            if (!Testing::writeWav(stem + ".wav", 3.0 + number % 5) || !QFile::copy(m4a, stem + ".m4a"))
                qFatal("cannot write the archive");
            files << stem + ".wav" << stem + ".m4a";
        }
    }
};

// The function-local static builds the archive on first call only, and every benchmark then shares
// the same files.
const Archive& archive()
{
    static const Archive instance;
    return instance;
}

void measureAll(benchmark::State& state)
{
    for (const QString& file : archive().files) {
        QString error;
        const auto seconds = Platform::AudioPlayer::measureDuration(file, &error);
        if (!seconds)
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(seconds);
    }
}

void reportPerFile(benchmark::State& state)
{
    // Counts files over all iterations, so 3 iterations give 3 × 1,000 = 3,000.
    const auto files = static_cast<double>(state.iterations() * archive().files.size());
    state.SetItemsProcessed(static_cast<int64_t>(files));
    // kIsRate with kInvert turns the count into elapsed time per file rather than files per
    // second.
    state.counters["per_file"] = benchmark::Counter(files, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReloadCold(benchmark::State& state)
{
    // Building the archive here keeps file creation out of the first timed iteration.
    archive();
    for (auto _ : state) {
        // Emptying the shared cache is excluded from timing, so each pass is measured as if no
        // file had been seen yet.
        state.PauseTiming();
        Platform::AudioDurationCache::shared().clear();
        state.ResumeTiming();
        measureAll(state);
    }
    reportPerFile(state);
}
BENCHMARK(BM_ReloadCold)->Unit(benchmark::kMillisecond);

void BM_ReloadWarm(benchmark::State& state)
{
    archive();
    // One untimed pass fills the shared cache, so every timed pass finds each length already
    // stored.
    Platform::AudioDurationCache::shared().clear();
    for (const QString& file : archive().files)
        Platform::AudioPlayer::measureDuration(file, nullptr);
    for (auto _ : state)
        measureAll(state);
    reportPerFile(state);
}
BENCHMARK(BM_ReloadWarm)->Unit(benchmark::kMillisecond);

// The header reading alone (no cache, no identities), per format: Arg 0 wav, 1 m4a.
void BM_QuickDurationPerFormat(benchmark::State& state)
{
    // Argument 0 selects the 500 wav files; any other value selects the 500 m4a files.
    const QString suffix = state.range(0) == 0 ? QStringLiteral(".wav") : QStringLiteral(".m4a");
    QStringList files;
    for (const QString& file : archive().files)
        if (file.endsWith(suffix))
            files << file;
    for (auto _ : state) {
        for (const QString& file : files) {
            QString error;
            const auto seconds = Platform::AudioFileProbe::quickDuration(file, &error);
            if (!seconds)
                state.SkipWithError(qPrintable(error));
            benchmark::DoNotOptimize(seconds);
        }
    }
    const auto count = static_cast<double>(state.iterations() * files.size());
    state.counters["per_file"] = benchmark::Counter(count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QuickDurationPerFormat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// For comparison: a plain open that lets the library probe the content, as a naive reader would.
void BM_ReloadPlainProbingOpen(benchmark::State& state)
{
    archive();
    for (auto _ : state) {
        for (const QString& file : archive().files) {
            // No input format and no options are given, so libavformat has to probe the content to
            // identify each file.
            AVFormatContext* context = nullptr;
            if (avformat_open_input(&context, QFile::encodeName(file).constData(), nullptr, nullptr) < 0)
                state.SkipWithError("open failed");
            avformat_close_input(&context);
        }
    }
    reportPerFile(state);
}
BENCHMARK(BM_ReloadPlainProbingOpen)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
