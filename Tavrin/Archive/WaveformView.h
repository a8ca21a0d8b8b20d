#pragma once

#include "Platform/Audio/WaveformCache.h"
#include "Platform/Audio/WaveformPeaks.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The waveform of one recording in the detail sheet: its peaks, taken from the cache on disk or
// decoded on a worker (drawn as they come), and the bar heights the view draws. Closing the sheet
// cancels a running decode. An unreadable file leaves no peaks and one console line.
// Main thread only; the work runs on the scheduler's background worker.
class WaveformView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WaveformViewModel)
    QML_UNCREATABLE("made by the app, not in QML")
    Q_PROPERTY(bool ready READ ready NOTIFY peaksChanged)
    Q_PROPERTY(bool complete READ complete NOTIFY peaksChanged)
    Q_PROPERTY(double loadedFraction READ loadedFraction NOTIFY peaksChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(int barCount READ barCount WRITE setBarCount NOTIFY barCountChanged)
    Q_PROPERTY(QList<qreal> levels READ levels NOTIFY levelsChanged)

public:
    using Decoder = std::function<Platform::WaveformPeaks::Result(
        const QString& path, int bucketCount, const std::atomic<bool>* cancelled,
        const Platform::WaveformPeaks::Progress& progress)>;

    static constexpr double pixelRatio = 2.0;
    static constexpr int bucketGranule = 64;
    // Bars drawn no lower than this, so quiet recordings still show their shape.
    static constexpr float quietestScale = 0.05f;

    explicit WaveformView(QString path, QObject* parent = nullptr, Decoder decoder = {},
                          Platform::WaveformCache cache = Platform::WaveformCache());
    ~WaveformView() override;

    // The decoder of views made without one; an empty one restores the library's (tests).
    static void setSharedDecoder(Decoder decoder);

    // Enough buckets for `width` points at twice the pixel density, in steps of a granule.
    static int bucketsForWidth(double width);

    bool ready() const { return complete_ > 0; }
    bool complete() const { return !peaks_.empty() && complete_ == static_cast<int>(peaks_.size()); }
    double loadedFraction() const { return peaks_.empty() ? 0.0 : double(complete_) / double(peaks_.size()); }
    bool failed() const { return failed_; }
    int barCount() const { return barCount_; }
    void setBarCount(int count);
    // One height (0 to 1) per bar whose stretch of the recording is known, from the start.
    QList<qreal> levels() const { return levels_; }
    const std::vector<float>& peaks() const { return peaks_; }
    bool isLoading() const { return job_ != nullptr; }

    // Starts loading peaks for a track `width` points wide, unless loaded or loading at least as
    // finely already.
    Q_INVOKABLE void load(double width);
    // Stops a running decode; nothing it finds afterwards is shown or remembered.
    void cancel();

signals:
    void peaksChanged();
    void levelsChanged();
    void failedChanged();
    void barCountChanged();
    // Every load that finished: from the cache or from a decode.
    void loaded(bool fromCache);

private:
    struct Job {
        std::atomic<bool> cancelled{false};
    };
    void apply(const std::shared_ptr<Job>& job, std::vector<float> peaks, int complete, bool finished, bool fromCache);
    void fail(const std::shared_ptr<Job>& job, const QString& error);
    void updateLevels();

    QString path_;
    Decoder decoder_;
    Platform::WaveformCache cache_;
    std::shared_ptr<Job> job_;
    int requestedBuckets_ = 0;
    std::vector<float> peaks_;
    int complete_ = 0;
    bool failed_ = false;
    int barCount_ = 0;
    QList<qreal> levels_;
};
