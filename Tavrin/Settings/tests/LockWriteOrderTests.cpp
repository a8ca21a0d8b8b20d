/*
 * Crash-tests the order of the lock's writes. The parent test seeds a preference file and, for
 * some flows, a stored passcode, then runs this same test binary as a child that makes one lock
 * change and halts after its Nth write. Steps counts every keychain add, remove or replace and
 * every new value of the two observed preference keys; at the chosen count the child prints
 * "stopped" and blocks. The parent kills it, reads what is left on disk, checks that a lock left
 * on also has a stored item and use_passcode, and raises N until the child prints "finished".
 */
#include "Tavrin/Lock/tests/SecurityFakes.h"
#include "Tavrin/Settings/SettingsView.h"

#include "Platform/Preferences/PropertyList.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/Security/FileKeychain.h"
#include "Prefs/Keys.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>

// The lock's keys and the passcode item are written in an order that no crash can turn into a
// lock without a passcode: the app is killed right after each write of each change.

namespace {

// The parent passes the child its preference file, keychain file, flow name and stop count through
// these environment variables.
const char* const preferencesVariable = "TAVRIN_WRITE_ORDER_PREFERENCES";
const char* const keychainVariable = "TAVRIN_WRITE_ORDER_KEYCHAIN";
const char* const flowVariable = "TAVRIN_WRITE_ORDER_FLOW";
const char* const stopVariable = "TAVRIN_WRITE_ORDER_STOP";

// Counts the writes of a change; at the chosen one it says so and waits to be killed.
class Steps {
public:
    explicit Steps(int stopAt) : stopAt_(stopAt) {}
    void step()
    {
        // The count starts at 0, so a stop count of 1 halts right after the first write.
        if (++count_ != stopAt_)
            return;
        std::printf("stopped\n");
        std::fflush(stdout);
        // Blocking on stdin freezes the child at exactly this write until the parent kills it.
        std::getchar(); // the parent never writes
    }

private:
    int stopAt_;
    int count_ = 0;
};

// The private file store, stopping right after each change of the item.
class SteppingKeychain final : public Platform::Keychain {
public:
    SteppingKeychain(const QString& path, Steps& steps) : file_(path), steps_(steps) {}
    // add, remove and replace count as writes; copyMatching only reads and is not counted.
    int add(const QString& s, const QString& a, const QByteArray& d) override { return after(file_.add(s, a, d)); }
    int copyMatching(const QString& s, const QString& a, QByteArray* d) override { return file_.copyMatching(s, a, d); }
    int remove(const QString& s, const QString& a) override { return after(file_.remove(s, a)); }
    int replace(const QString& s, const QString& a, const QByteArray& d) override { return after(file_.replace(s, a, d)); }

private:
    // The step runs after the real write has returned, so a kill here leaves that write on disk
    // and none of the later ones.
    int after(int status)
    {
        steps_.step();
        return status;
    }
    Platform::FileKeychain file_;
    Steps& steps_;
};

class WriteOrderChild : public SecurityTest {};

struct Outcome {
    bool lockOn = false;
    bool usePasscode = false;
    bool itemStored = false;
};

} // namespace

// Run only as the child of the test below: makes one change and stops at the chosen write.
TEST_F(WriteOrderChild, DISABLED_ChangesTheLockAndStops)
{
    // Without this variable the child test was started directly rather than by the parent, so it
    // skips.
    const QString preferences = qEnvironmentVariable(preferencesVariable);
    if (preferences.isEmpty())
        GTEST_SKIP();
    Platform::UserDefaults::standard().reopen(preferences);
    Steps steps(qEnvironmentVariableIntValue(stopVariable));
    SteppingKeychain stepping(qEnvironmentVariable(keychainVariable), steps);
    // Makes the stepping store the shared keychain, so the settings code's item writes are
    // counted.
    Platform::Keychain::setShared(&stepping);
    const QString flow = qEnvironmentVariable(flowVariable);

    std::vector<Platform::ObservationToken> tokens;
    // Observing each new value of both keys puts preference writes in the same count as keychain
    // writes.
    for (const QString key : {"security_enabled", "use_passcode"})
        tokens.push_back(Platform::UserDefaults::standard().addObserver(
            key, Platform::ObserveNew, [&steps](const Platform::KeyValueChange&) { steps.step(); }));

    SettingsView view;
    // set-up turns the lock on and types the six digits twice; advance(5) lets the scheduled steps
    // that follow run.
    if (flow == "set-up") {
        view.userToggledSecurity(true);
        for (int round = 0; round < 2; ++round)
            for (const char digit : std::string("123456"))
                view.setupView()->keypad()->pressDigit(digit - '0');
        scheduler.advance(5);
    } else if (flow == "switch on") {
        view.userToggledSecurity(true);
    } else if (flow == "remove") {
        // remove asks to drop the passcode, answers the prompt with the stored digits, then
        // confirms the alert.
        view.requestRemovePasscode();
        AuthenticationView* prompt = view.currentPasscodePrompt();
        ASSERT_TRUE(prompt);
        prompt->appear();
        scheduler.runPending();
        for (const char digit : std::string("123456"))
            prompt->keypad()->pressDigit(digit - '0');
        scheduler.advance(1);
        view.chooseRemoveAlertButton(SettingsView::ConfirmButton);
    }
    for (auto token : tokens)
        Platform::UserDefaults::standard().removeObserver(token);
    // Flushing before printing "finished" means a finished run has every preference write on disk.
    Platform::UserDefaults::standard().synchronize();
    std::printf("finished\n");
    std::fflush(stdout);
}

