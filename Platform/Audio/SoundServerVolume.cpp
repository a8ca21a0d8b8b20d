#include "Platform/Audio/SoundServerVolume.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>

namespace Platform {

namespace {

constexpr double normalVolume = 65536.0; // the sound server's 100 %

std::optional<QString> pactl(const QStringList& arguments, std::chrono::milliseconds timeout)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral("pactl"), arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(static_cast<int>(timeout.count())))
        return std::nullopt;
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished(static_cast<int>(timeout.count()));
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

std::optional<float> SoundServerVolume::defaultSinkVolume(std::chrono::milliseconds timeout)
{
    const auto volumeText = pactl({QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")}, timeout);
    const std::optional<float> volume = volumeText ? parseVolume(*volumeText) : std::nullopt;
    if (!volume)
        return std::nullopt;
    const auto muteText = pactl({QStringLiteral("get-sink-mute"), QStringLiteral("@DEFAULT_SINK@")}, timeout);
    if (muteText && parseMute(*muteText).value_or(false))
        return 0.0f;
    return volume;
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

} // namespace Platform
