#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace Platform {

// The outline of an audio file: its length cut into equal buckets, each holding the largest
// absolute sample value (0 to 1) of any channel within it. Decoded with libavcodec, converted
// to float with libswresample. Runs on the calling thread; meant for a worker.
class WaveformPeaks {
public:
    enum class Outcome { Finished, Cancelled, Failed };

    struct Result {
        Outcome outcome = Outcome::Failed;
        std::vector<float> peaks; // bucketCount values; buckets not reached stay 0
        double duration = 0;      // seconds
        QString error;            // the library's own text when Failed
    };

    // Called on the decoding thread as the decode moves on: the peaks so far and how many of the
    // leading buckets are complete (the rest are 0 or partial).
    using Progress = std::function<void(const std::vector<float>& peaks, int complete)>;

    // Stops early with Cancelled once `cancelled` turns true (checked between packets). Progress is
    // reported about every `progressStep` buckets (0: a twentieth of them).
    static Result decode(const QString& path, int bucketCount, const std::atomic<bool>* cancelled = nullptr,
                         const Progress& progress = {}, int progressStep = 0);
};

} // namespace Platform