TEST(LockWriteOrder, NoKillLeavesTheLockOnWithoutAPasscode)
{
    struct Flow {
        const char* name;
        bool passcodeBefore; // a passcode stored, the lock and "use_passcode" as given
        bool lockBefore;
    };
    const Flow flows[] = {
        {"set-up", false, false},
        {"switch on", true, false}, // over a passcode whose preference file was reset
        {"remove", true, true},
    };
    for (const Flow& flow : flows) {
        // The stop count rises until a child finishes: a change with three writes runs stops 1 to
        // 4, and the fourth prints "finished".
        for (int stop = 1;; ++stop) {
            SCOPED_TRACE(testing::Message() << flow.name << ", killed after write " << stop);
            // A fresh temporary home per kill keeps one round's files from reaching the next.
            Testing::TemporaryHome home;
            const QString preferences = home.configHome() + "/tavrin/preferences.plist";
            const QString keychainPath = home.dataHome() + "/tavrin/keychain.plist";
            {
                Platform::UserDefaults before(preferences);
                before.setBool(flow.lockBefore, "security_enabled");
                before.setBool(flow.lockBefore, "use_passcode");
                before.synchronize();
                if (flow.passcodeBefore) {
                    Platform::FileKeychain keychain(keychainPath);
                    // The keychain is shared only while the passcode is saved, then cleared,
                    // because that object is destroyed at the end of this block.
                    Platform::Keychain::setShared(&keychain);
                    ASSERT_TRUE(SecurityModel().savePasscode("123456"));
                    Platform::Keychain::setShared(nullptr);
                }
            }
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(preferencesVariable, preferences);
            environment.insert(keychainVariable, keychainPath);
            environment.insert(flowVariable, flow.name);
            environment.insert(stopVariable, QString::number(stop));
            QProcess child;
            child.setProcessEnvironment(environment);
            // Runs this same binary with only the disabled child test selected.
            child.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_filter=WriteOrderChild.DISABLED_ChangesTheLockAndStops",
                         "--gtest_also_run_disabled_tests"});
            ASSERT_TRUE(child.waitForStarted());
            QByteArray said;
            // Each wait for output is bounded at sixty seconds, so a hung child fails the
            // assertion below instead of blocking forever.
            while (!said.contains("stopped") && !said.contains("finished") && child.waitForReadyRead(60000))
                said += child.readAllStandardOutput();
            ASSERT_TRUE(said.contains("stopped") || said.contains("finished")) << child.readAllStandardError().toStdString();
            child.kill(); // SIGKILL: nothing more runs in the child
            child.waitForFinished();

            Outcome outcome;
            QFile file(preferences);
            // With no preference file every outcome stays false, which counts as the lock being
            // off.
            if (file.open(QIODevice::ReadOnly)) {
                const auto parsed = Platform::PropertyList::fromXml(file.readAll());
                ASSERT_TRUE(parsed.value) << "the preference file is whole after any kill";
                const QVariantMap stored = parsed.value->toMap();
                outcome.lockOn = stored.value("security_enabled").toBool();
                outcome.usePasscode = stored.value("use_passcode").toBool();
            }
            Platform::FileKeychain keychain(keychainPath);
            // A null data pointer asks only whether the item exists.
            outcome.itemStored = keychain.copyMatching(SecurityModel::keychainService, SecurityModel::keychainAccount,
                                                       nullptr) == Platform::errSecSuccess;
            if (outcome.lockOn) {
                EXPECT_TRUE(outcome.itemStored) << "the lock is on without a passcode";
                EXPECT_TRUE(outcome.usePasscode) << "the lock is on without its keypad";
            }
            if (said.contains("finished")) {
                // Finishing at stop 1 means the change made no write, so no kill point was ever
                // tested.
                EXPECT_GT(stop, 1) << "the change wrote nothing";
                break;
            }
        }
    }
}
