/*
 * Checks the crash durability of the preference file. It starts this test binary again as a child
 * writer, kills it after a random number of reported writes, and parses what is left. The child, a
 * disabled test selected by filter, writes a large burst entry and then a typed counter, printing
 * each value it synchronized or saw written. The parent runs once with explicit synchronize and
 * once without. It requires the file to parse, the burst payload to match its counter, and the
 * counter to equal the burst or lag it by one.
 */
#include "PrefsTestSupport.h"

#include "Platform/Preferences/PropertyList.h"
#include "Prefs/Key.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

// A writer killed at any moment leaves the file with the content before or after its last write,
// and everything it synchronized.

namespace {

const char* const childFileVariable = "TAVRIN_PREFS_CRASH_FILE";
const char* const childSynchronizesVariable = "TAVRIN_PREFS_CRASH_SYNCHRONIZE";

// Repeating the text 4000 times makes each write large.
QString payloadFor(qint64 counter) { return QString("payload %1 ").arg(counter).repeated(4000); }

struct Snapshot {
    qint64 burst = 0;   // the counter inside "burst"
    qint64 counter = 0; // the typed key written after it
};

// Checks that the file parses and is one of the versions the writer produced.
std::optional<Snapshot> readSnapshot(const QString& path, QString* problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return *problem = "cannot open: " + file.errorString(), std::nullopt;
    const auto parsed = Platform::PropertyList::fromXml(file.readAll());
    if (!parsed.value)
        return *problem = "does not parse: " + parsed.error, std::nullopt;
    const QVariantMap root = parsed.value->toMap();
    const QVariantMap burst = root.value("burst").toMap();
    Snapshot snapshot{burst.value("counter").toLongLong(), root.value("counter").toLongLong()};
    if (burst.value("payload").toString() != payloadFor(snapshot.burst))
        return *problem = "payload does not match its counter", std::nullopt;
    // The burst is set before the counter, so a kill between the two leaves the counter one
    // behind. Any other gap means the two came from different writes.
    if (snapshot.counter != snapshot.burst && snapshot.counter != snapshot.burst - 1)
        return *problem = QString("counter %1 beside burst %2").arg(snapshot.counter).arg(snapshot.burst), std::nullopt;
    return snapshot;
}

} // namespace

// Run only as the child of the test below: writes until it is killed. It prints a line for each
// change it synchronized, or, leaving the writing to the store's thread, for each write of it.
TEST(PrefsCrashChild, DISABLED_WritesUntilKilled)
{
    const QString path = qEnvironmentVariable(childFileVariable);
    // Skips unless started by the parent, which names the file through the environment.
    if (path.isEmpty())
        GTEST_SKIP();
    const bool synchronizes = qEnvironmentVariableIntValue(childSynchronizesVariable) == 1;
    Platform::UserDefaults store(path);
    const Prefs::Key<qint64> counter("counter", 0, store);
    quint64 writes = 0;
    // Continues from the counter left by the previous child, so values keep rising across rounds.
    for (qint64 n = Prefs::get(counter) + 1;; ++n) {
        store.setObject(QVariantMap{{"counter", n}, {"payload", payloadFor(n)}}, "burst");
        Prefs::set(counter, n);
        if (synchronizes)
            store.synchronize();
        // Without synchronize, a line is printed only when the store's write count moves, which
        // means its thread has written the file.
        if (synchronizes || store.writeCount() != writes) {
            writes = store.writeCount();
            std::printf("%lld\n", static_cast<long long>(n));
            std::fflush(stdout);
        }
    }
}

class PrefsCrashDurability : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(SynchronizedOrLeftToTheStoresThread, PrefsCrashDurability, ::testing::Bool());

TEST_P(PrefsCrashDurability, AWriterKilledAtRandomMomentsNeverLeavesATornFile)
{
    const bool synchronizes = GetParam();
    Testing::TemporaryHome home;
    const QString path = home.configHome() + "/tavrin/preferences.plist";
    std::random_device device;
    const unsigned randomStart = device();
    // The seed is shown on failure so a run can be repeated.
    SCOPED_TRACE("randomStart " + std::to_string(randomStart));
    std::mt19937 random(randomStart);
    std::uniform_int_distribution<int> writesBeforeKill(1, 6);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childFileVariable, path);
    environment.insert(childSynchronizesVariable, synchronizes ? "1" : "0");
    qint64 lastBurst = 0;
    for (int round = 0; round < 50; ++round) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=PrefsCrashChild.DISABLED_WritesUntilKilled", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForStarted());
        const int wanted = writesBeforeKill(random);
        int written = 0;
        while (written < wanted && child.waitForReadyRead(20000))
            while (child.canReadLine())
                written += QByteArray(child.readLine()).trimmed().toLongLong() > 0 ? 1 : 0;
        ASSERT_GE(written, wanted) << "the writer stopped: " << child.readAllStandardError().toStdString();
        child.kill();
        child.waitForFinished();

        QString problem;
        const auto snapshot = readSnapshot(path, &problem);
        ASSERT_TRUE(snapshot) << "round " << round << ": " << problem.toStdString();
        if (synchronizes)
            EXPECT_GE(snapshot->burst, lastBurst + wanted - 1) << "round " << round << " lost synchronized content";
        else
            EXPECT_GE(snapshot->burst, lastBurst) << "round " << round << " went back";
        lastBurst = snapshot->burst;
    }
    // The file is also read by an external script, whose output must list burst as a dict.
    EXPECT_TRUE(Testing::runPython(Testing::plistKindsScript, {path}).contains("\"burst\": [\"dict\""));
}
