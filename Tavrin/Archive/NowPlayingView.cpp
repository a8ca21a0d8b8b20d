/*
 * Adapts RecorderModel's single player to the now-playing bar and to the desktop MPRIS controls.
 * Every getter reads the model live and falls back to empty or zero when there is no player. The
 * constructor turns the model's signals into recordingChanged and playbackChanged, which refresh
 * QML and, after connectMediaControls, the MPRIS service. Commands act on whatever URL the player
 * currently holds.
 */
#include "Tavrin/Archive/NowPlayingView.h"

#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Library/RecordingNaming.h"

#include "Platform/Desktop/MprisService.h"

NowPlayingView::NowPlayingView(RecorderModel& recorderModel, QObject* parent)
    : QObject(parent), recorderModel_(recorderModel)
{
    // A new player counts as a new track: trackNumber_ rises so trackId() changes, and both
    // signals fire because shown, title and position can all change.
    connect(&recorderModel_, &RecorderModel::playerChanged, this, [this] {
        ++trackNumber_;
        emit recordingChanged();
        emit playbackChanged();
    });
    for (auto signal : {&RecorderModel::isPlayingChanged, &RecorderModel::currentTimeChanged, &RecorderModel::durationChanged})
        connect(&recorderModel_, signal, this, &NowPlayingView::playbackChanged);
    connect(&recorderModel_, &RecorderModel::seeked, this, &NowPlayingView::seeked);
}

// The bar is shown while the model has an audio player, whether it is playing or paused.
bool NowPlayingView::shown() const { return recorderModel_.audioPlayer() != nullptr; }

QUrl NowPlayingView::recordingURL() const { return shown() ? recorderModel_.playerURL() : QUrl(); }

QString NowPlayingView::title() const
{
    return shown() ? RecordingNaming::title(recorderModel_.playerURL().fileName()) : QString();
}

bool NowPlayingView::isPlaying() const { return shown() && recorderModel_.isPlaying(); }

QString NowPlayingView::playSymbol() const
{
    return isPlaying() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
}

QString NowPlayingView::playDescription() const
{
    return isPlaying() ? tr("일시정지") : tr("재생");
}

// The position is asked for the player's own URL, so it follows the recording that is loaded.
double NowPlayingView::currentTime() const { return shown() ? recorderModel_.positionOf(recorderModel_.playerURL()) : 0; }

double NowPlayingView::duration() const { return shown() ? recorderModel_.duration() : 0; }

QString NowPlayingView::positionText() const
{
    return RecordingNaming::formatDuration(currentTime()) + QStringLiteral(" / ") +
           RecordingNaming::formatDuration(duration());
}

void NowPlayingView::playPause()
{
    if (isPlaying())
        pause();
    else
        play();
}

void NowPlayingView::play()
{
    if (shown())
        recorderModel_.play(recorderModel_.playerURL());
}

// pause and close skip the shown() check and go straight to the model.
void NowPlayingView::pause() { recorderModel_.pause(); }

void NowPlayingView::close() { recorderModel_.stopPlayback(); }

void NowPlayingView::open()
{
    if (shown())
        emit openRequested(recorderModel_.playerURL());
}

void NowPlayingView::seekBy(double seconds)
{
    if (shown())
        recorderModel_.skip(recorderModel_.playerURL(), seconds);
}

void NowPlayingView::seekTo(double seconds)
{
    if (shown())
        recorderModel_.seek(recorderModel_.playerURL(), seconds);
}

QString NowPlayingView::trackId() const
{
    // One object path per track, e.g. track 3 gives "/org/kestrune/tavrin/track/3", so MPRIS
    // clients see when the track changes; empty when there is no player.
    return shown() ? QStringLiteral("/org/kestrune/tavrin/track/%1").arg(trackNumber_) : QString();
}

Platform::MediaPlayerState NowPlayingView::mediaState() const
{
    Platform::MediaPlayerState state;
    // With no player the state stays default-constructed.
    if (!shown())
        return state;
    state.status = isPlaying() ? Platform::MediaPlayerState::Status::Playing : Platform::MediaPlayerState::Status::Paused;
    state.trackId = trackId();
    state.title = title();
    state.length = duration();
    state.position = currentTime();
    return state;
}

void NowPlayingView::connectMediaControls(Platform::MprisService& service)
{
    // Each change of playback or recording republishes the whole state. The service is the context
    // object, so these connections end when it is destroyed.
    const auto publish = [this, &service] { service.setState(mediaState()); };
    connect(this, &NowPlayingView::playbackChanged, &service, publish);
    connect(this, &NowPlayingView::recordingChanged, &service, publish);
    connect(this, &NowPlayingView::seeked, &service, &Platform::MprisService::announceSeek);
    connect(&service, &Platform::MprisService::playRequested, this, &NowPlayingView::play);
    connect(&service, &Platform::MprisService::pauseRequested, this, &NowPlayingView::pause);
    connect(&service, &Platform::MprisService::playPauseRequested, this, &NowPlayingView::playPause);
    connect(&service, &Platform::MprisService::stopRequested, this, &NowPlayingView::close);
    connect(&service, &Platform::MprisService::seekRequested, this, &NowPlayingView::seekBy);
    connect(&service, &Platform::MprisService::setPositionRequested, this, &NowPlayingView::seekTo);
    // Publishes once now, so the service starts with the current state instead of waiting for the
    // next change.
    publish();
}
