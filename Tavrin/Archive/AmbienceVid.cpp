/*
 * Wraps one muted, looping PlayerUIView of the guide's welcome video for QML and forwards the
 * videoSink property to it, so frames appear once a sink is set.
 */
#include "Tavrin/Archive/AmbienceVid.h"

#include "Tavrin/Archive/GuideView.h"
#include "Tavrin/Archive/PlayerUIView.h"

AmbienceVid::AmbienceVid(QObject* parent)
    : QObject(parent), playerView_(std::make_unique<PlayerUIView>(GuideView::welcomeVideo()))
{
}

AmbienceVid::~AmbienceVid() = default;

bool AmbienceVid::hasVideo() const { return playerView_->player() != nullptr; }

void AmbienceVid::setVideoSink(QVideoSink* sink)
{
    if (sink == videoSink_)
        return;
    videoSink_ = sink;
    playerView_->setVideoSink(sink);
    emit videoSinkChanged();
}
