#include "Platform/Preferences/FileLock.h"
#include "Platform/Preferences/PropertyList.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/PreferenceFaults.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>
#include <sys/stat.h>

// The store on its unhappy paths, each fault made for real: a read that fails for a passing
// reason, a file that does not parse, a lock that cannot be had, a full disk, the user's own file
// arrangements. None of them costs a value.

using Platform::UserDefaults;
using namespace std::chrono_literals;

namespace {

QVariantMap readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto parsed = Platform::PropertyList::fromXml(file.readAll());
    return parsed.value ? parsed.value->toMap() : QVariantMap();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Waits (real time, bounded) for the store's status to satisfy `done`; its own thread reports.
class StatusWaiter {
public:
    explicit StatusWaiter(UserDefaults& store) : store_(store)
    {
        store.setStatusListener([this] {
            std::lock_guard lock(mutex_);
            changed_.notify_all();
        });
    }
    ~StatusWaiter() { store_.setStatusListener({}); }

    template <class Predicate> bool waitFor(Predicate done, std::chrono::seconds timeout = 60s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return done(store_.status()); });
    }

private:
    UserDefaults& store_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

class UserDefaultsFaultTest : public ::testing::Test {
protected:
    Testing::TemporaryHome home;
    QString folder() const { return home.configHome() + "/tavrin"; }
    QString path() const { return folder() + "/preferences.plist"; }
    QStringList movedAside() const { return QDir(folder()).entryList({"preferences.plist.corrupt-*"}); }

    // The file as the app leaves it with the lock on and a memo.
    void writeLockedState()
    {
        UserDefaults store(path());
        store.setBool(true, "security_enabled");
        store.setObject(QVariantMap{{"A1", "회의"}}, "memos");
        ASSERT_TRUE(store.synchronize());
    }
};

struct ReadFault {
    const char* name;
    int error;
    int times; // negative: every open
};

void PrintTo(const ReadFault& fault, std::ostream* os) { *os << fault.name; }

class ReadFaults : public UserDefaultsFaultTest, public ::testing::WithParamInterface<ReadFault> {};

} // namespace

