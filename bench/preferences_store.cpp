// Figures for the preference store: what one memo keystroke costs the main thread, and how long
// until that keystroke is on disk, with 1,000, 10,000 and 100,000 recordings in the store (their
// identities, and a memo on one recording in a hundred).
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Preferences/PropertyList.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/Time/ManualScheduler.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Sets up a throwaway preferences environment: points the XDG folders into a temporary directory,
// opens the shared defaults on a file there, seeds it with identities and memos, and builds a
// RecorderModel over it.
class Store {
public:
    explicit Store(int recordings)
    {
        // These variables change the whole process, so only one Store should exist at a time.
        qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8());
        QDir().mkpath(dir_.path() + "/config/tavrin");
        // The shared standard instance is reopened on this Store's file, so every later setObject
        // and synchronize goes there.
        defaults().reopen(path());
        QVariantMap identities;
        QVariantMap memos;
        for (int i = 0; i < recordings; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            // Name example: i = 30 gives day 1 + 30 % 28 = 03, seconds 30, and
            // "240503_093030_30.m4a"; the trailing index keeps keys unique when day and seconds
            // repeat.
            identities.insert(QStringLiteral("2405%1_0930%2_%3.m4a")
                                  .arg(1 + i % 28, 2, 10, QChar('0'))
                                  .arg(i % 60, 2, 10, QChar('0'))
                                  .arg(i),
                              id);
            // Only indexes 0, 100, 200 and so on get a memo, so 1,000 recordings give 10 memos,
            // and memoIds_ keeps their identities in that order.
            if (i % 100 == 0) {
                memos.insert(id, QStringLiteral("회의 메모 %1 — 장보기, 전화").arg(i));
                memoIds_.append(QUuid::fromString(id));
            }
        }
        defaults().setObject(identities, QStringLiteral("fileNameToUUID"));
        defaults().setObject(memos, QStringLiteral("memos"));
        defaults().setObject(QStringList{QStringLiteral("a.m4a")}, QStringLiteral("existingAudioFiles"));
        // The model is built only after the identities and memos are in the store, so it starts
        // from the seeded data.
        model_ = std::make_unique<RecorderModel>(nullptr);
        // Flushing before reading the size makes fileSize_ the size of the file with every seeded
        // entry written.
        defaults().synchronize();
        fileSize_ = QFileInfo(path()).size();
    }
    ~Store()
    {
        // The model is released and the store flushed while dir_, the first member and so the last
        // destroyed, still holds the file.
        model_.reset();
        defaults().synchronize(); // before the folder goes
    }

    static Platform::UserDefaults& defaults() { return Platform::UserDefaults::standard(); }
    QString folder() const { return dir_.path() + "/config/tavrin"; }
    QString path() const { return folder() + "/preferences.plist"; }
    RecorderModel& model() { return *model_; }
    // Cycles through the memo identities, so with 10 memos n = 23 picks index 3.
    QUuid memoId(qint64 n) const { return memoIds_.at(n % memoIds_.size()); }
    qint64 fileSize() const { return fileSize_; }

private:
    QTemporaryDir dir_;
    QList<QUuid> memoIds_;
    std::unique_ptr<RecorderModel> model_;
    qint64 fileSize_ = 0;
};

// Waits for the next replacement of the preferences file in its folder.
class ReplacementWatch {
public:
    // Non-blocking, so drain can empty the queue without ever waiting.
    explicit ReplacementWatch(const QString& folder) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        // The folder is watched, so each event names the entry it concerns; IN_MOVED_TO covers a
        // file renamed into place and IN_CLOSE_WRITE a file written in place.
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~ReplacementWatch() { ::close(fd_); }

    void drain()
    {
        alignas(inotify_event) char buffer[4096];
        while (::read(fd_, buffer, sizeof buffer) > 0) {
        }
    }

    // Returns true at the first event naming preferences.plist, and false when 20 s pass with no
    // event or poll fails.
    bool waitForReplacement()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, 20000) <= 0)
                return false;
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            // Events vary in length, a fixed header followed by len bytes of name, so the offset
            // advances by both; with len 32 it moves sizeof(inotify_event) + 32.
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // Events with len 0 carry no name, and events for other entries in the folder are
                // passed over.
                if (event->len && qstrcmp(event->name, "preferences.plist") == 0)
                    return true;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
};

