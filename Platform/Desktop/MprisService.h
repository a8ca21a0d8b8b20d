#pragma once

#include "Platform/Desktop/MediaPlayerState.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>

namespace Platform {

class MprisBusObject;

// The app's player for the desktop's media controls and media keys: an MPRIS2 player
// ("org.mpris.MediaPlayer2.<name>", object /org/mpris/MediaPlayer2, the root and Player
// interfaces) on the session bus. Everything on the bus happens on a thread of its own, so the
// main thread never waits for the bus: states handed in are answered from there, and requests
// from the bus arrive as signals on the thread the service lives on.
class MprisService : public QObject {
    Q_OBJECT

public:
    // Provides the bus connection; called on the service's thread. A disconnected one means "no bus".
    using BusProvider = std::function<QDBusConnection()>;

    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* noTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

    // `name` completes the bus name; `identity` is the player's name for people.
    MprisService(QString name, QString identity, QString desktopEntry, BusProvider bus = {}, QObject* parent = nullptr);
    ~MprisService() override;

    // Connects and takes the bus name; returns at once. registered() follows.
    void start();
    // The player's state now; what changed is announced (PropertiesChanged).
    void setState(const MediaPlayerState& state);
    // The position jumped (Seeked).
    void announceSeek(double position);

signals:
    // The bus name taken (the plain one, or one with the process id when another holds it), or
    // empty when there is no bus or the name could not be taken.
    void registered(const QString& busName);
    void playRequested();
    void pauseRequested();
    void playPauseRequested();
    void stopRequested();
    // Moves by `offset` seconds.
    void seekRequested(double offset);
    // Moves to `position` seconds of the track `trackId` (checked against the state by the service).
    void setPositionRequested(double position);
    void raiseRequested();
    void quitRequested();

private:
    QThread thread_;
    QPointer<MprisBusObject> object_;
    MediaPlayerState state_;
};

} // namespace Platform