// An open that fails says nothing of the file's content: retried, and while it keeps failing the
// store runs on what it has without ever replacing or moving the file; once it reads again, its
// values (the lock among them) are back and the changes made meanwhile are merged in.
TEST_P(ReadFaults, NeverMoveTheFileAsideNorOverwriteIt)
{
    writeLockedState();
    const QByteArray before = [&] { QFile f(path()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    const ReadFault& fault = GetParam();
    Testing::StderrCapture err;
    {
        Testing::OpenFault failing("/preferences.plist", fault.error, fault.times);
        UserDefaults store(path());
        if (fault.times > 0) {
            EXPECT_TRUE(store.boolForKey("security_enabled")) << "a passing failure is retried at opening";
            EXPECT_EQ(store.status(), UserDefaults::Status{});
            return;
        }
        EXPECT_FALSE(store.status().unreadable.isEmpty());
        EXPECT_TRUE(store.status().unreadable.contains(QString::fromLocal8Bit(std::strerror(fault.error))));
        store.setObject(QVariantMap{{"A1", "회의 메모"}}, "memos");
        EXPECT_FALSE(store.synchronize());
        EXPECT_TRUE(movedAside().isEmpty());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before) << "not replaced while it cannot be read";
    }
    EXPECT_TRUE(err.text().contains("Could not read preferences")) << err.text().toStdString();
    EXPECT_TRUE(movedAside().isEmpty());
    EXPECT_TRUE(UserDefaults(path()).boolForKey("security_enabled")) << "the lock stays on after a restart";
}

INSTANTIATE_TEST_SUITE_P(UserDefaults, ReadFaults,
                         ::testing::Values(ReadFault{"TooManyOpenFilesOnce", EMFILE, 2},
                                           ReadFault{"AccessDeniedOnce", EACCES, 1},
                                           ReadFault{"TooManyOpenFilesAlways", EMFILE, -1},
                                           ReadFault{"InputOutputErrorAlways", EIO, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the file cannot be read the changes wait; once it reads again they are merged into it
// with everything it held, and observers hear of the file's values.
TEST_F(UserDefaultsFaultTest, ChangesMadeWhileTheFileCannotBeReadAreMergedOnceItCan)
{
    writeLockedState();
    auto failing = std::make_unique<Testing::OpenFault>("/preferences.plist", EIO);
    UserDefaults store(path());
    EXPECT_FALSE(store.boolForKey("security_enabled"));
    store.setInteger(3, "numberOfVisits");
    EXPECT_FALSE(store.synchronize());
    failing.reset();
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(store.status(), UserDefaults::Status{});
    EXPECT_TRUE(store.boolForKey("security_enabled"));
    const QVariantMap onDisk = readFile(path());
    EXPECT_EQ(onDisk.value("security_enabled"), QVariant(true));
    EXPECT_EQ(onDisk.value("memos"), QVariant(QVariantMap{{"A1", "회의"}}));
    EXPECT_EQ(onDisk.value("numberOfVisits"), QVariant::fromValue<qint64>(3));
}

// A file that does not parse (here nested far beyond what the readers take) is moved aside, the
// store starts, and the move is told once, also to a later process.
TEST_F(UserDefaultsFaultTest, ADamagedFileIsMovedAsideAndToldOnce)
{
    QByteArray nested = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    for (int i = 0; i < 60000; ++i)
        nested.append("<array>");
    for (int i = 0; i < 60000; ++i)
        nested.append("</array>");
    nested.append("</plist>\n");
    writeFile(path(), nested);
    {
        UserDefaults store(path());
        EXPECT_TRUE(store.persistentDomain().isEmpty());
        store.setBool(true, "noti_status");
        EXPECT_TRUE(store.synchronize());
    }
    ASSERT_EQ(movedAside().size(), 1);
    QFile aside(folder() + "/" + movedAside().first());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), nested) << "kept as it was";
    UserDefaults later(path());
    EXPECT_TRUE(later.boolForKey("noti_status"));
    EXPECT_EQ(later.takeMovedAsideFiles(), QStringList{folder() + "/" + movedAside().first()});
    EXPECT_TRUE(later.takeMovedAsideFiles().isEmpty()) << "told once";
}

// flock works on a read-only descriptor: a lock file that cannot be opened for writing still
// orders the writers. With no lock file at all nothing is written; the change waits in memory.
TEST_F(UserDefaultsFaultTest, NothingIsWrittenWithoutTheLock)
{
    writeLockedState();
    {
        Testing::ReadOnlyLockFile readOnly(path() + ".lock");
        UserDefaults store(path());
        store.setInteger(1, "numberOfVisits");
        EXPECT_TRUE(store.synchronize());
        EXPECT_EQ(readFile(path()).value("numberOfVisits"), QVariant::fromValue<qint64>(1));
        // The other process holding the lock is seen through the read-only descriptor too.
        Testing::LockHolder other(path() + ".lock");
        ASSERT_TRUE(other.holds());
        store.setInteger(2, "numberOfVisits");
        EXPECT_FALSE(store.synchronize(0ms));
    }
    QFile::remove(path() + ".lock");
    UserDefaults store(path());
    {
        Testing::OpenFault noLockFile(".lock", ENOSPC);
        Testing::StderrCapture err;
        store.setInteger(5, "numberOfVisits");
        EXPECT_FALSE(store.synchronize());
        EXPECT_FALSE(store.synchronize());
        EXPECT_EQ(readFile(path()).value("numberOfVisits"), QVariant::fromValue<qint64>(2))
            << "written as the store closed, once the other process let go";
        EXPECT_EQ(err.text().count("Could not lock"), 1) << "said once: " << err.text().toStdString();
    }
    EXPECT_EQ(store.integerForKey("numberOfVisits"), 5);
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(readFile(path()).value("numberOfVisits"), QVariant::fromValue<qint64>(5));
}

// Another process holding the lock keeps no caller waiting past its bound; the change stays in
// memory, and a store closing meanwhile saves it beside the file. The next store takes it in even
// while the lock is still held, and writes it once it is free; one opening with the lock free
// writes it at once (see ReadFaults).
TEST_F(UserDefaultsFaultTest, ALockHeldElsewhereBoundsTheWaitAndLosesNothingAtClosing)
{
    writeLockedState();
    Testing::LockHolder other(path() + ".lock");
    ASSERT_TRUE(other.holds());
    {
        UserDefaults store(path());
        store.setInteger(3, "incorrect_attempt_count");
        EXPECT_FALSE(store.synchronize(100ms));
        EXPECT_EQ(store.integerForKey("incorrect_attempt_count"), 3);
        EXPECT_FALSE(store.modify("existingAudioFiles", [](const QVariant&) { return QVariant(QStringList{"a.m4a"}); }, 100ms));
        EXPECT_FALSE(store.objectForKey("existingAudioFiles").isValid()) << "a modify without the lock changes nothing";
    } // closes while the other process still holds the lock
    EXPECT_FALSE(readFile(path()).contains("incorrect_attempt_count"));
    EXPECT_EQ(QDir(folder()).entryList({"preferences.plist.unsaved-*"}).size(), 1);

    UserDefaults next(path());
    EXPECT_EQ(next.integerForKey("incorrect_attempt_count"), 3) << "taken in while the lock is held";
    EXPECT_TRUE(next.boolForKey("security_enabled"));
    other.release();
    EXPECT_TRUE(next.synchronize());
    EXPECT_EQ(readFile(path()).value("incorrect_attempt_count"), QVariant::fromValue<qint64>(3));
    EXPECT_TRUE(readFile(path()).value("security_enabled").toBool());
    EXPECT_TRUE(QDir(folder()).entryList({"preferences.plist.unsaved-*"}).isEmpty());
}

// On a full disk the change stays in memory and the status says so; once space is freed the
// store's own retry writes it without being asked, and it survives a restart.
TEST_F(UserDefaultsFaultTest, AFullDiskKeepsTheChangeAndWritesItOnceThereIsSpace)
{
    Testing::SmallTmpfs disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const QString file = disk.path() + "/tavrin/preferences.plist";
    {
        UserDefaults store(file);
        store.setObject(QVariantMap{{"A1", "회의"}}, "memos");
        ASSERT_TRUE(store.synchronize());
        StatusWaiter status(store);
        ASSERT_TRUE(disk.fill());
        store.setObject(QVariantMap{{"A1", "회의 메모"}}, "memos");
        EXPECT_FALSE(store.synchronize());
        EXPECT_FALSE(store.status().unwritable.isEmpty());
        EXPECT_EQ(readFile(file).value("memos"), QVariant(QVariantMap{{"A1", "회의"}})) << "the old file stays whole";
        EXPECT_TRUE(QDir(disk.path() + "/tavrin").entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden).isEmpty());
        disk.release();
        EXPECT_TRUE(status.waitFor([](const UserDefaults::Status& s) { return s.unwritable.isEmpty(); }))
            << "written by the retry";
        EXPECT_EQ(readFile(file).value("memos"), QVariant(QVariantMap{{"A1", "회의 메모"}}));
    }
    EXPECT_EQ(UserDefaults(file).dictionaryForKey("memos").value_or(QVariantMap()), QVariantMap({{"A1", "회의 메모"}}));
}

// A symbolic link is written through to its target and stays a link; a file the user made
// read-only is left so, and the store says that it cannot save.
TEST_F(UserDefaultsFaultTest, TheUsersFileArrangementsAreKept)
{
    const QString dotfiles = home.root() + "/dotfiles/tavrin.plist";
    writeFile(dotfiles, Platform::PropertyList::toXml(QVariantMap{{"noti_status", true}}));
    QDir().mkpath(folder());
    ASSERT_TRUE(QFile::link(dotfiles, path()));
    {
        UserDefaults store(path());
        EXPECT_TRUE(store.boolForKey("noti_status"));
        store.setDouble(1.5, "playback_rate");
        ASSERT_TRUE(store.synchronize());
    }
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(readFile(dotfiles).value("playback_rate"), QVariant(1.5));
    EXPECT_TRUE(QDir(home.root() + "/dotfiles").entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden).isEmpty());

    ASSERT_EQ(::chmod(QFile::encodeName(dotfiles).constData(), 0444), 0);
    UserDefaults store(path());
    store.setDouble(2.0, "playback_rate");
    EXPECT_FALSE(store.synchronize());
    EXPECT_FALSE(store.status().readOnly.isEmpty());
    EXPECT_EQ(readFile(dotfiles).value("playback_rate"), QVariant(1.5));
    EXPECT_EQ(QFileInfo(dotfiles).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
    EXPECT_EQ(store.doubleForKey("playback_rate"), 2.0) << "works on in memory";
    ASSERT_EQ(::chmod(QFile::encodeName(dotfiles).constData(), 0600), 0);
    EXPECT_TRUE(store.synchronize()) << "saved once the user allows it";
    EXPECT_EQ(store.status(), UserDefaults::Status{});
    EXPECT_EQ(readFile(dotfiles).value("playback_rate"), QVariant(2.0));
}

// A folder removed and made again is watched again: another process's later change is heard.
TEST_F(UserDefaultsFaultTest, WatchingGoesOnAfterTheFolderIsMadeAgain)
{
    UserDefaults store(path());
    std::mutex mutex;
    std::condition_variable heard;
    QVariant last;
    const auto token = store.addObserver("noti_status", Platform::ObserveNew, [&](const Platform::KeyValueChange& change) {
        std::lock_guard lock(mutex);
        last = change.newValue;
        heard.notify_all();
    });
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folder()));
    {
        UserDefaults other(path()); // as another process would
        other.setBool(true, "noti_status");
        ASSERT_TRUE(other.synchronize());
    }
    std::unique_lock lock(mutex);
    EXPECT_TRUE(heard.wait_for(lock, 60s, [&] { return last == QVariant(true); }));
    lock.unlock();
    store.removeObserver(token);
}

