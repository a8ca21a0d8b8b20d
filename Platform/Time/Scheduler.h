#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace Platform {

using Seconds = double;
using Work = std::function<void()>;

// A repeating timer on the main loop. Invalidation is final; it may be called from a tick.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

// Every delay, timer, hop to the main thread, background worker and reading of "now" goes
// through here, so tests can run on virtual time.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    virtual void mainAsync(Work work) = 0;
    virtual void mainAsyncAfter(Seconds delay, Work work) = 0;
    virtual std::shared_ptr<RepeatingTimer> scheduleRepeating(Seconds interval, Work tick) = 0;
    virtual void background(Work work) = 0;
    virtual QDateTime now() const = 0;

    // The process-wide scheduler; a QtScheduler unless a test installed another.
    static Scheduler& current();
    static void setCurrent(Scheduler* scheduler);
};

inline double secondsSince1970(const QDateTime& moment) { return moment.toMSecsSinceEpoch() / 1000.0; }

} // namespace Platform
