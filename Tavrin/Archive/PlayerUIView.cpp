#include "Tavrin/Archive/PlayerUIView.h"

#include "Platform/Time/Scheduler.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// What a closed view leaves to be released.
struct Retired {
    std::unique_ptr<QVideoSink> frames;
    std::unique_ptr<QAudioOutput> audioOutput;
    std::unique_ptr<QMediaPlayer> player;
};

// Stopping a playing pipeline waits for its streaming threads, which wait for the main loop: a
// pause returns at once, and a paused pipeline stops and goes without waiting.
void retire(std::shared_ptr<Retired> retired)
{
    retired->player->pause();
    auto& scheduler = Platform::Scheduler::current();
    scheduler.mainAsyncAfter(PlayerUIView::releaseStepSeconds, [retired, &scheduler] {
        retired->player->stop();
        scheduler.mainAsyncAfter(PlayerUIView::releaseStepSeconds, [retired] {
            retired->player.reset();
            retired->audioOutput.reset();
            retired->frames.reset();
        });
    });
}

} // namespace

PlayerUIView::PlayerUIView(const QUrl& video, QObject* parent) : QObject(parent)
{
    if (video.isEmpty())
        return;
    frames_ = std::make_unique<QVideoSink>();
    audioOutput_ = std::make_unique<QAudioOutput>();
    audioOutput_->setMuted(true);
    player_ = std::make_unique<QMediaPlayer>();
    // The backend needs an audio output even for a silent clip.
    player_->setAudioOutput(audioOutput_.get());
    player_->setLoops(QMediaPlayer::Infinite);
    player_->setVideoSink(frames_.get());
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia && target_)
            player_->play();
    });
    player_->setSource(video);
    // Frames reach the shown sink on the main thread, where it is created and destroyed.
    connect(frames_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (target_)
            target_->setVideoFrame(frame);
    }, Qt::QueuedConnection);
}

PlayerUIView::~PlayerUIView()
{
    if (!player_)
        return;
    frames_->disconnect(this);
    player_->disconnect(this);
    retire(std::make_shared<Retired>(Retired{std::move(frames_), std::move(audioOutput_), std::move(player_)}));
}

void PlayerUIView::setVideoSink(QVideoSink* sink)
{
    target_ = sink;
    // Until the clip has loaded it has not played, and the backend can lose a pause and a play
    // that come in quick succession while it loads (its pipeline then stays paused for good):
    // it starts once loaded, if it has a sink by then.
    if (!player_ || player_->mediaStatus() == QMediaPlayer::LoadingMedia)
        return;
    // Plays once it has somewhere to show, as a layer starts its player only once it is attached.
    if (sink)
        player_->play();
    else
        player_->pause();
}
