#include "Tavrin/Lock/SecurityModel.h"
#include "Tavrin/Lock/tests/SecurityFakes.h"

#include "Platform/Security/SecretServiceKeychain.h"
#include "Prefs/Keys.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

// A login keyring that stays locked in a new session (autologin, a fingerprint login): a real
// gnome-keyring-daemon in a private session bus, its collection loaded locked from disk.

namespace {

const char* const phaseVariable = "TAVRIN_LOCKED_KEYRING_PHASE";
const char* const passwordVariable = "KEYRING_PASSWORD";
// The session's own folders, which the child's temporary home replaces in its environment.
const char* const sessionFolders[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};
const QString sessionPrefix = QStringLiteral("TAVRIN_SESSION_");

class LockedKeyringChild : public SecurityTest {
protected:
    Platform::SecretServiceKeychain secretService;

    void SetUp() override
    {
        SecurityTest::SetUp();
        Platform::Keychain::setShared(&secretService);
    }
    SecurityModel::CheckResult check(const QString& passcode)
    {
        SecurityModel model;
        std::optional<SecurityModel::CheckResult> answer;
        model.checkAsync(passcode, [&](SecurityModel::CheckResult result) { answer = result; });
        scheduler.runPending(); // the worker's read, the keyring's prompt, then the answer
        EXPECT_TRUE(answer);
        return answer.value_or(SecurityModel::CheckResult::Wrong);
    }
    static qint64 attempts() { return Prefs::get(Prefs::Keys::incorrect_attempt_count()); }
};

// Waits (real time, bounded) for the keyring daemon that replaced the locked one.
bool waitUntilReachable()
{
    QDeadlineTimer deadline(20000);
    while (!Platform::SecretServiceKeychain::isReachable()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

// Run only inside the private sessions of the test below.
TEST_F(LockedKeyringChild, DISABLED_Phase)
{
    const QString phase = qEnvironmentVariable(phaseVariable);
    if (phase.isEmpty())
        GTEST_SKIP();
    if (phase == "store") {
        ASSERT_TRUE(SecurityModel().savePasscode("123456"));
        return;
    }
    // The collection was loaded locked and no prompt can be shown here (no display): the right
    // passcode and a wrong one both read as "keychain locked", and neither is counted.
    EXPECT_EQ(check("123456"), SecurityModel::CheckResult::KeychainLocked);
    EXPECT_EQ(check("000000"), SecurityModel::CheckResult::KeychainLocked);
    EXPECT_EQ(attempts(), 0);
    std::optional<SecurityModel::PasscodeState> state;
    SecurityModel().passcodeState([&](SecurityModel::PasscodeState answer) { state = answer; });
    scheduler.runPending();
    EXPECT_EQ(state, SecurityModel::PasscodeState::KeychainLocked) << "a locked item is not a missing one";

    // The user unlocks the keyring (here: the daemon restarted with the login password).
    QProcess unlock;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : sessionFolders)
        environment.insert(name, environment.value(sessionPrefix + name));
    unlock.setProcessEnvironment(environment);
    unlock.start(QStandardPaths::findExecutable("gnome-keyring-daemon"), {"--replace", "--unlock", "--components=secrets"});
    ASSERT_TRUE(unlock.waitForStarted());
    unlock.write(qgetenv(passwordVariable));
    unlock.closeWriteChannel();
    ASSERT_TRUE(unlock.waitForFinished(20000));
    ASSERT_TRUE(waitUntilReachable()) << "the unlocked keyring did not appear";

    EXPECT_EQ(check("000000"), SecurityModel::CheckResult::Wrong);
    EXPECT_EQ(attempts(), 1);
    EXPECT_EQ(check("123456"), SecurityModel::CheckResult::Correct);
    EXPECT_EQ(attempts(), 0);
}

TEST(LockedKeyring, TheRightPasscodeIsNeverCountedWhileTheKeyringIsLocked)
{
    const QString dbusRunSession = QStandardPaths::findExecutable("dbus-run-session");
    const QString keyringDaemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (dbusRunSession.isEmpty() || keyringDaemon.isEmpty())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";

    Testing::TemporaryHome home; // the keyring file lives here across both sessions
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL"})
        environment.remove(name);
    environment.insert("HOME", home.root());
    for (const char* name : sessionFolders)
        environment.insert(sessionPrefix + name, environment.value(name));
    environment.insert(passwordVariable, QUuid::createUuid().toString(QUuid::WithoutBraces));

    struct Session {
        const char* phase;
        const char* startKeyring; // how the session's keyring daemon starts
    };
    const Session sessions[] = {
        {"store", "printf %s \"$KEYRING_PASSWORD\" | \"$1\" --unlock --components=secrets >/dev/null || exit 77"},
        {"check", "\"$1\" --start --components=secrets >/dev/null || exit 77"},
    };
    for (const Session& session : sessions) {
        SCOPED_TRACE(session.phase);
        environment.insert(phaseVariable, session.phase);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const QString script = QString::fromUtf8(session.startKeyring) + QStringLiteral("; shift; exec \"$@\"");
        child.start(dbusRunSession, {"--", "sh", "-c", script, "sh", keyringDaemon,
                                     QCoreApplication::applicationFilePath(),
                                     "--gtest_filter=LockedKeyringChild.DISABLED_Phase", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForFinished(180000)) << "the private session did not end";
        const QString output = QString::fromUtf8(child.readAll());
        if (child.exitCode() == 77 || !output.contains("[==========]"))
            GTEST_SKIP() << "the private keyring could not start: " << qPrintable(output.right(2000));
        ASSERT_EQ(child.exitCode(), 0) << qPrintable(output);
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << qPrintable(output);
    }
}
