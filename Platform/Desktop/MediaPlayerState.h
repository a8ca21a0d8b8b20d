#pragma once

#include <QString>

namespace Platform {

// What the desktop's media controls show of a player: its state and the track it holds.
struct MediaPlayerState {
    enum class Status { Stopped, Playing, Paused };
    Status status = Status::Stopped;
    QString trackId; // an object path naming the track; empty without one
    QString title;
    double length = 0;   // seconds
    double position = 0; // seconds

    bool hasTrack() const { return !trackId.isEmpty(); }
    friend bool operator==(const MediaPlayerState&, const MediaPlayerState&) = default;
};

} // namespace Platform
