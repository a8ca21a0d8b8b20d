#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

class QProcess;

namespace Platform {

// The default output's volume as the sound server (PulseAudio or PipeWire) reports it, kept up to
// date in the background with `pactl`: `pactl subscribe` tells of every change of a sink or of the
// server (a new default output), after which the volume and the mute state are read again. Nothing
// here waits for a process; a query that hangs is ended after queryTimeout. When pactl is missing
// or the server goes away, the volume is unknown and listening starts again after a pause.
class SoundServerVolume final : public QObject {
    Q_OBJECT

public:
    static constexpr double queryTimeout = 2.0;     // seconds
    static constexpr double firstRetryDelay = 5.0;  // seconds; doubles up to maxRetryDelay
    static constexpr double maxRetryDelay = 60.0;

    explicit SoundServerVolume(QString program = QStringLiteral("pactl"), QObject* parent = nullptr);
    ~SoundServerVolume() override;

    void start(); // listens and reads the volume; again after stop()
    void stop();
    bool isRunning() const { return running_; }
    bool isListening() const { return subscription_ != nullptr; } // `pactl subscribe` runs

    // 0..1, the loudest channel; 0 when muted; none while unknown (no server, no pactl, no answer yet).
    // May be read from any thread.
    std::optional<float> volume() const;
    // Queries started and not finished yet (the subscription not counted).
    int pendingQueries() const { return pendingQueries_; }

    // The text forms of `pactl get-sink-volume` and `get-sink-mute` (C locale).
    static std::optional<float> parseVolume(const QString& output);
    static std::optional<bool> parseMute(const QString& output);
    // Whether a line of `pactl subscribe` tells of a change that can move the default output's volume.
    static bool isVolumeEvent(const QString& line);

signals:
    void volumeChanged();

private:
    void listen();
    void onSubscriptionEnded();
    void refresh();
    void finishRefresh(std::optional<float> volume);
    void query(const QStringList& arguments, std::function<void(std::optional<QString>)> done);
    void setVolume(std::optional<float> volume);
    QProcess* newProcess();

    QString program_;
    bool running_ = false;
    quint64 generation_ = 0; // counts starts and stops, so late answers of an earlier run are dropped
    QProcess* subscription_ = nullptr;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    int pendingQueries_ = 0;
    double retryDelay_ = firstRetryDelay;
    std::atomic<float> volume_{-1.0f}; // below 0: unknown
};

} // namespace Platform
