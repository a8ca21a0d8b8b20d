#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace Platform {

// The default output's volume as the sound server (PulseAudio or PipeWire) reports it, asked through
// `pactl`. None when there is no sound server, no pactl, or no answer in time.
class SoundServerVolume {
public:
    // 0..1, the loudest channel; 0 when muted.
    static std::optional<float> defaultSinkVolume(std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

    // The text forms of `pactl get-sink-volume` and `get-sink-mute` (C locale).
    static std::optional<float> parseVolume(const QString& output);
    static std::optional<bool> parseMute(const QString& output);
};

} // namespace Platform
