/*
 * Keeps launch handlers for background tasks by identifier and drives a periodic fetch from a
 * repeating scheduler timer.
 */
#include "Platform/Desktop/BackgroundTasks.h"

namespace Platform {

BackgroundTaskScheduler& BackgroundTaskScheduler::shared()
{
    static BackgroundTaskScheduler scheduler;
    return scheduler;
}

bool BackgroundTaskScheduler::registerTask(const QString& identifier, LaunchHandler handler)
{
    std::lock_guard lock(mutex_);
    // True only for a new identifier; registering again replaces the handler and returns false.
    return handlers_.insert_or_assign(identifier, std::move(handler)).second;
}

bool BackgroundTaskScheduler::launch(const QString& identifier)
{
    LaunchHandler handler;
    {
        std::lock_guard lock(mutex_);
        auto it = handlers_.find(identifier);
        if (it == handlers_.end())
            return false;
        // The handler is copied out so it runs unlocked and may itself register tasks without
        // deadlocking on the mutex.
        handler = it->second;
    }
    BackgroundProcessingTask task(identifier);
    handler(task);
    return true;
}

BackgroundFetch& BackgroundFetch::shared()
{
    static BackgroundFetch fetch;
    return fetch;
}

void BackgroundFetch::setMinimumInterval(Seconds interval)
{
    // The previous timer is cancelled first, and an interval of zero or less, such as `never`,
    // leaves none running.
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    interval_ = interval;
    if (interval <= 0)
        return;
    timer_ = Scheduler::current().scheduleRepeating(interval, [this] { performFetchNow(); });
}

void BackgroundFetch::performFetchNow()
{
    if (handler_)
        handler_([](Result) {});
}

} // namespace Platform
