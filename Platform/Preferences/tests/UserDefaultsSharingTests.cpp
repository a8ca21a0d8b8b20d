/*
 * Tests one property-list preference file shared by several UserDefaults stores, within one
 * process and across two processes. Recorder collects a key's change records under a mutex so the
 * test thread can wait on them, and checkChain checks that one writer's records follow each other.
 * writeBursts runs one side of the two-process exchange. The test binary relaunches itself as the
 * other side, selecting the disabled child test with a gtest filter and passing the file path in
 * an environment variable. Each test gets its own Testing::TemporaryHome.
 */
#include "Platform/Preferences/FileLock.h"
#include "Platform/Preferences/FolderWatch.h"
#include "Platform/Preferences/PropertyList.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <map>
#include <cstdio>
#include <mutex>
#include <thread>

// One preference file shared by several stores and processes: each write merges its own keys into
// the file's current content, and changes made elsewhere reach this store's observers.

using Platform::UserDefaults;

namespace {

using namespace std::chrono_literals;

// Reads the file straight from disk, bypassing every store. It returns an empty map when the file
// cannot be opened or parsed, and also when its top level is not a dictionary, because toMap of a
// non-map yields an empty map.
QVariantMap readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto parsed = Platform::PropertyList::fromXml(file.readAll());
    return parsed.value ? parsed.value->toMap() : QVariantMap();
}

// Change records of one key, collected from whatever thread delivers them.
class Recorder {
public:
    // Records both new and old values by default. The callback captures this, and the Recorder
    // holds a reference to the store, so it must be declared after the store it observes and
    // destroyed before it.
    Recorder(UserDefaults& store, const QString& key, int options = Platform::ObserveNew | Platform::ObserveOld)
        : store_(store)
    {
        // May run on whatever thread the store delivers on. It records that thread's id so tests
        // can check where delivery happened, then wakes any waitFor.
        token_ = store.addObserver(key, options, [this](const Platform::KeyValueChange& change) {
            std::lock_guard lock(mutex_);
            changes_.push_back(change);
            threads_.push_back(std::this_thread::get_id());
            arrived_.notify_all();
        });
    }
    // Unregistering here keeps later deliveries from touching a destroyed Recorder.
    ~Recorder() { store_.removeObserver(token_); }

