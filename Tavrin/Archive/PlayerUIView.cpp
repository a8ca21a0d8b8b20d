#include "Tavrin/Archive/PlayerUIView.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoSink>

PlayerUIView::PlayerUIView(const QUrl& video, QObject* parent) : QObject(parent)
{
    if (video.isEmpty())
        return;
    audioOutput_ = std::make_unique<QAudioOutput>();
    audioOutput_->setMuted(true);
    player_ = std::make_unique<QMediaPlayer>();
    // The backend needs an audio output even for a silent clip.
    player_->setAudioOutput(audioOutput_.get());
    player_->setLoops(QMediaPlayer::Infinite);
    player_->setSource(video);
}

PlayerUIView::~PlayerUIView()
{
    if (player_)
        player_->stop();
}

void PlayerUIView::setVideoSink(QVideoSink* sink)
{
    if (!player_)
        return;
    // Plays once it has somewhere to draw, as a layer starts its player only once it is attached.
    player_->setVideoSink(sink);
    if (sink)
        player_->play();
}
