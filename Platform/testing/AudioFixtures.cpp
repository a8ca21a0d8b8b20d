/*
 * Writes audio files for tests: a mono 16-bit PCM wav with a hand-built 44-byte header and a 440
 * Hz tone, and an AAC m4a made by running ffmpeg on its synthetic sine source.
 */
#include "AudioFixtures.h"

#include <QFile>
#include <QProcess>

#include <cmath>
#include <cstdint>

namespace Testing {

namespace {

// Appends the low `bytes` bytes of value, least significant first; value 0x12345678 with 2 bytes
// appends 0x78, then 0x56.
void putLe(QByteArray& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace

bool writeWav(const QString& path, double seconds, int sampleRate)
{
    // Frames are rounded to whole samples: 1.5 s at 8000 Hz gives 12000 frames and 24000 data
    // bytes.
    const auto frames = static_cast<std::uint32_t>(std::lround(seconds * sampleRate));
    const std::uint32_t dataBytes = frames * 2;
    QByteArray out;
    out.append("RIFF");
    // The RIFF size is the whole file minus the 8 bytes of "RIFF" and this field: 36 header bytes
    // after it plus the data.
    putLe(out, 36 + dataBytes, 4);
    out.append("WAVEfmt ");
    putLe(out, 16, 4);
    putLe(out, 1, 2);                          // PCM
    putLe(out, 1, 2);                          // mono
    putLe(out, static_cast<std::uint32_t>(sampleRate), 4);
    // Byte rate is two bytes per mono frame; the next two fields give block align 2 and 16 bits
    // per sample.
    putLe(out, static_cast<std::uint32_t>(sampleRate * 2), 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out.append("data");
    putLe(out, dataBytes, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // An amplitude of 800 out of 32767 keeps the tone quiet.
        const auto sample = static_cast<std::int16_t>(800 * std::sin(2 * M_PI * 440.0 * i / sampleRate));
        putLe(out, static_cast<std::uint16_t>(sample), 2);
    }
    QFile file(path);
    // Fails when the file cannot be opened or when fewer bytes than built were written.
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

bool writeM4a(const QString& path, double seconds)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                            QString("sine=frequency=440:sample_rate=16000:duration=%1").arg(seconds), "-c:a", "aac",
                            "-b:a", "32k", path});
    // Success needs ffmpeg to end within 60 s, normally and with code 0; if ffmpeg cannot start,
    // waitForFinished returns false.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

} // namespace Testing
