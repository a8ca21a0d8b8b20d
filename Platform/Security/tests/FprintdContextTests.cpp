/*
 * Runs FprintdContext against a fake fingerprint daemon served on a private dbus-daemon that each
 * test starts for itself. FakeReader holds what the fake reports and logs the calls it receives:
 * the fake manager and device read it on the service thread, while the test thread sets it and
 * waits on its log. serveFakeDaemon exports the fakes and claims the fprintd bus name, and context
 * opens the client's own named connection to the same bus. evaluate turns the asynchronous policy
 * callback into an Outcome, and TearDown deletes the fakes on their own thread before the
 * connections and the daemon go away.
 */
#include "Platform/Security/FprintdContext.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

using namespace Platform;

namespace {

// What the fake daemon reports; "" as the verify result holds the check until it is stopped.
struct FakeReader {
    // When false, GetDefaultDevice answers with the NoSuchDevice error instead of a path.
    bool hasDevice = true;
    // An empty list makes ListEnrolledFingers answer with the NoEnrolledPrints error.
    QStringList enrolled{"right-index-finger"};
    // Empty lets Claim succeed; otherwise it is sent back as the D-Bus error name of the Claim
    // reply.
    QString claimError;
    // Sent as the final, done status after one retry-scan status.
    QString verifyResult = "verify-match";

    // Guards calls, which the service thread appends to while the test thread reads it or waits on
    // it.
    std::mutex mutex;
    std::condition_variable changed;
    QStringList calls;

    void record(const QString& call)
    {
        std::lock_guard lock(mutex);
        calls.append(call);
        changed.notify_all();
    }
    // Blocks for up to ten seconds until call appears in the log, and returns false if it never
    // does; the predicate form also returns at once when the call was recorded before the wait
    // began.
    bool waitForCall(const QString& call)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return calls.contains(call); });
    }
    // Returns a copy taken under the lock, so the caller can compare it while the service thread
    // keeps recording.
    QStringList recorded()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// Object path that the fake manager hands out and at which the fake device is exported.
const QString devicePath = "/net/reactivated/Fprint/Device/0";

} // namespace

class FakeFprintManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.reactivated.Fprint.Manager")
public:
    explicit FakeFprintManager(FakeReader& reader) : reader_(reader) {}
public slots:
    // sendErrorReply makes QtDBus answer with that error, and the path returned afterwards is not
    // sent.
    QDBusObjectPath GetDefaultDevice()
    {
        if (!reader_.hasDevice)
            sendErrorReply("net.reactivated.Fprint.Error.NoSuchDevice", "No devices available");
        return QDBusObjectPath(devicePath);
    }

private:
    FakeReader& reader_;
};

class FakeFprintDevice : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.reactivated.Fprint.Device")
public:
    explicit FakeFprintDevice(FakeReader& reader) : reader_(reader) {}
public slots:
    QStringList ListEnrolledFingers(const QString&)
    {
        if (reader_.enrolled.isEmpty())
            sendErrorReply("net.reactivated.Fprint.Error.NoEnrolledPrints", "No fingerprints enrolled");
        return reader_.enrolled;
    }
    // Records before checking claimError, so a refused claim still shows in the log.
    void Claim(const QString&)
    {
        reader_.record("Claim");
        if (!reader_.claimError.isEmpty())
            sendErrorReply(reader_.claimError, "Device was already claimed");
    }
    void Release() { reader_.record("Release"); }
    void VerifyStart(const QString& finger)
    {
        // Records the finger it was asked for; the tests expect the context to ask for "any".
        reader_.record("VerifyStart:" + finger);
        if (!reader_.verifyResult.isEmpty()) {
            // Queued on the service thread, so the VerifyStart reply goes out before any status.
            // The first, not-done retry-scan status checks that the context waits for the done
            // one. With an empty verifyResult nothing is emitted, and the check stays open until
            // VerifyStop.
            QTimer::singleShot(0, this, [this] {
                emit VerifyStatus("verify-retry-scan", false);
                emit VerifyStatus(reader_.verifyResult, true);
            });
        }
    }
    void VerifyStop() { reader_.record("VerifyStop"); }
signals:
    // Exported with ExportAllSignals, so each emit reaches the client as a D-Bus signal from
    // devicePath.
    void VerifyStatus(const QString& result, bool done);

