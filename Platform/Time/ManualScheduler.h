#pragma once

#include "Platform/Time/Scheduler.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace Platform {

// Virtual time for tests: nothing runs until the test advances the clock or drains the queue.
// Work may be posted from any thread; it always runs on the thread that calls advance().
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(QDateTime start = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));

    void mainAsync(Work work) override;
    void mainAsyncAfter(Seconds delay, Work work) override;
    std::shared_ptr<RepeatingTimer> scheduleRepeating(Seconds interval, Work tick) override;
    void background(Work work) override;
    QDateTime now() const override;

    void setNow(const QDateTime& moment);
    // Runs everything due within the next `delta` seconds, in due order, moving the clock along.
    void advance(Seconds delta);
    // Runs everything due now, including work that the running work posts for now.
    void runPending() { advance(0); }
    // Blocks (real time) until work has been posted from some thread, then runs what is due.
    bool waitForWork(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::size_t pendingCount() const;

private:
    struct Entry {
        Work work;
    };
    using Key = std::pair<qint64, quint64>; // due time in ms, sequence number
    bool takeDue(qint64 limit, Work& out);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    qint64 nowMs_;
    quint64 sequence_ = 0;
    std::map<Key, Work> queue_;
};

// Installs a scheduler as the current one for the lifetime of the guard.
class ScopedScheduler {
public:
    explicit ScopedScheduler(Scheduler& scheduler) : previous_(&Scheduler::current()) { Scheduler::setCurrent(&scheduler); }
    ~ScopedScheduler() { Scheduler::setCurrent(previous_); }
    ScopedScheduler(const ScopedScheduler&) = delete;
    ScopedScheduler& operator=(const ScopedScheduler&) = delete;

private:
    Scheduler* previous_;
};

} // namespace Platform
