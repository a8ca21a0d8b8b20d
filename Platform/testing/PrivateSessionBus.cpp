/*
 * Starts a private dbus-daemon from a config generated in a temporary folder and reads the address
 * it prints. It then hands out connections under names unique in the process. The destructor
 * disconnects those names before it stops the daemon.
 */
#include "PrivateSessionBus.h"

#include <QDeadlineTimer>
#include <QFile>

namespace Testing {

namespace {
constexpr int startTimeoutMs = 10000;
// Shared by every bus in the process, because QDBusConnection names are process-wide.
int instances = 0;
} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    const QString config = dir_.path() + "/bus.conf";
    if (!writeConfig(config)) {
        failure_ = "cannot write " + config;
        return;
    }
    // --print-address=1 writes the address to standard output; --nofork keeps the daemon a child
    // that QProcess can track.
    daemon_.start("dbus-daemon", {"--config-file=" + config, "--print-address=1", "--nofork"});
    if (!daemon_.waitForStarted(startTimeoutMs)) {
        failure_ = "dbus-daemon did not start: " + daemon_.errorString();
        return;
    }
    const QDeadlineTimer deadline(startTimeoutMs);
    // Waits for one whole line until the deadline or until the daemon exits.
    while (!daemon_.canReadLine() && !deadline.hasExpired() && daemon_.state() == QProcess::Running)
        daemon_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    // An empty address makes isRunning() false, and failure_ keeps the daemon's error output.
    if (address_.isEmpty())
        failure_ = "dbus-daemon printed no address: " + QString::fromUtf8(daemon_.readAllStandardError());
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Connections are dropped before the daemon stops.
    for (const QString& name : connectionNames_)
        QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() == QProcess::NotRunning)
        return;
    daemon_.terminate();
    // Asks the daemon to end, and kills it if it has not ended within 10 s.
    if (!daemon_.waitForFinished(startTimeoutMs))
        daemon_.kill();
    daemon_.waitForFinished(startTimeoutMs);
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    // For name "client", as the third connection in the process on a bus that already has one:
    // "client-3-1".
    const QString unique = QStringLiteral("%1-%2-%3").arg(name).arg(++instances).arg(connectionNames_.size());
    connectionNames_.append(unique);
    return QDBusConnection::connectToBus(address_, unique);
}

bool PrivateSessionBus::writeConfig(const QString& path)
{
    // Listens on a socket inside the temporary folder and lists no service folders, so nothing is
    // activated; the open policy lets tests own any name and send anywhere.
    const QString text = QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)").arg(dir_.path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
}

} // namespace Testing