private:
    FakeReader& reader_;
};

namespace {

// The two arguments that the evaluatePolicy callback received.
struct Outcome {
    bool success = false;
    std::optional<LAError> error;
};

// A private bus (its own dbus-daemon) with the fake daemon served from a thread of its own.
class FprintdContextTest : public ::testing::Test {
protected:
    FakeReader reader;
    QProcess busDaemon;
    QString address;
    QThread serviceThread;
    FakeFprintManager* manager = nullptr;
    FakeFprintDevice* device = nullptr;

    // Runs dbus-daemon in the foreground as a child so TearDown can kill it. --print-address=1
    // writes the bus address to standard output, and the loop waits until a whole line is there.
    // The service thread starts with an empty event loop and gets the fakes only if
    // serveFakeDaemon runs.
    void SetUp() override
    {
        const QString program = QStandardPaths::findExecutable("dbus-daemon");
        if (program.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        busDaemon.start(program, {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(busDaemon.waitForStarted(10000));
        while (!busDaemon.canReadLine())
            ASSERT_TRUE(busDaemon.waitForReadyRead(10000)) << "the private bus did not start";
        address = QString::fromUtf8(busDaemon.readLine()).trimmed();
        serviceThread.start();
    }
    void TearDown() override
    {
        // manager and device are set together, so checking one covers both.
        // BlockingQueuedConnection keeps this thread waiting until they are gone, and only then is
        // the service thread stopped.
        if (manager) {
            // Deleted on their own thread, where QtDBus relays their signals.
            QMetaObject::invokeMethod(
                manager, [this] {
                    delete manager;
                    delete device;
                },
                Qt::BlockingQueuedConnection);
        }
        serviceThread.quit();
        serviceThread.wait();
        // Both named connections are dropped before the daemon is killed, because the next test
        // reuses the same names.
        QDBusConnection::disconnectFromBus("fake-fprintd");
        QDBusConnection::disconnectFromBus("fprintd-client");
        busDaemon.kill();
        busDaemon.waitForFinished();
    }
    // The fake has a connection of its own, so client and daemon are separate peers on the bus.
    // The bus name is claimed last, once both objects are exported and moved.
    void serveFakeDaemon()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, "fake-fprintd");
        ASSERT_TRUE(bus.isConnected());
        manager = new FakeFprintManager(reader);
        device = new FakeFprintDevice(reader);
        // Registered before the move, so what QtDBus attaches to them moves along.
        ASSERT_TRUE(bus.registerObject("/net/reactivated/Fprint/Manager", manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerObject(devicePath, device,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        manager->moveToThread(&serviceThread);
        device->moveToThread(&serviceThread);
        ASSERT_TRUE(bus.registerService("net.reactivated.Fprint"));
    }
    // Every call asks for the connection named fprintd-client, which QtDBus hands back as the same
    // connection while it stays open.
    FprintdContext context(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return FprintdContext(QDBusConnection::connectToBus(address, "fprintd-client"), timeout);
    }
    // whileRunning runs on the test thread after evaluatePolicy returns, while the check is under
    // way. The callback must fire exactly once, because a second set_value would throw. The result
    // is awaited for up to twenty seconds.
    static Outcome evaluate(LAContext& context, const std::function<void()>& whileRunning = {})
    {
        std::promise<Outcome> promise;
        auto future = promise.get_future();
        context.evaluatePolicy(LAPolicy::DeviceOwnerAuthenticationWithBiometrics, "reason",
                               [&promise](bool success, std::optional<LAError> error) {
                                   promise.set_value({success, error});
                               });
        if (whileRunning)
            whileRunning();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    }
};

} // namespace

TEST_F(FprintdContextTest, MatchingFingerSucceedsAndReleasesTheReader)
{
    serveFakeDaemon();
    auto ctx = context();
    std::optional<LAError> error;
    EXPECT_TRUE(ctx.canEvaluatePolicy(LAPolicy::DeviceOwnerAuthenticationWithBiometrics, &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(ctx.biometryType(), LABiometryType::TouchID);

    const Outcome outcome = evaluate(ctx);
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.error);
    // After a match the reader is stopped and then released, in this order.
    EXPECT_EQ(reader.recorded(), (QStringList{"Claim", "VerifyStart:any", "VerifyStop", "Release"}));
}

TEST_F(FprintdContextTest, FailuresCarryTheirCodes)
{
    struct Case {
        const char* name;
        bool serve;
        bool hasDevice;
        QStringList enrolled;
        QString claimError;
        QString verifyResult;
        bool canEvaluate;
        int code;
    };
    // Each case lists what the fake reports, whether canEvaluatePolicy should agree, and the code
    // that both it and evaluatePolicy should give. With no service, no device or nothing enrolled,
    // the failure already shows in canEvaluatePolicy; the others fail only once the check runs.
    // The busy case expects -1 from a claim refused with AlreadyInUse.
    const Case cases[] = {
        {"no daemon", false, true, {"f"}, "", "verify-match", false, LAErrorBiometryNotAvailable},
        {"no reader", true, false, {"f"}, "", "verify-match", false, LAErrorBiometryNotAvailable},
        {"nothing enrolled", true, true, {}, "", "verify-match", false, LAErrorBiometryNotEnrolled},
        {"no match", true, true, {"f"}, "", "verify-no-match", true, LAErrorAuthenticationFailed},
        {"reader unplugged", true, true, {"f"}, "", "verify-disconnected", true, LAErrorBiometryNotAvailable},
        {"reader busy", true, true, {"f"}, "net.reactivated.Fprint.Error.AlreadyInUse", "verify-match", true, -1},
    };
    bool serving = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes are served once and then kept; the first case runs before that, with no
        // service on the bus.
        if (c.serve && !serving) {
            serveFakeDaemon();
            serving = true;
        }
        // The fakes hold a reference to reader, so changing it here changes their next answers.
        reader.hasDevice = c.hasDevice;
        reader.enrolled = c.enrolled;
        reader.claimError = c.claimError;
        reader.verifyResult = c.verifyResult;
        auto ctx = context();
        std::optional<LAError> error;
        EXPECT_EQ(ctx.canEvaluatePolicy(LAPolicy::DeviceOwnerAuthenticationWithBiometrics, &error), c.canEvaluate);
        if (!c.canEvaluate) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, c.code);
            EXPECT_FALSE(error->localizedDescription.isEmpty());
        }
        const Outcome outcome = evaluate(ctx);
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, c.code);
    }
}

TEST_F(FprintdContextTest, CancelAndTimeoutStopTheCheck)
{
    serveFakeDaemon();
    // An empty result means no status is ever sent, so only cancel or the timeout can end the
    // check.
    reader.verifyResult = "";
    auto cancelled = context();
    const Outcome outcome = evaluate(cancelled, [&] {
        // Cancelling only after VerifyStart is recorded makes the cancel hit a running check,
        // which must then be stopped and the reader released.
        ASSERT_TRUE(reader.waitForCall("VerifyStart:any"));
        cancelled.cancel();
    });
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, LAErrorUserCancel);
    EXPECT_TRUE(reader.waitForCall("Release"));
    EXPECT_TRUE(reader.recorded().contains("VerifyStop"));

    // The same silent reader with a 200 ms timeout must end with LAErrorSystemCancel rather than
    // LAErrorUserCancel.
    auto slow = context(std::chrono::milliseconds(200));
    const Outcome timedOut = evaluate(slow);
    ASSERT_TRUE(timedOut.error);
    EXPECT_EQ(timedOut.error->code, LAErrorSystemCancel);
}

TEST(FprintdContext, NoSystemBusMeansNoReader)
{
    // The connection cannot open, so the context has no bus on which to find a reader.
    FprintdContext context(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus"));
    std::optional<LAError> error;
    EXPECT_FALSE(context.canEvaluatePolicy(LAPolicy::DeviceOwnerAuthenticationWithBiometrics, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, LAErrorBiometryNotAvailable);
    // Checks the exact localized message, not only that one is present.
    EXPECT_EQ(error->localizedDescription, "이 기기에서 지문 인식기를 찾을 수 없습니다.");
    EXPECT_EQ(context.biometryType(), LABiometryType::None);
    QDBusConnection::disconnectFromBus("no-bus");
}

#include "FprintdContextTests.moc"
