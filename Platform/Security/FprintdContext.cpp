/*
 * Checks a fingerprint through the fprintd service over D-Bus and reports failures as LAError
 * values. canEvaluatePolicy only looks up the default reader and its enrolled fingers.
 * evaluatePolicy runs the whole check on a new QThread: it finds the device, calls Claim, connects
 * VerifyStatus, calls VerifyStart and waits in a local event loop, then calls VerifyStop and
 * Release. A shared Run object links that thread to cancel, which may arrive before the wait
 * starts, during it or after it ends. The reply callback runs on the worker thread.
 */
#include "Platform/Security/FprintdContext.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace Platform {

namespace {

const QString fprintService = QStringLiteral("net.reactivated.Fprint");
const QString managerPath = QStringLiteral("/net/reactivated/Fprint/Manager");
const QString managerInterface = QStringLiteral("net.reactivated.Fprint.Manager");
const QString deviceInterface = QStringLiteral("net.reactivated.Fprint.Device");
const QString fprintErrorPrefix = QStringLiteral("net.reactivated.Fprint.Error.");
// Limit for each blocking method call; the wait for a finger uses verifyTimeout_ instead.
constexpr int callTimeoutMs = 5000;

LAError authError(int code, const QString& description) { return LAError{LAErrorDomain, code, description}; }

LAError notAvailable()
{
    return authError(LAErrorBiometryNotAvailable, QCoreApplication::translate("FprintdContext", "이 기기에서 지문 인식기를 찾을 수 없습니다."));
}
LAError notEnrolled()
{
    return authError(LAErrorBiometryNotEnrolled, QCoreApplication::translate("FprintdContext", "등록된 지문이 없습니다."));
}
LAError noMatch()
{
    return authError(LAErrorAuthenticationFailed, QCoreApplication::translate("FprintdContext", "지문이 일치하지 않습니다."));
}
LAError userCancel()
{
    return authError(LAErrorUserCancel, QCoreApplication::translate("FprintdContext", "지문 인식이 취소되었습니다."));
}
LAError timedOut()
{
    return authError(LAErrorSystemCancel, QCoreApplication::translate("FprintdContext", "지문 인식 시간이 초과되었습니다."));
}

// ServiceUnknown means fprintd is not on the bus and is reported like a missing reader; any other
// error keeps its D-Bus message under domain "org.freedesktop.DBus" with code -1.
LAError fromDBus(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == fprintErrorPrefix + "NoSuchDevice")
        return notAvailable();
    if (name == fprintErrorPrefix + "NoEnrolledPrints")
        return notEnrolled();
    return LAError{QStringLiteral("org.freedesktop.DBus"), -1,
                   QCoreApplication::translate("FprintdContext", "지문 인식기 오류: %1").arg(reply.errorMessage())};
}

QDBusMessage call(QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(fprintService, path, interface, method);
    message.setArguments(arguments);
    // Blocks the calling thread for up to callTimeoutMs; a timeout or remote error comes back as a
    // message that failed detects.
    return bus.call(message, QDBus::Block, callTimeoutMs);
}

// Any message other than a method return, including error replies, counts as failure.
bool failed(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

struct DeviceLookup {
    QString path;
    std::optional<LAError> error;
};

// The default reader and whether the current user enrolled a finger on it.
DeviceLookup findEnrolledDevice(QDBusConnection& bus)
{
    if (!bus.isConnected())
        return {{}, notAvailable()};
    const QDBusMessage device = call(bus, managerPath, managerInterface, QStringLiteral("GetDefaultDevice"));
    if (failed(device) || device.arguments().isEmpty())
        return {{}, failed(device) ? fromDBus(device) : notAvailable()};
    const QString path = device.arguments().constFirst().value<QDBusObjectPath>().path();
    if (path.isEmpty())
        return {{}, notAvailable()};
    const QDBusMessage fingers = call(bus, path, deviceInterface, QStringLiteral("ListEnrolledFingers"), {QString()});
    if (failed(fingers))
        return {path, fromDBus(fingers)};
    // The path is returned alongside the not-enrolled error, so canEvaluatePolicy can tell a
    // reader without prints from no reader at all.
    if (fingers.arguments().isEmpty() || fingers.arguments().constFirst().toStringList().isEmpty())
        return {path, notEnrolled()};
    return {path, std::nullopt};
}

struct Verdict {
    bool success = false;
    std::optional<LAError> error;
};

Verdict verdictFor(const QString& result)
{
    if (result == QLatin1String("verify-match"))
        return {true, std::nullopt};
    if (result == QLatin1String("verify-no-match"))
        return {false, noMatch()};
    if (result == QLatin1String("verify-disconnected"))
        return {false, notAvailable()};
    // Any other final status becomes an authentication failure that quotes the status text.
    return {false, authError(LAErrorAuthenticationFailed, QCoreApplication::translate("FprintdContext", "지문 인식에 실패했습니다 (%1).").arg(result))};
}

} // namespace

