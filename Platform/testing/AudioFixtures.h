#pragma once

#include <QString>

namespace Testing {

// A mono 16-bit PCM wav of `seconds` seconds of a quiet tone.
bool writeWav(const QString& path, double seconds, int sampleRate = 8000);
// An AAC m4a of `seconds` seconds, made with the ffmpeg command-line tool.
bool writeM4a(const QString& path, double seconds);

} // namespace Testing