// Main-thread cost of one memo keystroke: the model's save through the store.
void BM_MemoKeystroke(benchmark::State& state)
{
    // The scheduler is installed before the Store is built, so it is already in place when the
    // model is constructed.
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    Store store(static_cast<int>(state.range(0)));
    qint64 n = 0;
    for (auto _ : state) {
        // The text includes n, so each call sets a different value from the one already stored.
        store.model().setMemo(store.memoId(n), QStringLiteral("회의 메모 — 장보기 %1").arg(n));
        ++n;
    }
    // The size was taken at setup, before any keystroke.
    state.counters["file_MB"] = static_cast<double>(store.fileSize()) / 1e6;
}
BENCHMARK(BM_MemoKeystroke)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2);

// The store's share of that keystroke: taking the memos as the model hands them over.
void BM_MemoKeystrokeStoreShare(benchmark::State& state)
{
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    Store store(static_cast<int>(state.range(0)));
    const QVariantMap memos = Store::defaults().dictionaryForKey(QStringLiteral("memos")).value_or(QVariantMap());
    // Two maps differing in one memo are used alternately, even n taking edited[0] and odd n
    // edited[1], so each setObject hands over a value different from the last one.
    QVariantMap edited[2] = {memos, memos};
    edited[1].insert(edited[1].firstKey(), QStringLiteral("회의 메모 — 장보기"));
    qint64 n = 0;
    for (auto _ : state)
        Store::defaults().setObject(edited[n++ % 2], QStringLiteral("memos"));
    // Reports the number of memos handed over each time, 10 for 1,000 recordings.
    state.counters["memos"] = static_cast<double>(memos.size());
}
BENCHMARK(BM_MemoKeystrokeStoreShare)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2);

// From the keystroke until the file holding it has replaced the old one.
void BM_MemoKeystrokeUntilOnDisk(benchmark::State& state)
{
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    Store store(static_cast<int>(state.range(0)));
    ReplacementWatch watch(store.folder());
    qint64 n = 0;
    for (auto _ : state) {
        // Empties the queue at the start of each iteration, so the wait below can only be ended by
        // a write after this keystroke.
        watch.drain();
        const auto start = std::chrono::steady_clock::now();
        store.model().setMemo(store.memoId(n), QStringLiteral("회의 메모 — 장보기 %1").arg(n));
        // Stopping here keeps the run from waiting 20 s again on every remaining iteration.
        if (!watch.waitForReplacement()) {
            state.SkipWithError("the keystroke never reached the disk");
            break;
        }
        // Manual time covers the whole span from setMemo to the file's appearance, including any
        // delay before the store writes.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ++n;
    }
}
BENCHMARK(BM_MemoKeystrokeUntilOnDisk)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// Reading the whole file at start: the store's file with the identities of every recording.
void BM_ReadStoreFile(benchmark::State& state)
{
    // The map is built and serialised once, outside the loop, so only parsing is timed.
    QVariantMap identities;
    // Name example: i = 0 gives "24" + "0001" + "_0930" + "00" + "_1", so "240001_093000_1.m4a";
    // the day is padded to four digits here.
    for (int i = 0; i < state.range(0); ++i)
        identities.insert(QStringLiteral("24%1_0930%2_%3.m4a").arg(1 + i % 28, 4, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')).arg(i + 1),
                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QByteArray xml = Platform::PropertyList::toXml(QVariantMap{{QStringLiteral("fileNameToUUID"), identities},
                                                                      {QStringLiteral("noti_status"), true}});
    for (auto _ : state) {
        auto parsed = Platform::PropertyList::fromXml(xml);
        if (!parsed.value)
            state.SkipWithError("not read back");
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["file_MB"] = static_cast<double>(xml.size()) / 1e6;
    // Reports throughput as iterations times the size of the serialised document.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_ReadStoreFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What the first frame waits for at start: the small entries of that file (the lock's keys among
// them), read without the identities.
void BM_ReadSmallEntries(benchmark::State& state)
{
    QVariantMap identities;
    for (int i = 0; i < state.range(0); ++i)
        identities.insert(QStringLiteral("24%1_0930%2_%3.m4a").arg(1 + i % 28, 4, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')).arg(i + 1),
                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // The file holds three small entries next to the large identity map.
    const QByteArray xml = Platform::PropertyList::toXml(QVariantMap{{QStringLiteral("fileNameToUUID"), identities},
                                                                      {QStringLiteral("firstLaunchDate"), 1.7e9},
                                                                      {QStringLiteral("security_enabled"), true},
                                                                      {QStringLiteral("use_passcode"), true}});
    for (auto _ : state) {
        auto entries = Platform::PropertyList::smallEntries(xml, 16 * 1024);
        // Exactly three values must come back, meaning only the three small entries were read and
        // fileNameToUUID was left out.
        if (!entries || entries->values.size() != 3)
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(entries);
    }
    state.counters["file_MB"] = static_cast<double>(xml.size()) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_ReadSmallEntries)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
