/*
 * Checks the Keychain backends and the shared keychain. One parameterised suite runs the same item
 * tests against FileKeychain under a temporary home and against SecretServiceKeychain on the
 * session bus. The Secret Service half is skipped when no keyring is reachable.
 * ItemSuitePassesInAPrivateKeyring then reruns it in a copy of this binary, started under
 * dbus-run-session with a freshly unlocked gnome-keyring-daemon and privateKeyringVariable set,
 * where an unreachable keyring is a failure. Further tests cover the file store's permissions and
 * its handling of corrupt files, the case with no session bus, and how Keychain::shared picks and
 * remembers a backend.
 */
#include "Platform/Security/FileKeychain.h"
#include "Platform/Security/SecretServiceKeychain.h"
#include "Platform/testing/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Platform;

namespace {

// Set in the copy of this binary that runs inside a private bus with an unlocked keyring.
const char* const privateKeyringVariable = "TAVRIN_TEST_PRIVATE_KEYRING";
// A gtest filter that selects only the SecretService instances of KeychainItemTest; it matches the
// names given by the generator in INSTANTIATE_TEST_SUITE_P.
const char* const secretServiceFilter = "Backends/KeychainItemTest.*/SecretService";

bool insidePrivateKeyring() { return qEnvironmentVariableIsSet(privateKeyringVariable); }

// The keyring daemon takes its bus name a moment after it reports itself unlocked.
bool waitForSecretService()
{
    // The watcher is connected before the registration check, so a name taken between the check
    // and exec still quits the loop. The ten-second timer bounds the wait, and the final check
    // decides the result either way.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusServiceWatcher watcher("org.freedesktop.secrets", bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!bus.interface()->isServiceRegistered("org.freedesktop.secrets"))
        loop.exec();
    return bus.interface()->isServiceRegistered("org.freedesktop.secrets");
}

enum class Backend { File, SecretService };

class KeychainItemTest : public ::testing::TestWithParam<Backend> {
protected:
    // A temporary home that lasts as long as the test, where FileKeychain keeps its store.
    Testing::TemporaryHome home;
    // Unique per test, so items in a real keyring never meet those of another run or anything left
    // over from one.
    QString service = "com.kestrune.Tavrin.test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<Keychain> keychain;

    void SetUp() override
    {
        if (GetParam() == Backend::SecretService) {
            QString reason;
            // Inside the private keyring the daemon may still be taking its name, so the test
            // waits for it before the reachability check.
            if (insidePrivateKeyring()) {
                ASSERT_TRUE(waitForSecretService()) << "the private keyring did not appear";
            }
            // Outside the private run an unreachable keyring only skips the test; inside it, where
            // a keyring was started for this purpose, the test fails with the reason.
            if (!SecretServiceKeychain::isReachable(&reason)) {
                ASSERT_FALSE(insidePrivateKeyring()) << qPrintable(reason);
                GTEST_SKIP() << "Secret Service not reachable here (" << qPrintable(reason)
                             << "); SecretServiceKeychain.ItemSuitePassesInAPrivateKeyring covers it";
            }
        }
        keychain = makeKeychain();
    }
    void TearDown() override
    {
        // keychain is null when SetUp skipped or failed. Both accounts the tests use are removed,
        // and item-not-found is ignored; the other service's entry is removed by its own test.
        if (keychain) {
            for (const char* account : {"passcode", "other"})
                keychain->remove(service, account);
        }
    }
    // Each call builds a fresh instance over the same store: the same file path, or the session's
    // keyring.
    std::unique_ptr<Keychain> makeKeychain() const
    {
        if (GetParam() == Backend::File)
            return std::make_unique<FileKeychain>(home.dataHome() + "/tavrin/keychain.plist");
        return std::make_unique<SecretServiceKeychain>();
    }
    // Checks the status and returns whatever copyMatching wrote, which is empty when nothing was
    // found.
    QByteArray read(Keychain& from, const QString& account, int expectedStatus = errSecSuccess)
    {
        QByteArray data;
        EXPECT_EQ(from.copyMatching(service, account, &data), expectedStatus) << qPrintable(account);
        return data;
    }
};

} // namespace

TEST_P(KeychainItemTest, AddCopyAndRemoveAnItem)
{
    // Embedded NUL and 0xff bytes check that values are stored as raw bytes; the explicit length
    // keeps what follows the NUL.
    const QByteArray secret("$argon2id$\0\x01\xff bytes", 18);
    read(*keychain, "passcode", errSecItemNotFound);
    ASSERT_EQ(keychain->add(service, "passcode", secret), errSecSuccess);
    EXPECT_EQ(read(*keychain, "passcode"), secret);
    // A null data pointer asks only whether the item exists.
    EXPECT_EQ(keychain->copyMatching(service, "passcode", nullptr), errSecSuccess);

    EXPECT_EQ(keychain->add(service, "passcode", "replacement"), errSecDuplicateItem);
    EXPECT_EQ(read(*keychain, "passcode"), secret) << "a duplicate add changes nothing";

    EXPECT_EQ(keychain->remove(service, "passcode"), errSecSuccess);
    // The second remove reports item-not-found rather than success.
    EXPECT_EQ(keychain->remove(service, "passcode"), errSecItemNotFound);
    read(*keychain, "passcode", errSecItemNotFound);
}