// Lives on the checking thread; collects VerifyStatus signals until one ends the check.
class VerifyWaiter : public QObject {
    Q_OBJECT
public:
    QEventLoop loop;
    QString result;
    bool cancelled = false;

public slots:
    void status(const QString& value, bool done)
    {
        // Statuses that are not final keep the loop running; only a final one is recorded and ends
        // the wait.
        if (!done)
            return;
        result = value;
        loop.quit();
    }
    void cancel()
    {
        // Reached through the queued call in Run::cancel, so it runs on the waiter's own thread
        // while the loop is running.
        cancelled = true;
        loop.quit();
    }
};

// Shared by the FprintdContext and one worker thread; mutex orders attach, detach and cancel, so a
// cancel either sets cancelRequested before the wait starts or finds the waiter and posts to it.
struct FprintdContext::Run {
    std::mutex mutex;
    VerifyWaiter* waiter = nullptr;
    bool cancelRequested = false;

    bool attach(VerifyWaiter* candidate)
    {
        std::lock_guard lock(mutex);
        waiter = candidate;
        // false means cancel came first, and the check then stops before VerifyStart.
        return !cancelRequested;
    }
    void detach()
    {
        std::lock_guard lock(mutex);
        waiter = nullptr;
    }
    void cancel()
    {
        std::lock_guard lock(mutex);
        cancelRequested = true;
        if (waiter)
            QMetaObject::invokeMethod(waiter, "cancel", Qt::QueuedConnection);
    }
};

namespace {

Verdict waitForVerdict(QDBusConnection& bus, const QString& path, std::chrono::milliseconds timeout,
                       FprintdContext::Run& run)
{
    VerifyWaiter waiter;
    // Attaching before VerifyStart means any cancel from this point reaches the waiter.
    if (!run.attach(&waiter))
        return {false, userCancel()};
    bus.connect(fprintService, path, deviceInterface, QStringLiteral("VerifyStatus"), &waiter,
                SLOT(status(QString, bool)));
    Verdict verdict;
    const QDBusMessage started = call(bus, path, deviceInterface, QStringLiteral("VerifyStart"), {QStringLiteral("any")});
    if (failed(started)) {
        verdict = {false, fromDBus(started)};
    } else {
        // The loop ends on a final status, a cancel or this timer; below, cancelled is checked
        // first, so it wins over a status that arrived in the same wait, and an empty result
        // otherwise means the timer fired.
        QTimer::singleShot(timeout, &waiter.loop, &QEventLoop::quit);
        waiter.loop.exec();
        // VerifyStop is sent whatever ended the wait, and its reply is ignored.
        call(bus, path, deviceInterface, QStringLiteral("VerifyStop"));
        if (waiter.cancelled)
            verdict = {false, userCancel()};
        else if (waiter.result.isEmpty())
            verdict = {false, timedOut()};
        else
            verdict = verdictFor(waiter.result);
    }
    // Clearing the pointer before waiter leaves scope means later cancel calls post nothing to it.
    run.detach();
    bus.disconnect(fprintService, path, deviceInterface, QStringLiteral("VerifyStatus"), &waiter,
                   SLOT(status(QString, bool)));
    return verdict;
}

Verdict verify(QDBusConnection bus, std::chrono::milliseconds timeout, FprintdContext::Run& run)
{
    const DeviceLookup device = findEnrolledDevice(bus);
    if (device.error)
        return {false, device.error};
    const QDBusMessage claimed = call(bus, device.path, deviceInterface, QStringLiteral("Claim"), {QString()});
    if (failed(claimed))
        return {false, fromDBus(claimed)};
    const Verdict verdict = waitForVerdict(bus, device.path, timeout, run);
    // Release follows every successful Claim, whatever the verdict.
    call(bus, device.path, deviceInterface, QStringLiteral("Release"));
    return verdict;
}

} // namespace

FprintdContext::FprintdContext(QDBusConnection bus, std::chrono::milliseconds verifyTimeout)
    : bus_(std::move(bus)), verifyTimeout_(verifyTimeout)
{
}

FprintdContext::~FprintdContext() = default;

bool FprintdContext::canEvaluatePolicy(LAPolicy, std::optional<LAError>* error)
{
    const DeviceLookup device = findEnrolledDevice(bus_);
    // A reader with no enrolled prints still reports TouchID while the method returns false; only
    // a missing reader gives None.
    biometryType_ = device.path.isEmpty() ? LABiometryType::None : LABiometryType::TouchID;
    if (error)
        *error = device.error;
    return !device.error;
}

void FprintdContext::evaluatePolicy(LAPolicy, const QString&, Reply reply)
{
    // fprintd shows no prompt of its own; the caller's screen carries the reason.
    auto run = std::make_shared<Run>();
    // run_ holds only the newest run, so cancel reaches the latest evaluation; the worker keeps
    // its own shared reference to Run.
    run_ = run;
    // bus and timeout are copied into the lambda, and reply is called on the worker thread, not on
    // the caller's.
    QThread* thread = QThread::create([bus = bus_, timeout = verifyTimeout_, run, reply = std::move(reply)] {
        const Verdict verdict = verify(bus, timeout, *run);
        reply(verdict.success, verdict.error);
    });
    // The thread object is deleted through the event loop of the thread that owns it, once the
    // check has finished.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void FprintdContext::cancel()
{
    if (run_)
        run_->cancel();
}

} // namespace Platform

#include "FprintdContext.moc"
