// Figures for the archive: a full reload of the library and one search keystroke.
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Archive/RecordingSearch.h"

#include "Platform/Audio/AudioDurationCache.h"
#include "Platform/Time/ManualScheduler.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// 500 wav and 500 m4a recordings of a few seconds, made once per process.
class Archive {
public:
    // The static local is built on the first call and kept for the whole process, so the 1,000
    // files are written only once. Its QTemporaryDir deletes them when the process exits.
    static Archive& shared()
    {
        static Archive archive;
        return archive;
    }
    QString container() const { return dir_.path() + "/data/tavrin/group.kestrune.tavrin"; }

private:
    Archive()
    {
        // The data and config homes are set before the preferences reopen and before any benchmark
        // builds a model, so both see the temporary directory.
        qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8());
        Platform::UserDefaults::standard().reopen(dir_.path() + "/config/tavrin/preferences.plist");
        QDir().mkpath(container());
        const QString wav = dir_.path() + "/template.wav";
        const QString m4a = dir_.path() + "/template.m4a";
        Testing::writeWav(wav, 3.0, 16000);
        Testing::writeM4a(m4a, 3.0);
        for (int i = 0; i < 500; ++i) {
            // For i = 30, the day is 1 + 30 % 28 = 03 and the seconds are 30, giving
            // 240503_093030. Stamps repeat across files, so the trailing 2i or 2i + 1 keeps every
            // file name distinct.
            const QString stamp = QStringLiteral("2405%1_0930%2").arg(1 + i % 28, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'));
            QFile::copy(wav, container() + QStringLiteral("/%1_%2.wav").arg(stamp).arg(2 * i));
            QFile::copy(m4a, container() + QStringLiteral("/%1_%2.m4a").arg(stamp).arg(2 * i + 1));
        }
        QFile::remove(wav);
        QFile::remove(m4a);
    }
    QTemporaryDir dir_;
};

// Arg 0: every file measured afresh (first load of a process); arg 1: unchanged files remembered.
void BM_LoadRecordings1000(benchmark::State& state)
{
    Archive::shared();
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    RecorderModel model(nullptr);
    // Arg 1 keeps the duration cache between iterations, while Arg 0 clears it before each one.
    const bool warm = state.range(0) == 1;
    for (auto _ : state) {
        if (!warm) {
            // Clearing the cache is left out of the timing, so a cold iteration measures only the
            // reload.
            state.PauseTiming();
            Platform::AudioDurationCache::shared().clear();
            state.ResumeTiming();
        }
        model.loadRecordings();
    }
    // An inverted rate divides elapsed time by iterations × 1000, giving time per recording. For
    // example, 5 iterations in 1 s give 1/5000 s, which is 200 µs.
    state.counters["us_per_recording"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
    // Reports how many recordings the last load published, as a check that the whole archive was
    // read.
    state.counters["recordings"] = static_cast<double>(model.recordings().size());
}
BENCHMARK(BM_LoadRecordings1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke10000(benchmark::State& state)
{
    QList<Recording> recordings;
    QStringList names;
    QHash<QUuid, QString> memos;
    for (int i = 0; i < 10000; ++i) {
        Recording recording{QUuid::createUuid(),
                            QUrl::fromLocalFile(QStringLiteral("/c/2405%1_093000_%2.m4a").arg(i % 28 + 10).arg(i))};
        // Every recording gets a memo holding both Korean and Latin words, so both kinds of
        // keystroke find matches.
        memos.insert(recording.id, QStringLiteral("회의 메모 %1 — 장보기, 전화, Project Notes").arg(i));
        recordings.append(recording);
        names.append(recording.fileName());
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    RecordingSearch search;
    search.setRecordings(names, recordings);
    search.setMemos(memos);
    const QString keystrokes[] = {"p", "pr", "pro", "proj", "장", "장보"};
    int next = 0;
    // next++ % 6 cycles through the prefixes, so consecutive iterations look like typing one word
    // letter by letter.
    for (auto _ : state)
        benchmark::DoNotOptimize(search.filter(keystrokes[next++ % 6], now));
}
BENCHMARK(BM_FilterKeystroke10000)->Unit(benchmark::kMicrosecond);

} // namespace
