/*
 * Loads one recording's waveform peaks off the main thread and turns them into bar heights. load()
 * starts a Job shared with the worker, which tries the disk cache first and otherwise decodes with
 * progress reports. Every result is posted back to the main thread, where apply() or fail() take
 * it only while that Job is still the current one. cancel() sets the Job's flag and drops it, so
 * late results are ignored. updateLevels() folds the known peaks into barCount_ bars, scaled to
 * the loudest known peak.
 */
#include "Tavrin/Archive/WaveformView.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Time/Scheduler.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

using Platform::WaveformPeaks;

// Adapts the library's decode so it can be stored in a Decoder.
WaveformPeaks::Result decodeFile(const QString& path, int buckets, const std::atomic<bool>* cancelled,
                                 const WaveformPeaks::Progress& progress)
{
    return WaveformPeaks::decode(path, buckets, cancelled, progress);
}

// Guards sharedDecoder, which tests may set while views are being made.
std::mutex sharedDecoderMutex;
WaveformView::Decoder sharedDecoder;

WaveformView::Decoder decoderForNewView()
{
    std::lock_guard lock(sharedDecoderMutex);
    // Each view copies the decoder when it is made, so changing the shared one later affects only
    // views made afterwards.
    return sharedDecoder ? sharedDecoder : WaveformView::Decoder(decodeFile);
}

// Damaged entries and those of deleted recordings go once per run, and after each new entry.
std::atomic<bool> prunedThisRun{false};

} // namespace

// A decoder passed in wins over the shared one.
WaveformView::WaveformView(QString path, QObject* parent, Decoder decoder, Platform::WaveformCache cache)
    : QObject(parent), path_(std::move(path)), decoder_(decoder ? std::move(decoder) : decoderForNewView()),
      cache_(std::move(cache))
{
}

// Cancelling here keeps a running job's results from being applied to a view that is gone.
WaveformView::~WaveformView() { cancel(); }

void WaveformView::setSharedDecoder(Decoder decoder)
{
    std::lock_guard lock(sharedDecoderMutex);
    sharedDecoder = std::move(decoder);
}

int WaveformView::bucketsForWidth(double width)
{
    // Zero, negative, infinite or NaN widths get one granule, 64 buckets.
    if (!std::isfinite(width) || width <= 0)
        return bucketGranule;
    // E.g. a width of 100 gives 200 pixels, ceil(200 / 64) = 4 granules, so 256 buckets; the pixel
    // cap keeps the count at most 65536.
    const double pixels = std::min(std::ceil(width * pixelRatio), 65536.0);
    const int granules = static_cast<int>(std::ceil(pixels / bucketGranule));
    return std::max(1, granules) * bucketGranule;
}

void WaveformView::setBarCount(int count)
{
    // Negative counts become zero, which yields no levels.
    count = std::max(0, count);
    if (count == barCount_)
        return;
    barCount_ = count;
    emit barCountChanged();
    updateLevels();
}