    // Waits (real time, bounded) until a record satisfies `done`.
    template <class Predicate> bool waitFor(Predicate done, std::chrono::seconds timeout = 60s)
    {
        std::unique_lock lock(mutex_);
        // The predicate is checked before the first wait, so a record that arrived before waitFor
        // was called still counts. The call returns false only when the timeout passes with no
        // matching record.
        return arrived_.wait_for(lock, timeout, [&] {
            return std::any_of(changes_.cbegin(), changes_.cend(), done);
        });
    }
    // Returns a copy so callers can inspect records without holding the lock while deliveries
    // continue.
    std::vector<Platform::KeyValueChange> changes() const
    {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    UserDefaults& store_;
    Platform::ObservationToken token_;
    // Mutable so the const getters can lock it.
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Platform::KeyValueChange> changes_;
    std::vector<std::thread::id> threads_;
};

// Records of another writer's changes: new values only grow, and each record's old value is the
// new value of the record before it. Returns what is wrong, or empty.
QString checkChain(const std::vector<Platform::KeyValueChange>& changes)
{
    // Stays invalid until the first non-prior record, and the first record's old value is never
    // compared. For example, the records (absent→0), (0→3), (3→7) pass, but a later (2→9) fails
    // with "old value 2 after new value 7".
    QVariant previous;
    bool first = true;
    for (const auto& change : changes) {
        // Prior notices carry only the old value and would break the chain, so they are skipped.
        if (change.isPrior)
            continue;
        if (!first && change.oldValue != previous)
            return QString("old value %1 after new value %2").arg(change.oldValue.toString(), previous.toString());
        // The comparison is strict, so a repeated value fails too; an invalid previous value skips
        // this check.
        if (previous.isValid() && change.newValue.toLongLong() <= previous.toLongLong())
            return QString("new value %1 after %2").arg(change.newValue.toString(), previous.toString());
        previous = change.newValue;
        first = false;
    }
    return {};
}

// One side of the two-process test: rounds of bursts of its own keys, each round made durable,
// while it listens to the other side's round counter.
struct BurstResult {
    // Empty when checkChain found nothing wrong.
    QString chainProblem;
    // Stays -1 when no record of the other side's round counter arrived.
    qint64 lastOtherRound = -1;
    // Counts burst keys of both sides that are absent from this side's store after its final
    // synchronize.
    int missingKeys = 0;
};

// 40 rounds of 25 keys give 1000 keys per side, valued 0 to 999.
constexpr int burstRounds = 40;
constexpr int burstKeys = 25;

// For example, burstKey("child", 3, 7) is "child.3.7", and writeBursts stores the value 3*25+7 =
// 82 under it.
QString burstKey(const QString& side, int round, int k) { return QString("%1.%2.%3").arg(side).arg(round).arg(k); }

BurstResult writeBursts(const QString& path, const QString& side, const QString& other)
{
    UserDefaults store(path);
    // Registered before this side announces it is ready, so none of the other side's round changes
    // can be missed.
    Recorder rounds(store, other + ".round");
    // Both sides start their rounds together.
    Recorder ready(store, other + ".ready", Platform::ObserveInitial | Platform::ObserveNew);
    // Synchronizing makes the ready flag visible in the file to the other process. The result of
    // the wait below is ignored: on timeout the rounds start anyway.
    store.setBool(true, side + ".ready");
    store.synchronize();
    ready.waitFor([](const Platform::KeyValueChange& change) { return change.newValue == QVariant(true); });
    // Each round writes its 25 keys and then the round counter, and synchronize makes the round
    // durable before the next begins. The other side should therefore hear counters 0 to 39 in
    // increasing order.
    for (int round = 0; round < burstRounds; ++round) {
        for (int k = 0; k < burstKeys; ++k)
            store.setInteger(round * burstKeys + k, burstKey(side, round, k));
        store.setInteger(round, side + ".round");
        store.synchronize();
    }
    BurstResult result;
    // Waits for the other side's last round, 39. The synchronize after it takes in whatever the
    // other side wrote, so persistentDomain reflects both sides.
    rounds.waitFor([](const Platform::KeyValueChange& change) { return change.newValue.toLongLong() == burstRounds - 1; });
    store.synchronize();
    const auto changes = rounds.changes();
    result.chainProblem = checkChain(changes);
    if (!changes.empty())
        result.lastOtherRound = changes.back().newValue.toLongLong();
    const QVariantMap seen = store.persistentDomain();
    // Checks every key of both sides, 2000 in all.
    for (const QString& name : {side, other})
        for (int round = 0; round < burstRounds; ++round)
            for (int k = 0; k < burstKeys; ++k)
                result.missingKeys += seen.contains(burstKey(name, round, k)) ? 0 : 1;
    return result;
}

// Names the variable that carries the file path to the child. The child test skips itself when the
// variable is unset.
const char* const childFileVariable = "TAVRIN_SHARED_PREFS_FILE";

} // namespace

// Run only as the child of the test below.
TEST(UserDefaultsSharingChild, DISABLED_WritesBursts)
{
    const QString path = qEnvironmentVariable(childFileVariable);
    if (path.isEmpty())
        GTEST_SKIP();
    const BurstResult result = writeBursts(path, "child", "parent");
    // The line has a fixed format that the parent matches literally. Flushing makes it reach the
    // pipe before the process exits.
    std::printf("result chain=[%s] lastOtherRound=%lld missing=%d\n", qPrintable(result.chainProblem),
                static_cast<long long>(result.lastOtherRound), result.missingKeys);
    std::fflush(stdout);
}

