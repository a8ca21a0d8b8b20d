#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>

struct pa_context;
struct pa_operation;

namespace Testing {

// A PulseAudio daemon of its own for one test: no configuration of the machine, one null output
// named "speaker" as the default, listening on a socket in a temporary folder. While the object
// lives, PULSE_SERVER points the process's clients at that socket (also while the daemon is
// stopped, so that nothing else answers). The daemon is stopped on destruction.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Whether a daemon can run here at all (the program is installed).
    static bool available();

    bool start(); // again after stop(), on the same socket
    void stop();
    bool isRunning() const { return daemon_.state() == QProcess::Running; }
    QString failure() const { return failure_; }
    QString socketPath() const { return dir_.path() + "/native"; }

    // Changes of the server, made through a connection of their own; true once the server confirmed.
    // Volumes are fractions of the normal volume, one per channel.
    bool setVolume(const QString& sink, std::initializer_list<double> channels);
    bool setMute(const QString& sink, bool muted);
    bool addSink(const QString& name); // another null output
    bool setDefaultSink(const QString& name);

private:
    using Request = std::function<pa_operation*(pa_context*, int* result)>;
    bool run(const Request& request);

    QTemporaryDir dir_;
    QProcess daemon_;
    QByteArray savedServer_;
    bool hadServer_ = false;
    QString failure_;
};

} // namespace Testing