void WaveformView::load(double width)
{
    const int buckets = bucketsForWidth(width);
    // A failed file is not retried, and a request no finer than the one loaded or loading is
    // skipped; with 256 buckets loaded, a narrower width asking for 128 does nothing.
    if (failed_ || buckets <= requestedBuckets_)
        return;
    // A finer request replaces the running job, whose results are dropped from here on.
    cancel();
    requestedBuckets_ = buckets;
    auto job = std::make_shared<Job>();
    job_ = job;

    Platform::Scheduler& scheduler = Platform::Scheduler::current();
    // Made here and only read on the main thread; the worker just passes it on.
    auto self = std::make_shared<const QPointer<WaveformView>>(this);
    // Posts work to the main thread and runs it there only if the view still exists and this job
    // was not cancelled by then.
    auto onMain = [&scheduler, self, job](auto work) {
        scheduler.mainAsync([self, job, work = std::move(work)]() mutable {
            if (*self && !job->cancelled.load())
                work(**self);
        });
    };
    scheduler.background([path = path_, buckets, decoder = decoder_, cache = cache_, job, onMain] {
        bool stored = false;
        const auto identity = Platform::FileIdentity::of(path);
        // Without a file identity the cache is not asked.
        auto cached = identity ? cache.load(*identity, buckets) : std::nullopt;
        if (cached) {
            onMain([job, peaks = std::move(cached->peaks)](WaveformView& view) mutable {
                const int count = static_cast<int>(peaks.size());
                view.apply(job, std::move(peaks), count, true, true);
            });
        } else if (!job->cancelled.load()) {
            // Peaks past `complete` are zeroed, so bars show only what the decoder has reached.
            auto progress = [&](const std::vector<float>& peaks, int complete) {
                std::vector<float> known(peaks.begin(), peaks.begin() + complete);
                known.resize(peaks.size(), 0.0f);
                onMain([job, known = std::move(known), complete](WaveformView& view) mutable {
                    view.apply(job, std::move(known), complete, false, false);
                });
            };
            WaveformPeaks::Result result = decoder(path, buckets, &job->cancelled, progress);
            // fail() runs only while this job is current and not cancelled.
            if (result.outcome == WaveformPeaks::Outcome::Failed) {
                onMain([job, error = result.error](WaveformView& view) { view.fail(job, error); });
            } else if (result.outcome == WaveformPeaks::Outcome::Finished && !job->cancelled.load()) {
                // Only remembered when the file did not change while it was read.
                if (identity && Platform::FileIdentity::of(path) == identity)
                    stored = cache.store(path, *identity, {result.peaks, result.duration});
                onMain([job, peaks = std::move(result.peaks)](WaveformView& view) mutable {
                    const int count = static_cast<int>(peaks.size());
                    view.apply(job, std::move(peaks), count, true, false);
                });
            }
        }
        // The cache is pruned after each new stored entry, and otherwise once per run: exchange
        // returns false only to the first job that gets here.
        if (stored || !prunedThisRun.exchange(true))
            cache.prune();
    });
}

void WaveformView::cancel()
{
    if (job_)
        job_->cancelled.store(true);
    job_.reset();
    // A partial load forgets its bucket count, so the next load() starts again; a complete one
    // keeps it, so the same width is not reloaded.
    if (!complete())
        requestedBuckets_ = 0;
}

void WaveformView::apply(const std::shared_ptr<Job>& job, std::vector<float> peaks, int complete, bool finished,
                         bool fromCache)
{
    // Results of a replaced or cancelled job are ignored.
    if (job != job_)
        return;
    // Same-size data with fewer known peaks than those shown is an older report and is dropped.
    if (complete < complete_ && peaks.size() == peaks_.size())
        return; // an older progress report
    peaks_ = std::move(peaks);
    complete_ = std::clamp(complete, 0, static_cast<int>(peaks_.size()));
    // A finished job is dropped, so isLoading() turns false before the signals go out.
    if (finished)
        job_.reset();
    emit peaksChanged();
    updateLevels();
    if (finished)
        emit loaded(fromCache);
}

void WaveformView::fail(const std::shared_ptr<Job>& job, const QString& error)
{
    if (job != job_)
        return;
    job_.reset();
    failed_ = true;
    Platform::consoleLine("Error loading waveform: " + QFileInfo(path_).fileName() + ": " + error);
    emit failedChanged();
}

void WaveformView::updateLevels()
{
    QList<qreal> levels;
    const auto total = static_cast<std::int64_t>(peaks_.size());
    // Until there are bars, peaks and some known peaks, the levels become empty.
    if (barCount_ > 0 && total > 0 && complete_ > 0) {
        // The scale comes only from the peaks known so far, so bars can shrink as louder parts
        // arrive.
        const float loudest = *std::max_element(peaks_.begin(), peaks_.begin() + complete_);
        const float scale = std::max(loudest, quietestScale);
        levels.reserve(barCount_);
        for (std::int64_t bar = 0; bar < barCount_; ++bar) {
            // Each bar takes the peaks [first, end): 256 peaks over 100 bars give bar 0 peaks 0
            // and 1, and bar 1 peaks 2 to 4; with more bars than peaks, end stays at least first +
            // 1.
            const std::int64_t first = bar * total / barCount_;
            const std::int64_t end = std::max(first + 1, (bar + 1) * total / barCount_);
            // The bars stop at the first one reaching past the known peaks, so the levels cover
            // only the decoded start.
            if (end > complete_)
                break;
            const float peak = *std::max_element(peaks_.begin() + first, peaks_.begin() + end);
            levels.append(std::min(1.0, double(peak / scale)));
        }
    }
    // No signal when the heights are unchanged.
    if (levels == levels_)
        return;
    levels_ = std::move(levels);
    emit levelsChanged();
}