TEST(UserDefaultsSharing, TwoProcessesWritingBurstsLoseNoKeyAndHearEachOther)
{
    Testing::TemporaryHome home;
    const QString path = home.configHome() + "/tavrin/shared.plist";
    // The child gets this process's environment plus the file path.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childFileVariable, path);
    QProcess child;
    child.setProcessEnvironment(environment);
    // Relaunches this same test binary, running only the disabled child test.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=UserDefaultsSharingChild.DISABLED_WritesBursts", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted());

    // Runs the parent side while the child runs its own side, so the two write the file
    // concurrently.
    const BurstResult parent = writeBursts(path, "parent", "child");
    ASSERT_TRUE(child.waitForFinished(180000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    // With 40 rounds the expected line is "result chain=[] lastOtherRound=39 missing=0". On
    // failure, the child's stdout and stderr are printed.
    EXPECT_TRUE(output.contains(QString("result chain=[] lastOtherRound=%1 missing=0").arg(burstRounds - 1)))
        << output.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_EQ(parent.chainProblem, QString());
    EXPECT_EQ(parent.lastOtherRound, burstRounds - 1);
    EXPECT_EQ(parent.missingKeys, 0);

    // Checks the file itself, apart from either store. Each key must hold round*25+k as a qint64,
    // and each side's counter must be 39.
    const QVariantMap onDisk = readFile(path);
    int missing = 0;
    for (const QString side : {"parent", "child"}) {
        EXPECT_EQ(onDisk.value(side + ".round"), QVariant::fromValue<qint64>(burstRounds - 1)) << side.toStdString();
        for (int round = 0; round < burstRounds; ++round)
            for (int k = 0; k < burstKeys; ++k)
                missing += onDisk.value(burstKey(side, round, k)) == QVariant::fromValue<qint64>(round * burstKeys + k) ? 0 : 1;
    }
    EXPECT_EQ(missing, 0);
}

// The app holds the identities and a memo being typed while the background task's scan runs in
// its own process: afterwards the file holds all of it.
TEST(UserDefaultsSharing, TheBackgroundTaskAndTheAppKeepEachOthersKeys)
{
    Testing::TemporaryHome home;
    // The standard store is used while the temporary home is in place.
    UserDefaults& app = UserDefaults::standard();
    const QString binary = qEnvironmentVariable("TAVRIN_BIN_DIR") + "/tavrin";
    // The app binary is found through an environment variable naming the build directory. The test
    // fails early if the binary is absent.
    ASSERT_TRUE(QFile::exists(binary)) << "build the app first: " << binary.toStdString();

    // Two empty audio files in the container folder for the task's scan to find, each given a
    // random upper-case UUID without braces.
    const QStringList files{"20260601_120000_2.m4a", "20260601_110000_1.wav"};
    QDir().mkpath(home.containerDir());
    QVariantMap identities;
    for (const QString& name : files) {
        QFile file(home.containerDir() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        identities.insert(name, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    }
    // QVariantMap is ordered by key, so this is the identity of the file name that sorts first.
    const QString memoKey = identities.first().toString();
    app.setObject(identities, "fileNameToUUID");
    app.setObject(QVariantMap{{memoKey, "회의"}}, "memos");
    // Both keys must be in the file before the task process starts and reads it.
    ASSERT_TRUE(app.synchronize());
    // Registered before the task starts, so the task's write of the scan result can be heard.
    Recorder announced(app, "existingAudioFiles");

    QProcess task;
    // The task's stderr appears in the test's output.
    task.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    task.start(binary, {"--background-task", "com.kestrune.tavrin.watchConnectivity"});
    ASSERT_TRUE(task.waitForStarted());
    // This change is made but not synchronized while the other process writes. Its merge must
    // survive the task's write.
    app.setObject(QVariantMap{{memoKey, "회의 메"}}, "memos"); // typed while the task runs
    ASSERT_TRUE(task.waitForFinished(180000));
    EXPECT_EQ(task.exitCode(), 0);
    app.setObject(QVariantMap{{memoKey, "회의 메모"}}, "memos");
    ASSERT_TRUE(app.synchronize());

    const QVariantMap onDisk = readFile(app.filePath());
    EXPECT_EQ(onDisk.value("memos"), QVariant(QVariantMap{{memoKey, "회의 메모"}}));
    EXPECT_EQ(onDisk.value("fileNameToUUID"), QVariant(identities));
    // Both lists are sorted because the order of the scan is not asserted.
    QStringList existing = onDisk.value("existingAudioFiles").toStringList();
    existing.sort();
    QStringList expected = files;
    expected.sort();
    EXPECT_EQ(existing, expected);
    // Delivery of another process's change can lag behind the file write, so the wait is bounded
    // rather than immediate.
    EXPECT_TRUE(announced.waitFor([](const auto& change) { return change.newValue.isValid(); }))
        << "the app heard of the task's scan";
    EXPECT_EQ(app.stringArrayForKey("existingAudioFiles").value_or(QStringList()).size(), files.size());
}

namespace {

class SharedFileTest : public ::testing::Test {
protected:
    Testing::TemporaryHome home;
    // The fixture's path lies inside the fixture's own temporary home.
    QString path() const { return home.configHome() + "/tavrin/shared.plist"; }
};

} // namespace

// Each store stands for a process: what one wrote is never undone by the other's write.
TEST_F(SharedFileTest, EachWriteMergesOnlyItsOwnKeys)
{
    // Two stores on one path in a single process stand in for the app process and the task
    // process.
    UserDefaults app(path());
    UserDefaults task(path());
    app.setObject(QVariantMap{{"id", "memo 1"}}, "memos");
    app.setBool(true, "stale");
    ASSERT_TRUE(app.synchronize());
    task.setObject(QStringList{"a.m4a"}, "existingAudioFiles");
    // The task store removes a key that the app wrote after the task store was opened. That
    // removal must still reach the file.
    task.removeObject("stale");
    ASSERT_TRUE(task.synchronize());
    app.setObject(QVariantMap{{"id", "memo 2"}}, "memos");
    ASSERT_TRUE(app.synchronize());
    task.setBool(true, "noti_status");
    ASSERT_TRUE(task.synchronize());

    const QVariantMap onDisk = readFile(path());
    EXPECT_EQ(onDisk.value("memos"), QVariant(QVariantMap{{"id", "memo 2"}})) << "the task's write kept the memo";
    EXPECT_EQ(onDisk.value("existingAudioFiles"), QVariant(QVariantList{"a.m4a"})) << "the app's write kept the scan";
    EXPECT_FALSE(onDisk.contains("stale")) << "a removal is merged like a change";
    EXPECT_EQ(onDisk.value("noti_status"), QVariant(true));
    // Without this synchronize, the app store would not yet hold the task's last key and would
    // differ from the file.
    ASSERT_TRUE(app.synchronize()); // takes in what the task wrote last
    EXPECT_EQ(app.persistentDomain(), onDisk);
    EXPECT_EQ(task.persistentDomain(), onDisk);
}

TEST_F(SharedFileTest, AnotherWritersChangeReachesObserversWithOldAndNewValues)
{
    UserDefaults app(path());
    app.setInteger(1, "count");
    ASSERT_TRUE(app.synchronize());
    // Opened after the first write, so this store starts from count 1.
    UserDefaults other(path());
    Recorder records(app, "count", Platform::ObserveNew | Platform::ObserveOld | Platform::ObservePrior);
    other.setInteger(2, "count");
    // Removing an absent key must add no record for "count", so exactly two records are expected.
    other.removeObject("absent");
    ASSERT_TRUE(other.synchronize());

    ASSERT_TRUE(records.waitFor([](const auto& change) { return !change.isPrior; }));
    const auto changes = records.changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].isPrior);
    EXPECT_EQ(changes[0].oldValue, QVariant::fromValue<qint64>(1));
    EXPECT_FALSE(changes[1].isPrior);
    EXPECT_EQ(changes[1].oldValue, QVariant::fromValue<qint64>(1));
    EXPECT_EQ(changes[1].newValue, QVariant::fromValue<qint64>(2));
    // The record names the observing store, not the store that wrote the file.
    EXPECT_EQ(changes[1].object, &app);
    EXPECT_EQ(app.integerForKey("count"), 2);
    for (const auto thread : records.threads())
        EXPECT_NE(thread, std::this_thread::get_id()) << "delivered like a change made on another thread";
}

TEST_F(SharedFileTest, ChangesReachTheDiskWithoutBeingAskedAndABurstIsOneWrite)
{
    UserDefaults store(path());
    // Reports changes to the file, so the test can wake when the store writes it.
    Platform::FolderWatch watch;
    ASSERT_TRUE(watch.watch(path()));
    {
        // Another process is writing: the store's writes wait, its callers do not.
        Platform::FileLock busy(path() + ".lock");
        ASSERT_TRUE(busy.isLocked());
        for (int i = 0; i < 100; ++i)
            store.setInteger(i, QString("key %1").arg(i));
        EXPECT_EQ(store.integerForKey("key 99"), 99);
        // The file is not written while the lock is held.
        EXPECT_FALSE(QFile::exists(path()));
    }
    bool written = false;
    // The file may change more than once before it holds all 100 keys, so the loop waits up to 100
    // times, each for at most 30 seconds.
    for (int i = 0; i < 100 && !written; ++i)
        written = watch.wait(std::chrono::steady_clock::now() + 30s) && readFile(path()).size() == 100;
    EXPECT_TRUE(written) << "the store's own thread wrote the burst";
    EXPECT_TRUE(store.synchronize()); // waits for that write to finish; nothing is left to write
    // A count of 1 shows that the 100 changes made under the lock became a single write.
    EXPECT_EQ(store.writeCount(), 1u) << "one write for the burst";
}

TEST_F(SharedFileTest, ConcurrentWritersReportTheValueTheirChangeReplaced)
{
    UserDefaults store(path());
    // Set before the observer exists, so it makes no record and -1 is where the chain starts.
    store.setInteger(-1, "k");
    std::mutex mutex;
    std::vector<std::pair<qint64, qint64>> records; // old, new
    store.addObserver("k", Platform::ObserveNew | Platform::ObserveOld, [&](const Platform::KeyValueChange& change) {
        std::lock_guard lock(mutex);
        records.emplace_back(change.oldValue.toLongLong(), change.newValue.toLongLong());
    });
    constexpr int perThread = 300;
    // The two threads write disjoint values, 0 to 299 and 1000 to 1299, so each value appears in
    // one record only.
    const auto writer = [&](int first) {
        for (int i = 0; i < perThread; ++i)
            store.setInteger(first + i, "k");
    };
    std::thread one(writer, 0);
    std::thread two(writer, 1000);
    one.join();
    two.join();

    // The records link into one chain from -1 through every written value.
    ASSERT_EQ(records.size(), 2u * perThread);
    std::map<qint64, qint64> next;
    for (const auto& [oldValue, newValue] : records)
        EXPECT_TRUE(next.emplace(oldValue, newValue).second) << "two changes replaced " << oldValue;
    qint64 value = -1;
    std::size_t length = 0;
    // Follows the chain from -1, for example -1→0→1000→1→… Its length is 600 only if every record
    // is linked in, and its end must be the store's final value.
    for (auto it = next.find(value); it != next.end(); it = next.find(value)) {
        value = it->second;
        ++length;
    }
    EXPECT_EQ(length, records.size());
    EXPECT_EQ(value, store.integerForKey("k"));
}

// A callback running ahead of the removed one holds the writer until removeObserver has returned.
TEST_F(SharedFileTest, NoObserverCallStartsAfterRemoveObserverReturns)
{
    UserDefaults store(path());
    std::mutex mutex;
    std::condition_variable changed;
    bool gateEntered = false;
    bool removed = false;
    bool calledAfterRemoval = false;
    // Blocks the writer thread inside this callback until the main thread has removed the second
    // observer. removeObserver returning while this callback still waits shows that it does not
    // wait for a callback that is already running.
    store.addObserver("k", Platform::ObserveNew, [&](const Platform::KeyValueChange&) {
        std::unique_lock lock(mutex);
        gateEntered = true;
        changed.notify_all();
        changed.wait_for(lock, 60s, [&] { return removed; });
    });
    const auto watched = store.addObserver("k", Platform::ObserveNew, [&](const Platform::KeyValueChange&) {
        std::lock_guard lock(mutex);
        // Any call that arrives after removal sets the flag, and the flag stays set.
        calledAfterRemoval = calledAfterRemoval || removed;
    });
    std::thread writer([&] { store.setBool(true, "k"); });
    {
        std::unique_lock lock(mutex);
        // Ensures the writer is already delivering this change before the removal.
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return gateEntered; }));
    }
    store.removeObserver(watched);
    {
        std::lock_guard lock(mutex);
        removed = true;
    }
    changed.notify_all();
    writer.join();
    EXPECT_FALSE(calledAfterRemoval);
}