TEST_P(KeychainItemTest, KeepsOneItemPerServiceAndAccountAcrossInstances)
{
    // Items are keyed by the pair of service and account, so three adds that differ in one of them
    // all succeed.
    const QString otherService = service + ".other";
    ASSERT_EQ(keychain->add(service, "passcode", "one"), errSecSuccess);
    ASSERT_EQ(keychain->add(service, "other", "two"), errSecSuccess);
    ASSERT_EQ(keychain->add(otherService, "passcode", "three"), errSecSuccess);

    // A second instance sees what the first wrote, and a removal through it is visible through the
    // first.
    auto reopened = makeKeychain();
    EXPECT_EQ(read(*reopened, "passcode"), "one");
    EXPECT_EQ(read(*reopened, "other"), "two");
    EXPECT_EQ(reopened->remove(service, "passcode"), errSecSuccess);
    read(*keychain, "passcode", errSecItemNotFound);
    EXPECT_EQ(read(*keychain, "other"), "two");
    QByteArray third;
    EXPECT_EQ(keychain->copyMatching(otherService, "passcode", &third), errSecSuccess);
    EXPECT_EQ(third, "three");
    // TearDown removes only entries under service, so this one is cleaned up here.
    keychain->remove(otherService, "passcode");
}

// Runs last of the suite: the keyring stays locked afterwards. Nothing here may prompt.
TEST_P(KeychainItemTest, ALockedKeyringAnswersInteractionNotAllowed)
{
    if (GetParam() != Backend::SecretService)
        return; // a file store has no lock
    // Makes sure an item exists before the keyring is locked.
    ASSERT_EQ(keychain->replace(service, "passcode", "before"), errSecSuccess);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // ReadAlias("default") gives the object path of the default collection, which Lock then takes
    // inside a list of paths.
    QDBusMessage alias = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                        "org.freedesktop.Secret.Service", "ReadAlias");
    alias.setArguments({QStringLiteral("default")});
    const QDBusMessage collection = bus.call(alias);
    ASSERT_EQ(collection.type(), QDBusMessage::ReplyMessage) << qPrintable(collection.errorMessage());
    QDBusMessage lock = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                       "org.freedesktop.Secret.Service", "Lock");
    lock.setArguments({QVariant::fromValue(QList<QDBusObjectPath>{collection.arguments().at(0).value<QDBusObjectPath>()})});
    const QDBusMessage locked = bus.call(lock);
    ASSERT_EQ(locked.type(), QDBusMessage::ReplyMessage) << qPrintable(locked.errorMessage());

    // After the lock, a fresh instance must answer errSecInteractionNotAllowed to both reads and
    // writes, and must report the service as unreachable yet still running.
    auto reopened = makeKeychain();
    read(*reopened, "passcode", errSecInteractionNotAllowed);
    EXPECT_EQ(reopened->replace(service, "passcode", "after"), errSecInteractionNotAllowed);
    EXPECT_FALSE(SecretServiceKeychain::isReachable());
    EXPECT_TRUE(SecretServiceKeychain::isRunning());
}

// The name generator gives the File and SecretService suffixes that secretServiceFilter depends
// on.
INSTANTIATE_TEST_SUITE_P(Backends, KeychainItemTest, ::testing::Values(Backend::File, Backend::SecretService),
                         [](const auto& info) { return info.param == Backend::File ? "File" : "SecretService"; });

