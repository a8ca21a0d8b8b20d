#pragma once

#include "Platform/Time/Scheduler.h"

namespace Platform {

// Runs work on the Qt event loop of the main thread and on the global thread pool.
class QtScheduler final : public Scheduler {
public:
    void mainAsync(Work work) override;
    void mainAsyncAfter(Seconds delay, Work work) override;
    std::shared_ptr<RepeatingTimer> scheduleRepeating(Seconds interval, Work tick) override;
    void background(Work work) override;
    QDateTime now() const override;

    // Background work handed over from now on waits until releaseBackgroundWork(): on a machine with
    // few cores, workers started with the app would take the CPU its first frame needs.
    static void holdBackgroundWork();
    static void releaseBackgroundWork();
};

} // namespace Platform
