#pragma once

#include <QString>

#include <functional>
#include <optional>

// What an audio file is, read from its content through libavformat, and its conversion to the
// archive's compressed form (AAC in an M4A container).
namespace AudioConversion {

enum class Kind {
    Wav,   // a WAV file: kept as it is
    M4a,   // AAC or ALAC audio alone in an MP4 container: kept as it is
    Other, // any other audio the libraries read: converted
};

struct Probe {
    Kind kind = Kind::Other;
    double duration = 0; // seconds; 0 when the file does not say
};

// None, with the library's own error text or a clear one, when the file holds no readable audio.
std::optional<Probe> probe(const QString& path, QString* error);

// Decodes the first audio stream of `source` and writes it to `destination` as AAC in M4A (mono
// stays mono, more channels become stereo). The output depends only on the input's content, so the
// same file converts to the same bytes. `progress` gets the fraction done, 0 to 1. Returns the
// error's description on failure; `destination` may then hold a partial file.
std::optional<QString> convertToM4a(const QString& source, const QString& destination,
                                    const std::function<void(double)>& progress = {});

} // namespace AudioConversion