// A collection changed under the lock: two writers each adding their part to one list, at once,
// never act on the same old value, and nothing is lost.
TEST_F(UserDefaultsFaultTest, ModifyHoldsTheLockFromReadToWrite)
{
    UserDefaults first(path());
    UserDefaults second(path());
    constexpr int rounds = 50;
    std::vector<QString> seenBefore[2];
    const auto add = [&](UserDefaults& store, int side) {
        for (int i = 0; i < rounds; ++i) {
            const QString name = QString("%1-%2").arg(side).arg(i);
            ASSERT_TRUE(store.modify("existingAudioFiles", [&](const QVariant& current) {
                QStringList names = current.toStringList();
                seenBefore[side].push_back(names.join(','));
                names.append(name);
                return QVariant(names);
            }));
        }
    };
    std::thread other([&] { add(second, 1); });
    add(first, 0);
    other.join();
    ASSERT_TRUE(first.synchronize());
    const QStringList all = readFile(path()).value("existingAudioFiles").toStringList();
    EXPECT_EQ(all.size(), 2 * rounds);
    // Every old value was seen by one writer only.
    std::set<QString> olds;
    for (const auto& side : seenBefore)
        for (const QString& old : side)
            EXPECT_TRUE(olds.insert(old).second) << old.toStdString();
}
