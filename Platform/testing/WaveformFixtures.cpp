/*
 * Produces 16 kHz mono test audio, either with the ffmpeg tool from a filter expression or by
 * synthesising samples in process and writing a WAV header by hand. Both public functions pick the
 * encoding from the path's extension through encoderFor. Speech-like audio is written as WAV
 * directly, or as a temporary WAV that ffmpeg converts when AAC is wanted. A fixed seed makes the
 * synthetic audio repeat for the same variant.
 */
#include "Platform/testing/WaveformFixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace Testing {

namespace {

constexpr int sampleRate = 16000;

bool runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-y"} + arguments);
    // Success needs the tool to finish within two minutes, exit normally and return code 0; if
    // ffmpeg cannot start, the wait fails and the result is false.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

QStringList encoderFor(const QString& path)
{
    if (path.endsWith(".m4a", Qt::CaseInsensitive))
        return {"-c:a", "aac", "-b:a", "64k"};
    return {"-c:a", "pcm_s16le"};
}

void putLe(QByteArray& out, std::uint32_t value, int bytes)
{
    // Writes the lowest `bytes` bytes of value, least significant first; for example 16000 with 4
    // bytes gives 80 3E 00 00.
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

bool writePcmWav(const QString& path, const std::vector<std::int16_t>& samples)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    QByteArray out;
    out.reserve(44 + static_cast<qsizetype>(dataBytes));
    out.append("RIFF");
    // The RIFF size counts everything after this field: the remaining 36 header bytes plus the
    // sample bytes.
    putLe(out, 36 + dataBytes, 4);
    out.append("WAVEfmt ");
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, 1, 2);
    putLe(out, sampleRate, 4);
    // Byte rate is the sample rate times the 2-byte block of one 16-bit mono sample: 32000.
    putLe(out, sampleRate * 2, 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out.append("data");
    putLe(out, dataBytes, 4);
    out.append(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(dataBytes));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(out) == out.size();
}

} // namespace

bool writeShapedAudio(const QString& path, const QString& amplitude, double seconds)
{
    const QString source = QString("aevalsrc=exprs='(%1)*sin(2*PI*440*t)':s=%2:d=%3").arg(amplitude).arg(sampleRate).arg(seconds);
    return runFfmpeg(QStringList{"-f", "lavfi", "-i", source, "-ac", "1"} + encoderFor(path) + QStringList{path});
}

bool writeSpeechLikeAudio(const QString& path, double seconds, unsigned variant)
{
    std::mt19937 random(variant);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const auto total = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    std::vector<std::int16_t> samples(total, 0);
    std::size_t at = 0;
    int syllablesLeft = 0;
    while (at < total) {
        if (syllablesLeft == 0) {
            // A phrase gap of 0.3 to 1.2 s stays silent because the buffer starts zeroed; then 3
            // to 11 syllables follow.
            at += static_cast<std::size_t>((0.3 + 0.9 * uniform(random)) * sampleRate); // between phrases
            syllablesLeft = 3 + static_cast<int>(uniform(random) * 9);
            continue;
        }
        --syllablesLeft;
        const auto length = static_cast<std::size_t>((0.09 + 0.22 * uniform(random)) * sampleRate);
        // Loudness lies between 0.2 and 1.0; the product of two uniforms pulls most syllables
        // towards the quiet end.
        const double loudness = 0.15 + 0.8 * uniform(random) * uniform(random) + 0.05;
        const double pitch = 110 + 120 * uniform(random);
        for (std::size_t i = 0; i < length && at + i < total; ++i) {
            const double t = double(i) / sampleRate;
            // The half-sine window fades each syllable in and out. With voice at most 0.6 + 0.3 +
            // 0.1 = 1.0 and loudness at most 1.0, a sample peaks at 32000, inside the 16-bit
            // range.
            const double window = std::sin(M_PI * double(i) / double(length));
            const double voice = 0.6 * std::sin(2 * M_PI * pitch * t) + 0.3 * std::sin(4 * M_PI * pitch * t) +
                                 0.1 * (2 * uniform(random) - 1);
            samples[at + i] = static_cast<std::int16_t>(std::lround(32000 * loudness * window * voice));
        }
        // A gap of 20 to 100 ms follows each syllable; a syllable running past the end is cut off
        // by the loop condition above.
        at += length + static_cast<std::size_t>((0.02 + 0.08 * uniform(random)) * sampleRate);
    }
    if (!path.endsWith(".m4a", Qt::CaseInsensitive))
        return writePcmWav(path, samples);
    // For AAC the samples go to a WAV in a scratch folder first; the folder is removed when
    // scratch goes out of scope, after ffmpeg has read it.
    QTemporaryDir scratch;
    const QString wav = scratch.filePath("speech.wav");
    return scratch.isValid() && writePcmWav(wav, samples) &&
           runFfmpeg(QStringList{"-i", wav} + encoderFor(path) + QStringList{path});
}

} // namespace Testing
