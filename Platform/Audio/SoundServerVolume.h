#pragma once

#include <QObject>

#include <atomic>
#include <memory>
#include <optional>

namespace Platform {

// The default output's volume and mute state as the sound server reports them (PulseAudio, or
// PipeWire through its PulseAudio service), followed through the server's client library on a
// thread of its own: once connected, the monitor subscribes to changes of sinks and of the server
// (a new default output) and reads the default output again after each. No process is started and
// nothing on the main thread waits for the server. Without a server the volume is unknown and the
// monitor connects again after a pause, each pause twice the last up to maxRetryDelay. Create,
// start, stop and destroy it on the main thread.
class SoundServerVolume final : public QObject {
    Q_OBJECT

public:
    static constexpr double firstRetryDelay = 5.0; // seconds; doubles up to maxRetryDelay
    static constexpr double maxRetryDelay = 60.0;

    enum class State {
        Stopped,
        Connecting,
        Connected, // and subscribed
        Waiting,   // for the next attempt after a failed or lost connection
    };

    explicit SoundServerVolume(QObject* parent = nullptr);
    ~SoundServerVolume() override;

    void start(); // connects and reads the volume; again after stop()
    void stop();
    bool isRunning() const { return state_ != State::Stopped; }
    State state() const { return state_; }
    // Connection attempts that failed or were lost since the last start().
    int failures() const { return failures_; }

    // 0..1, the loudest channel; 0 when muted; none while unknown (no server, no default output,
    // no answer yet). May be read from any thread.
    std::optional<float> volume() const;

signals:
    void volumeChanged();
    void stateChanged();

private:
    struct Link; // the client library's side; its callbacks run on the library's thread
    void connectToServer();
    void onConnected(quint64 attempt);
    void onLost(quint64 attempt);
    void setState(State state);

    std::unique_ptr<Link> link_;
    State state_ = State::Stopped;
    quint64 attempt_ = 0; // counts connection attempts and stops, so late reports of an earlier one are dropped
    int failures_ = 0;
    double retryDelay_ = firstRetryDelay;
    std::atomic<float> volume_{-1.0f}; // below 0: unknown
};

} // namespace Platform
