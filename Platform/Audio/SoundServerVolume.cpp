#include "Platform/Audio/SoundServerVolume.h"

#include "Platform/Time/Scheduler.h"

#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace Platform {

namespace {

constexpr double normalVolume = 65536.0; // the sound server's 100 %

} // namespace

SoundServerVolume::SoundServerVolume(QString program, QObject* parent) : QObject(parent), program_(std::move(program)) {}

SoundServerVolume::~SoundServerVolume()
{
    stop();
    // Killed children end at once; reaping them here keeps them from outliving their QProcess.
    for (QProcess* process : findChildren<QProcess*>()) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
}

void SoundServerVolume::start()
{
    if (running_)
        return;
    running_ = true;
    ++generation_;
    retryDelay_ = firstRetryDelay;
    listen();
    refresh();
}

void SoundServerVolume::stop()
{
    if (!running_)
        return;
    running_ = false;
    ++generation_;
    if (subscription_) {
        QProcess* ending = std::exchange(subscription_, nullptr);
        ending->disconnect(this);
        connect(ending, &QProcess::finished, ending, &QObject::deleteLater);
        ending->kill();
    }
}

std::optional<float> SoundServerVolume::volume() const
{
    const float value = volume_.load();
    return value < 0 ? std::nullopt : std::optional<float>(value);
}

QProcess* SoundServerVolume::newProcess()
{
    auto* process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    return process;
}

void SoundServerVolume::listen()
{
    subscription_ = newProcess();
    connect(subscription_, &QProcess::readyReadStandardOutput, this, [this] {
        bool changed = false;
        while (subscription_ && subscription_->canReadLine())
            changed = isVolumeEvent(QString::fromUtf8(subscription_->readLine())) || changed;
        if (changed) {
            retryDelay_ = firstRetryDelay;
            refresh();
        }
    });
    connect(subscription_, &QProcess::finished, this, &SoundServerVolume::onSubscriptionEnded);
    connect(subscription_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onSubscriptionEnded();
    });
    subscription_->start(program_, {QStringLiteral("subscribe")}, QIODevice::ReadOnly);
}

void SoundServerVolume::onSubscriptionEnded()
{
    if (!subscription_)
        return;
    std::exchange(subscription_, nullptr)->deleteLater();
    setVolume(std::nullopt);
    if (!running_)
        return;
    // No pactl or no sound server: look again later.
    const double delay = retryDelay_;
    retryDelay_ = std::min(retryDelay_ * 2, maxRetryDelay);
    Scheduler::current().mainAsyncAfter(delay, [self = QPointer(this), generation = generation_] {
        if (self && self->running_ && self->generation_ == generation && !self->subscription_) {
            self->listen();
            self->refresh();
        }
    });
}

void SoundServerVolume::refresh()
{
    if (refreshing_) {
        refreshAgain_ = true; // one more read once this one is in, for the change it may have missed
        return;
    }
    refreshing_ = true;
    const quint64 generation = generation_;
    query({QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")},
          [this, generation](std::optional<QString> volumeText) {
              const std::optional<float> volume = volumeText ? parseVolume(*volumeText) : std::nullopt;
              if (!volume || generation != generation_) {
                  finishRefresh(generation == generation_ ? volume : this->volume());
                  return;
              }
              query({QStringLiteral("get-sink-mute"), QStringLiteral("@DEFAULT_SINK@")},
                    [this, generation, volume](std::optional<QString> muteText) {
                        if (generation != generation_) {
                            finishRefresh(this->volume());
                            return;
                        }
                        finishRefresh(muteText && parseMute(*muteText).value_or(false) ? 0.0f : *volume);
                    });
          });
}

void SoundServerVolume::finishRefresh(std::optional<float> volume)
{
    refreshing_ = false;
    setVolume(volume);
    if (std::exchange(refreshAgain_, false) && running_)
        refresh();
}

void SoundServerVolume::query(const QStringList& arguments, std::function<void(std::optional<QString>)> done)
{
    QProcess* process = newProcess();
    ++pendingQueries_;
    // Called once, whichever of finishing, failing to start or timing out comes first.
    auto finish = std::make_shared<std::function<void(std::optional<QString>)>>(
        [this, process, done = std::move(done)](std::optional<QString> output) mutable {
            --pendingQueries_;
            process->disconnect(this);
            if (process->state() == QProcess::NotRunning)
                process->deleteLater();
            else
                connect(process, &QProcess::finished, process, &QObject::deleteLater);
            auto callback = std::move(done);
            done = nullptr;
            callback(std::move(output));
        });
    connect(process, &QProcess::finished, this, [process, finish](int exitCode, QProcess::ExitStatus status) {
        if (*finish)
            (*finish)(status == QProcess::NormalExit && exitCode == 0
                          ? std::optional<QString>(QString::fromUtf8(process->readAllStandardOutput()))
                          : std::nullopt);
        *finish = nullptr;
    });
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && *finish) {
            (*finish)(std::nullopt);
            *finish = nullptr;
        }
    });
    Scheduler::current().mainAsyncAfter(queryTimeout, [process = QPointer(process), finish] {
        if (!process || !*finish)
            return;
        process->kill(); // reaped once it is gone; its answer no longer counts
        (*finish)(std::nullopt);
        *finish = nullptr;
    });
    process->start(program_, arguments, QIODevice::ReadOnly);
}

void SoundServerVolume::setVolume(std::optional<float> volume)
{
    const float stored = volume ? std::clamp(*volume, 0.0f, 1.0f) : -1.0f;
    if (volume_.exchange(stored) != stored)
        emit volumeChanged();
}

std::optional<float> SoundServerVolume::parseVolume(const QString& output)
{
    // "Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: 32768 /  50% / -18.06 dB"
    static const QRegularExpression channel(QStringLiteral(R"(:\s*(\d+)\s*/\s*\d+%)"));
    const int volumeLine = output.indexOf(QLatin1String("Volume:"));
    if (volumeLine < 0)
        return std::nullopt;
    const QString line = output.mid(volumeLine).section(QLatin1Char('\n'), 0, 0);
    std::optional<double> loudest;
    for (auto match = channel.globalMatch(line); match.hasNext();) {
        const double raw = match.next().captured(1).toDouble();
        loudest = std::max(loudest.value_or(0.0), raw);
    }
    if (!loudest)
        return std::nullopt;
    return static_cast<float>(std::clamp(*loudest / normalVolume, 0.0, 1.0));
}

std::optional<bool> SoundServerVolume::parseMute(const QString& output)
{
    static const QRegularExpression mute(QStringLiteral(R"(Mute:\s*(yes|no))"));
    const auto match = mute.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1) == QLatin1String("yes");
}

bool SoundServerVolume::isVolumeEvent(const QString& line)
{
    // "Event 'change' on sink #52", "Event 'new' on sink #60", "Event 'change' on server #-1"
    static const QRegularExpression event(QStringLiteral(R"(^Event '(new|change|remove)' on (sink|server) #)"));
    return event.match(line.trimmed()).hasMatch();
}

} // namespace Platform