TEST(FileKeychain, StoreIsPrivateAndFollowsTheDataFolder)
{
    Testing::TemporaryHome home;
    // Constructed without a path, it uses keychain.plist in its folder under the data home that
    // home sets up.
    FileKeychain keychain;
    EXPECT_EQ(keychain.path(), home.dataHome() + "/tavrin/keychain.plist");
    ASSERT_EQ(keychain.add("service", "account", "secret"), errSecSuccess);
    struct stat file {}, folder {};
    ASSERT_EQ(::stat(QFile::encodeName(keychain.path()).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(home.dataHome() + "/tavrin").constData(), &folder), 0);
    // Only the permission bits are compared: read and write for the owner alone on the file, and
    // access for the owner alone on the folder.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(FileKeychain, UnreadableStoreIsMovedAsideNotOverwritten)
{
    Testing::TemporaryHome home;
    FileKeychain keychain;
    QDir().mkpath(home.dataHome() + "/tavrin");
    // Two unreadable stores: text that is not a property list at all, and a property list whose
    // root is an array.
    for (const QByteArray& content : {QByteArray("not a property list"),
                                      QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>")}) {
        QFile file(keychain.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        Testing::StderrCapture console;
        // Reading an unreadable store gives item-not-found and logs a line naming the path. It
        // also moves the file to keychain.plist.corrupt-* with its bytes intact.
        EXPECT_EQ(keychain.copyMatching("service", "account", nullptr), errSecItemNotFound);
        EXPECT_TRUE(console.text().contains("Keychain store " + keychain.path() + " is unreadable"))
            << qPrintable(console.text());
        const QStringList aside = QDir(home.dataHome() + "/tavrin").entryList({"keychain.plist.corrupt-*"});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(home.dataHome() + "/tavrin/" + aside[0]);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), content);
        // Removing the moved copy keeps the count at exactly one for the next content.
        kept.remove();
    }
    // After both moves the store can be written again.
    EXPECT_EQ(keychain.add("service", "account", "secret"), errSecSuccess);
}

TEST(SecretServiceKeychain, IsNotChosenWithoutASessionBus)
{
    Testing::TemporaryHome home;
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QString reason;
    EXPECT_FALSE(SecretServiceKeychain::isReachable(&reason));
    EXPECT_EQ(reason, "no session bus");
    // The variable is restored only if it held a value, so an empty one ends up unset.
    if (!saved.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

// Runs the Secret Service half of the item suite again in a copy of this binary, inside a
// private session bus with a freshly unlocked gnome-keyring.
TEST(SecretServiceKeychain, ItemSuitePassesInAPrivateKeyring)
{
    if (insidePrivateKeyring())
        GTEST_SKIP() << "already inside the private keyring";
    const QString dbusRunSession = QStandardPaths::findExecutable("dbus-run-session");
    const QString keyringDaemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (dbusRunSession.isEmpty() || keyringDaemon.isEmpty())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";

    Testing::TemporaryHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child is cut off from the user's session bus and from the variables naming the display
    // and keyring control. HOME points at a temporary root, so the new keyring's files land there.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL"})
        environment.remove(name);
    environment.insert("HOME", home.root());
    environment.insert(privateKeyringVariable, "1");
    // A random password for the new keyring, passed through the environment rather than on the
    // command line.
    environment.insert("KEYRING_PASSWORD", QUuid::createUuid().toString(QUuid::WithoutBraces));

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // In the child shell $1 is the keyring daemon: it reads the password on standard input and
    // starts unlocked, or the script exits 77. shift then leaves the test binary and its filter in
    // $@, and exec runs it inside the same bus session.
    const QString script = QStringLiteral(
        "printf %s \"$KEYRING_PASSWORD\" | \"$1\" --unlock --components=secrets >/dev/null || exit 77; "
        "shift; exec \"$@\"");
    child.start(dbusRunSession, {"--", "sh", "-c", script, "sh", keyringDaemon, QCoreApplication::applicationFilePath(),
                                 QStringLiteral("--gtest_filter=") + secretServiceFilter});
    // Three minutes allow for starting the bus and the keyring and for the nested test run.
    ASSERT_TRUE(child.waitForFinished(180000)) << "the private keyring run did not end";
    const QString output = QString::fromUtf8(child.readAll());
    // Exit code 77, or output without the gtest banner, means the test binary never ran, so this
    // is a skip rather than a failure.
    if (child.exitCode() == 77 || !output.contains("[==========]"))
        GTEST_SKIP() << "the private keyring could not start: " << qPrintable(output.right(2000));
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(output);
    // Three tests: the three TEST_P cases with the SecretService parameter, none of which may skip
    // inside the private keyring.
    EXPECT_TRUE(output.contains("[  PASSED  ] 3 tests.")) << qPrintable(output);
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << qPrintable(output);
}

TEST(Keychain, SharedUsesThePrivateFileWithoutAKeyringAndRemembersIt)
{
    Testing::TemporaryHome home;
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // With no session bus, shared() is expected to pick the file store and write that choice to
    // keychain-backend.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    Keychain& shared = Keychain::shared();
    ASSERT_EQ(shared.add("service", "account", "secret"), errSecSuccess);
    if (!savedBus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    // The bus address is back by now, and the remaining checks show that the written choice still
    // holds.
    EXPECT_TRUE(QFile::exists(home.dataHome() + "/tavrin/keychain.plist"));
    QFile choice(home.dataHome() + "/tavrin/keychain-backend");
    ASSERT_TRUE(choice.open(QIODevice::ReadOnly));
    EXPECT_EQ(choice.readAll(), "file\n");
    QByteArray data;
    EXPECT_EQ(shared.copyMatching("service", "account", &data), errSecSuccess);
    EXPECT_EQ(data, "secret");

    FileKeychain replacement(home.root() + "/other.plist");
    // setShared overrides the shared instance, and passing nullptr brings back the one that
    // shared() returned before.
    Keychain::setShared(&replacement);
    EXPECT_EQ(&Keychain::shared(), &replacement);
    Keychain::setShared(nullptr);
    EXPECT_EQ(&Keychain::shared(), &shared);
}
