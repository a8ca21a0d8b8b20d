/*
 * Gives tests a clock and a work queue that move only when told to. Work is kept in queue_ under
 * its due time in milliseconds and a sequence number, so items due at the same moment run in
 * posting order. advance runs due items one at a time and moves the clock to each item's due time,
 * and waitForWork blocks until something is due at the current time. background uses the same
 * queue, and repeating timers post themselves again. mutex_ guards the clock and the queue but is
 * released while work runs, so work can post more.
 */
#include "Platform/Time/ManualScheduler.h"

#include <QTimeZone>

#include <cmath>

namespace Platform {

namespace {

// Rounds to the nearest millisecond: 0.0015 s becomes 1.5 ms and then 2.
qint64 toMs(Seconds seconds) { return static_cast<qint64>(std::llround(seconds * 1000.0)); }

class ManualRepeatingTimer final : public RepeatingTimer, public std::enable_shared_from_this<ManualRepeatingTimer> {
public:
    ManualRepeatingTimer(ManualScheduler& owner, Seconds interval, Work tick)
        : owner_(owner), interval_(interval), tick_(std::move(tick)) {}

    // Must be called on an object already owned by a shared_ptr, because it uses shared_from_this.
    // The posted work holds only a weak pointer, so a timer that is dropped or invalidated fires
    // no more.
    void arm()
    {
        std::weak_ptr<ManualRepeatingTimer> weak = shared_from_this();
        owner_.mainAsyncAfter(interval_, [weak] {
            auto self = weak.lock();
            if (!self || !self->valid_)
                return;
            // Re-arming before the tick takes the next due time from the clock, which takeDue has
            // moved to this firing. With a 1 s interval, advance(3) fires at 1000, 2000 and 3000
            // ms.
            self->arm();
            self->tick_();
        });
    }
    void invalidate() override { valid_ = false; }
    bool isValid() const override { return valid_; }

private:
    ManualScheduler& owner_;
    Seconds interval_;
    Work tick_;
    bool valid_ = true;
};

} // namespace

ManualScheduler::ManualScheduler(QDateTime start) : nowMs_(start.toMSecsSinceEpoch()) {}

void ManualScheduler::mainAsync(Work work) { mainAsyncAfter(0, std::move(work)); }

void ManualScheduler::mainAsyncAfter(Seconds delay, Work work)
{
    {
        std::lock_guard lock(mutex_);
        // Negative delays count as zero, so nothing is due before now; sequence_ breaks ties
        // between equal due times.
        queue_.emplace(Key{nowMs_ + std::max<qint64>(0, toMs(delay)), sequence_++}, std::move(work));
    }
    posted_.notify_all();
}

std::shared_ptr<RepeatingTimer> ManualScheduler::scheduleRepeating(Seconds interval, Work tick)
{
    auto timer = std::make_shared<ManualRepeatingTimer>(*this, interval, std::move(tick));
    timer->arm();
    return timer;
}

// There is no second thread: background work waits in the same queue and runs when the queue is
// driven.
void ManualScheduler::background(Work work) { mainAsync(std::move(work)); }

QDateTime ManualScheduler::now() const
{
    std::lock_guard lock(mutex_);
    return QDateTime::fromMSecsSinceEpoch(nowMs_, Qt::UTC);
}

// Queued items keep their absolute due times, so moving the clock changes which of them are due.
void ManualScheduler::setNow(const QDateTime& moment)
{
    std::lock_guard lock(mutex_);
    nowMs_ = moment.toMSecsSinceEpoch();
}

bool ManualScheduler::takeDue(qint64 limit, Work& out)
{
    std::lock_guard lock(mutex_);
    // Takes only the earliest item, and only if it is due by limit; the clock never moves
    // backwards.
    if (queue_.empty() || queue_.begin()->first.first > limit)
        return false;
    auto entry = queue_.extract(queue_.begin());
    nowMs_ = std::max(nowMs_, entry.key().first);
    out = std::move(entry.mapped());
    return true;
}

void ManualScheduler::advance(Seconds delta)
{
    qint64 limit;
    {
        std::lock_guard lock(mutex_);
        // The limit is fixed from the clock at the start, and work posted while running still runs
        // if it falls due by then.
        limit = nowMs_ + toMs(delta);
    }
    Work work;
    while (takeDue(limit, work))
        work();
    std::lock_guard lock(mutex_);
    // Lands the clock on the limit even when nothing, or only earlier work, was due.
    nowMs_ = std::max(nowMs_, limit);
}

bool ManualScheduler::waitForWork(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock lock(mutex_);
        // Does not move the clock: only items already due end the wait, and the predicate also
        // catches items posted before the wait began.
        const bool any = posted_.wait_for(lock, timeout, [this] {
            return !queue_.empty() && queue_.begin()->first.first <= nowMs_;
        });
        if (!any)
            return false;
    }
    runPending();
    return true;
}

// Counts every queued item, due or not.
std::size_t ManualScheduler::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace Platform
