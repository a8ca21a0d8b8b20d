#pragma once

#include <QString>

namespace Testing {

// Audio of `seconds` seconds made by the ffmpeg command-line tool from an amplitude expression in
// t (seconds), for example "0.5" or "t/6", carried by a 440 Hz tone; the format follows the
// extension (wav: 16-bit PCM, m4a: AAC), 16 kHz mono.
bool writeShapedAudio(const QString& path, const QString& amplitude, double seconds);

// Speech-like audio: syllables of varying loudness with short and long pauses, the same for the
// same variant number. The format follows the extension (wav or m4a), 16 kHz mono.
bool writeSpeechLikeAudio(const QString& path, double seconds, unsigned variant = 1);

} // namespace Testing
