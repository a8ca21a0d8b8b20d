/*
 * Runs a private PulseAudio daemon in a temporary folder with one null sink named speaker. For the
 * object's lifetime, PULSE_SERVER points at the daemon's socket, so sound code in this process
 * reaches it instead of the user's server. start() launches the daemon with an isolated
 * environment and waits until a client can connect. Each control call opens a short-lived libpulse
 * connection through run(), issues one operation and waits for its callback. The previous
 * PULSE_SERVER value is restored on destruction.
 */
#include "PrivateSoundServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/volume.h>

#include <cmath>

namespace Testing {

namespace {

constexpr int startTimeoutMs = 10000;
const QString program = QStringLiteral("pulseaudio");

// Callbacks write 1 or 0 into run()'s result, which starts at -1, so result >= 0 means the answer
// has arrived.
void succeeded(pa_context*, int success, void* data) { *static_cast<int*>(data) = success ? 1 : 0; }

// A module load succeeded when it reports a valid index.
void loaded(pa_context*, uint32_t index, void* data) { *static_cast<int*>(data) = index != PA_INVALID_INDEX ? 1 : 0; }

} // namespace

bool PrivateSoundServer::available() { return !QStandardPaths::findExecutable(program).isEmpty(); }

PrivateSoundServer::PrivateSoundServer()
{
    // Set in the constructor, before start(), so clients created while the object lives use the
    // private socket.
    hadServer_ = qEnvironmentVariableIsSet("PULSE_SERVER");
    savedServer_ = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socketPath()));
}

PrivateSoundServer::~PrivateSoundServer()
{
    stop();
    if (hadServer_)
        qputenv("PULSE_SERVER", savedServer_);
    else
        qunsetenv("PULSE_SERVER");
}

bool PrivateSoundServer::start()
{
    // Calling start() again while the daemon runs does nothing.
    if (isRunning())
        return true;
    // A stale socket is removed so that the existence check below sees only the new daemon's
    // socket.
    QFile::remove(socketPath());
    const QString root = dir_.path();
    for (const char* folder : {"/home", "/run", "/config", "/state"})
        QDir().mkpath(root + QLatin1String(folder));
    // The runtime folder is made accessible to its owner only.
    QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These are removed so the daemon reaches no session bus, display or other sound server.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER"})
        environment.remove(name);
    environment.insert("HOME", root + "/home");
    environment.insert("XDG_RUNTIME_DIR", root + "/run");
    environment.insert("XDG_CONFIG_HOME", root + "/config");
    environment.insert("PULSE_STATE_PATH", root + "/state");
    environment.insert("PULSE_RUNTIME_PATH", root + "/run");
    daemon_.setProcessEnvironment(environment);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.setStandardOutputFile(QProcess::nullDevice());
    // No daemonizing, so QProcess tracks the process; -n skips the default configuration, leaving
    // only the null sink and a native socket with anonymous access at socketPath().
    daemon_.start(program, {"--daemon=no", "--use-pid-file=no", "--exit-idle-time=-1", "-n", "--high-priority=no",
                            "--realtime=no", "--log-target=stderr", "--log-level=error",
                            "-L", "module-null-sink sink_name=speaker",
                            "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath()});
    if (!daemon_.waitForStarted(startTimeoutMs)) {
        failure_ = program + " did not start: " + daemon_.errorString();
        return false;
    }
    // Ready once a client gets through.
    const QDeadlineTimer deadline(startTimeoutMs);
    // Polls every 50 ms; waitForFinished doubles as the pause and stops the loop if the daemon
    // exits. run({}) only connects.
    while (!deadline.hasExpired() && isRunning()) {
        if (QFile::exists(socketPath()) && run({}))
            return true;
        daemon_.waitForFinished(50);
    }
    failure_ = program + " did not answer on " + socketPath();
    // A daemon that started but never answered is stopped, so no half-started server is left.
    stop();
    return false;
}

void PrivateSoundServer::stop()
{
    if (daemon_.state() == QProcess::NotRunning)
        return;
    daemon_.terminate();
    // The daemon is asked to end first and killed after 10 s.
    if (!daemon_.waitForFinished(startTimeoutMs))
        daemon_.kill();
    daemon_.waitForFinished(startTimeoutMs);
}

bool PrivateSoundServer::run(const Request& request)
{
    // Each call uses its own main loop and context, and both are freed before it returns.
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "test control");
    const QByteArray server = "unix:" + QFile::encodeName(socketPath());
    int result = -1;
    const QDeadlineTimer deadline(startTimeoutMs);
    // Turns the loop until `done` or the deadline; false at the deadline.
    auto turnUntil = [&](const std::function<bool()>& done) {
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            // Each turn waits at most 100000 µs (0.1 s), so the deadline is checked at least that
            // often.
            if (pa_mainloop_prepare(loop, 100000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return true;
    };
    // NOAUTOSPAWN makes a missing server fail instead of starting one. The wait stops at READY or
    // at a failed or terminated state, and only READY counts as success.
    bool ok = context && pa_context_connect(context, server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
              turnUntil([&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ||
                                     pa_context_get_state(context) == PA_CONTEXT_READY; }) &&
              pa_context_get_state(context) == PA_CONTEXT_READY;
    if (ok && request) {
        pa_operation* operation = request(context, &result);
        // Success needs the callback to report exactly 1 before the deadline.
        ok = operation && turnUntil([&] { return result >= 0; }) && result == 1;
        if (operation)
            pa_operation_unref(operation);
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return ok;
}

bool PrivateSoundServer::setVolume(const QString& sink, std::initializer_list<double> channels)
{
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    volume.channels = static_cast<uint8_t>(channels.size());
    int channel = 0;
    for (const double fraction : channels)
        volume.values[channel++] = static_cast<pa_volume_t>(std::lround(fraction * PA_VOLUME_NORM));
    const QByteArray name = sink.toUtf8();
    // References to name and volume are safe to capture, because run() finishes the operation
    // before returning.
    return run([&](pa_context* context, int* result) {
        return pa_context_set_sink_volume_by_name(context, name.constData(), &volume, succeeded, result);
    });
}

bool PrivateSoundServer::setMute(const QString& sink, bool muted)
{
    const QByteArray name = sink.toUtf8();
    return run([&](pa_context* context, int* result) {
        return pa_context_set_sink_mute_by_name(context, name.constData(), muted, succeeded, result);
    });
}

bool PrivateSoundServer::addSink(const QString& name)
{
    const QByteArray arguments = "sink_name=" + name.toUtf8();
    return run([&](pa_context* context, int* result) {
        // Loads one more null sink under the given name; success follows the returned module
        // index.
        return pa_context_load_module(context, "module-null-sink", arguments.constData(), loaded, result);
    });
}

bool PrivateSoundServer::setDefaultSink(const QString& name)
{
    const QByteArray sink = name.toUtf8();
    return run([&](pa_context* context, int* result) {
        return pa_context_set_default_sink(context, sink.constData(), succeeded, result);
    });
}

} // namespace Testing
