/*
 * Keeps the chosen playback rate in Prefs and pushes it both to AudioPlayer's default and to the
 * current player. next() steps through speeds in array order and wraps from the last entry to the
 * first.
 */
#include "Tavrin/Archive/PlaybackSpeed.h"

#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Prefs/Prefs.h"

#include <algorithm>

PlaybackSpeed::PlaybackSpeed(RecorderModel& recorderModel, QObject* parent)
    : QObject(parent), recorderModel_(recorderModel), rate_(storedRate())
{
    Platform::AudioPlayer::setDefaultPlaybackRate(rate_);
}

double PlaybackSpeed::storedRate()
{
    const double stored = Prefs::get(Prefs::Keys::playback_rate());
    // The comparison is exact against the offered speeds, e.g. a stored 1.1 reads as 1.0.
    return std::find(speeds.begin(), speeds.end(), stored) != speeds.end() ? stored : 1.0;
}

QString PlaybackSpeed::label(double rate) { return QString::number(rate, 'g', 3) + QStringLiteral("×"); }

QString PlaybackSpeed::description() const
{
    //: The playback speed read out, e.g. "1.25배속"; %1 is the factor.
    return tr("%1배속").arg(QString::number(rate_, 'g', 3));
}

void PlaybackSpeed::next()
{
    const auto current = std::find(speeds.begin(), speeds.end(), rate_);
    // An unknown rate, or the last entry 0.75, wraps to the first entry, 1.0.
    const auto following = current == speeds.end() || current + 1 == speeds.end() ? speeds.begin() : current + 1;
    rate_ = *following;
    Prefs::set(Prefs::Keys::playback_rate(), rate_);
    apply();
    emit rateChanged();
}

void PlaybackSpeed::apply()
{
    Platform::AudioPlayer::setDefaultPlaybackRate(rate_);
    if (auto* player = recorderModel_.audioPlayer())
        player->setPlaybackRate(rate_);
}
