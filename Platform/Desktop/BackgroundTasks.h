#pragma once

#include "Platform/Time/Scheduler.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace Platform {

// A processing task the system launched; the handler reports when it is done.
class BackgroundProcessingTask {
public:
    explicit BackgroundProcessingTask(QString identifier) : identifier_(std::move(identifier)) {}
    const QString& identifier() const { return identifier_; }
    void setTaskCompleted(bool success) { completed_ = true; success_ = success; }
    bool isCompleted() const { return completed_; }
    bool succeeded() const { return success_; }

private:
    QString identifier_;
    bool completed_ = false;
    bool success_ = false;
};

// Background processing tasks by identifier. On the desktop a task is launched by starting the app
// headless with --background-task IDENTIFIER (for example from a systemd user timer).
class BackgroundTaskScheduler {
public:
    using LaunchHandler = std::function<void(BackgroundProcessingTask&)>;

    static BackgroundTaskScheduler& shared();

    bool registerTask(const QString& identifier, LaunchHandler handler);
    // Runs the handler registered for `identifier`; false when there is none.
    bool launch(const QString& identifier);

private:
    std::mutex mutex_;
    std::map<QString, LaunchHandler> handlers_;
};

// Periodic background fetches while the app runs: a timer on the main loop.
class BackgroundFetch {
public:
    static constexpr Seconds minimumInterval = 15 * 60;
    static constexpr Seconds never = -1;
    // Fetch results, with the platform's values.
    enum Result { NewData = 0, NoData = 1, Failed = 2 };
    using Handler = std::function<void(std::function<void(Result)> completion)>;

    static BackgroundFetch& shared();

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // Starts (or, with `never`, stops) the periodic fetch. Main thread.
    void setMinimumInterval(Seconds interval);
    Seconds interval() const { return interval_; }
    void performFetchNow();

private:
    Handler handler_;
    Seconds interval_ = never;
    std::shared_ptr<RepeatingTimer> timer_;
};

} // namespace Platform
