/*
 * Serves the Player interface from the owning bus object: getters read its state, and method slots
 * re-emit requests as its signals, with bus microseconds converted to seconds. Every control is
 * dropped while no track is held.
 */
#include "Platform/Desktop/MprisPlayerAdaptor.h"

#include "Platform/Desktop/MprisBusObject.h"

namespace Platform {

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisBusObject* object) : QDBusAbstractAdaptor(object), object_(object)
{
    // Relays the object's seeked signal as this adaptor's Seeked, which the export puts on the
    // bus.
    connect(object_, &MprisBusObject::seeked, this, &MprisPlayerAdaptor::Seeked);
}

QString MprisPlayerAdaptor::playbackStatus() const { return MprisBusObject::playbackStatus(object_->state()); }
QVariantMap MprisPlayerAdaptor::metadata() const { return MprisBusObject::metadata(object_->state()); }
qlonglong MprisPlayerAdaptor::position() const { return MprisBusObject::microseconds(object_->state().position); }
bool MprisPlayerAdaptor::hasTrack() const { return object_->state().hasTrack(); }

void MprisPlayerAdaptor::Pause()
{
    if (hasTrack())
        emit object_->pauseRequested();
}

void MprisPlayerAdaptor::PlayPause()
{
    if (hasTrack())
        emit object_->playPauseRequested();
}

void MprisPlayerAdaptor::Stop()
{
    if (hasTrack())
        emit object_->stopRequested();
}

void MprisPlayerAdaptor::Play()
{
    if (hasTrack())
        emit object_->playRequested();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    if (hasTrack())
        emit object_->seekRequested(static_cast<double>(Offset) / 1e6);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
{
    // A stale track or a place outside it is ignored.
    const MediaPlayerState& state = object_->state();
    // The track id must match the held track. The position must lie from 0 to the track's length
    // in microseconds, both ends included.
    if (!state.hasTrack() || TrackId.path() != state.trackId || Position < 0 ||
        Position > MprisBusObject::microseconds(state.length))
        return;
    emit object_->setPositionRequested(static_cast<double>(Position) / 1e6);
}

} // namespace Platform
