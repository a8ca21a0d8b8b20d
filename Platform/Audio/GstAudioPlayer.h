#pragma once

#include "Platform/Audio/AudioPlayer.h"

#include <QObject>

#include <memory>
#include <optional>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace Platform {

// Plays one file through a GStreamer playbin whose audio passes scaletempo, so speeds other than 1
// keep the pitch. The pipeline is built on the first play(); its bus messages reach the main
// thread through the Qt event loop. Without a sound server the output falls back to a sink that
// still keeps to the clock, so playback runs in real time either way. Main thread only.
class GstAudioPlayer final : public AudioPlayer {
public:
    GstAudioPlayer(QString path, double duration);
    ~GstAudioPlayer() override;

    double duration() const override { return duration_; }
    double currentTime() const override;
    void setCurrentTime(double seconds) override;
    bool play() override;
    void stop() override;
    bool isPlaying() const override { return playing_; }
    void releaseOutput() override;
    bool holdsOutput() const override { return pipeline_ != nullptr; }
    void setPlaybackRate(double rate) override;
    double playbackRate() const override { return rate_; }

    // Starts the library on a worker, so that the first play() does not wait for it.
    static void prepare();

    // Sends the audio to `sink` in place of the sound output (takes ownership; before the first play).
    void setAudioSink(GstElement* sink);

private:
    struct BusTarget;
    bool createPipeline(QString* error);
    void releasePipeline();
    void seekTo(double seconds);
    std::optional<double> queriedPosition() const;
    void onMessage(GstMessage* message);
    double clamped(double seconds) const;

    QString path_;
    double duration_;
    double position_ = 0;
    bool playing_ = false;
    double rate_ = 1.0;
    double segmentRate_ = 1.0;          // the rate of the last seek sent
    bool prerolled_ = false;            // the pipeline can seek
    std::optional<double> pendingSeek_; // waits for the pipeline to preroll
    std::optional<double> seeking_;     // sent, not yet settled
    mutable double lastPosition_ = 0;
    GstElement* audioSink_ = nullptr;
    GstElement* pipeline_ = nullptr;
    unsigned generation_ = 0;           // of the pipeline, so late messages of an old one are ignored
    std::unique_ptr<QObject> receiver_; // bus messages are delivered through its thread's event loop
};

} // namespace Platform
