#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace Testing {

// A D-Bus daemon of its own for one test, with no service activation, so nothing of the machine's
// desktop answers on it. Stopped (and its connections closed) on destruction.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    QString failure() const { return failure_; }
    // A new connection to this bus, under a name unique to this bus.
    QDBusConnection connect(const QString& name);

private:
    bool writeConfig(const QString& path);
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString failure_;
    QStringList connectionNames_;
};

} // namespace Testing