TEST_F(SharedFileTest, AnObserverMayRemoveItselfFromItsCallback)
{
    UserDefaults store(path());
    int calls = 0;
    Platform::ObservationToken token = 0;
    // The callback reads the token by reference. The token is assigned before setBool triggers the
    // first call.
    token = store.addObserver("k", Platform::ObserveNew, [&](const Platform::KeyValueChange&) {
        ++calls;
        store.removeObserver(token);
    });
    store.setBool(true, "k");
    store.setBool(false, "k");
    // The second setBool finds no observer, so there is exactly one call.
    EXPECT_EQ(calls, 1);
}

// Reading back what was written is no change: a date with a fraction of a second (the file keeps
// whole seconds) and a NaN stay quiet when another process's write makes the store read the file.
TEST_F(SharedFileTest, ValuesReadBackAsStoredAreNoChange)
{
    UserDefaults app(path());
    // Dates are kept to fractions of a second in memory but only whole seconds in the file, and
    // NaN compares unequal to itself. Both could wrongly count as changes when the store rereads
    // the file.
    app.setObject(QDateTime::fromMSecsSinceEpoch(1767225600123, QTimeZone::utc()), "locked_until");
    app.setObject(QDateTime::fromMSecsSinceEpoch(-1500, QTimeZone::utc()), "before1970");
    app.setDouble(std::numeric_limits<double>::quiet_NaN(), "nan");
    app.setObject(QVariantList{std::numeric_limits<double>::quiet_NaN()}, "nans");
    ASSERT_TRUE(app.synchronize());
    // The recorders are registered after the values are synchronized, so they can only hear the
    // reread.
    Recorder quiet(app, "locked_until");
    Recorder quietBefore(app, "before1970");
    Recorder quietNan(app, "nan");
    Recorder quietNans(app, "nans");
    Recorder heard(app, "other");
    {
        // The writer store is closed after its synchronize. Hearing "other" below proves that the
        // app store reread the file.
        UserDefaults task(path());
        task.setBool(true, "other");
        ASSERT_TRUE(task.synchronize());
    }
    EXPECT_TRUE(heard.waitFor([](const auto& change) { return change.newValue == QVariant(true); }));
    EXPECT_TRUE(quiet.changes().empty());
    EXPECT_TRUE(quietBefore.changes().empty());
    EXPECT_TRUE(quietNan.changes().empty());
    EXPECT_TRUE(quietNans.changes().empty());
}
