#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace Platform {

// One audio file, opened synchronously through libavformat; output through GStreamer.
// Main thread only.
class AudioPlayer {
public:
    // None, with the decoder's own error text, for unreadable or non-audio files.
    static std::unique_ptr<AudioPlayer> open(const QString& path, QString* error);
    // Readies the output in the background for players opened later (the first start is slow).
    static void prepareOutput();
    // Only the length in seconds, without preparing any output (as fast as the decoder allows).
    static std::optional<double> measureDuration(const QString& path, QString* error);

    virtual ~AudioPlayer() = default;
    virtual double duration() const = 0;
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    virtual bool play() = 0;
    virtual void stop() = 0;
    // False once stopped or once the end was reached.
    virtual bool isPlaying() const = 0;
    // Stops and lets go of the sound output and everything it holds (threads, sockets, the
    // decoder); the position stays and the next play() sets the output up again. Playback that
    // reaches the end lets go of it by itself.
    virtual void releaseOutput() = 0;
    virtual bool holdsOutput() const = 0;
    // Speed of playback (1 is the recording's own); positions stay in the recording's time.
    // Values that are not finite or not positive mean 1; others are kept within 0.25 to 4.
    virtual void setPlaybackRate(double) {}
    virtual double playbackRate() const { return 1.0; }

    // The speed that players made by open() start with.
    static double defaultPlaybackRate();
    static void setDefaultPlaybackRate(double rate);
    static double saneRate(double rate);
};

} // namespace Platform
