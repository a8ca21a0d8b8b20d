/*
 * Plays a file through Qt Multimedia while keeping its own position and a pending seek, so the
 * interface can answer before the media has loaded. play() builds the player and output on first
 * use, queues the start position, and applyPendingSeek sends it once the player can seek; it is
 * tried from play, from status changes and from the seekable signal. At end of media the end
 * becomes the position and the output is released on a later event-loop turn. Errors stop playback
 * and are written to stderr.
 */
#include "Platform/Audio/MediaAudioPlayer.h"

#include <QAudioOutput>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Platform {

namespace {
// Rounds to the nearest millisecond, halves away from zero: 1.2345 s gives 1235.
qint64 milliseconds(double seconds) { return static_cast<qint64>(std::llround(seconds * 1000)); }
} // namespace

MediaAudioPlayer::MediaAudioPlayer(QString path, double duration) : path_(std::move(path)), duration_(duration) {}

MediaAudioPlayer::~MediaAudioPlayer() = default;

double MediaAudioPlayer::currentTime() const
{
    // A seek not yet sent takes precedence, because the player still reports its old position.
    if (pendingSeek_)
        return *pendingSeek_;
    if (playing_ && player_)
        return clamped(player_->position() / 1000.0);
    return position_;
}

void MediaAudioPlayer::setCurrentTime(double seconds)
{
    const double target = clamped(seconds);
    position_ = target;
    // While stopped only position_ changes, so no seek reaches a paused or unbuilt player.
    if (!playing_)
        return; // the next play() starts here
    pendingSeek_ = target;
    applyPendingSeek();
}

bool MediaAudioPlayer::play()
{
    if (playing_)
        return true;
    // position_ is clamped to the duration, so reaching the end leaves it exactly equal.
    if (position_ >= duration_)
        position_ = 0; // played to the end before: start over
    if (!player_)
        createOutput();
    // Queued rather than set directly: a new player cannot seek until its media loads, and the
    // queue sends it once it can.
    pendingSeek_ = position_;
    playing_ = true;
    player_->play();
    applyPendingSeek();
    return true;
}

void MediaAudioPlayer::stop()
{
    if (!playing_)
        return;
    // Read before pendingSeek_ is cleared, since currentTime() prefers a pending seek.
    position_ = currentTime();
    pendingSeek_.reset();
    playing_ = false;
    player_->pause(); // keeps the position, like the platform player's stop
}

void MediaAudioPlayer::releaseOutput()
{
    stop();
    pendingSeek_.reset();
    // The player goes before the output it points to.
    player_.reset();
    output_.reset();
}

void MediaAudioPlayer::setPlaybackRate(double rate)
{
    rate_ = saneRate(rate);
    if (player_)
        player_->setPlaybackRate(rate_);
}

void MediaAudioPlayer::createOutput()
{
    output_ = std::make_unique<QAudioOutput>();
    player_ = std::make_unique<QMediaPlayer>();
    player_->setAudioOutput(output_.get());
    player_->setPlaybackRate(rate_);
    // With player_ as the context object, these connections end when the player is reset.
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, player_.get(),
                     [this](QMediaPlayer::MediaStatus status) { onStatusChanged(status); });
    QObject::connect(player_.get(), &QMediaPlayer::seekableChanged, player_.get(), [this](bool seekable) {
        if (seekable)
            applyPendingSeek();
    });
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                     [this](QMediaPlayer::Error error, const QString& text) { onError(error, text); });
    player_->setSource(QUrl::fromLocalFile(path_));
}

void MediaAudioPlayer::applyPendingSeek()
{
    if (!pendingSeek_ || !player_ || !player_->isSeekable())
        return;
    const qint64 target = milliseconds(*pendingSeek_);
    pendingSeek_.reset();
    // A seek to the position already held is skipped.
    if (player_->position() != target)
        player_->setPosition(target);
}

void MediaAudioPlayer::onStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
        applyPendingSeek();
    if (status != QMediaPlayer::EndOfMedia || !playing_)
        return;
    playing_ = false;
    pendingSeek_.reset();
    // Recording the end lets the next play() start again from 0.
    position_ = duration_;
    // Played out: the output goes, once its own signal has returned, unless playing again by then.
    QMetaObject::invokeMethod(
        player_.get(), [this] {
            if (!playing_)
                releaseOutput();
        },
        Qt::QueuedConnection);
}

void MediaAudioPlayer::onError(QMediaPlayer::Error error, const QString& text)
{
    if (error == QMediaPlayer::NoError)
        return;
    // The position is only read from the player while playing; otherwise position_ already holds
    // it.
    if (playing_)
        position_ = currentTime();
    playing_ = false;
    pendingSeek_.reset();
    std::fprintf(stderr, "Audio output failed for %s: %s\n", qPrintable(path_), qPrintable(text));
}

double MediaAudioPlayer::clamped(double seconds) const
{
    // NaN and infinities become 0; otherwise for example -3 gives 0 and duration + 1 gives the
    // duration.
    if (!std::isfinite(seconds))
        return 0;
    return std::clamp(seconds, 0.0, duration_);
}

} // namespace Platform
