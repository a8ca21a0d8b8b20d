/*
 * Implements Scheduler on Qt. Main-thread work is queued on the application object's event loop,
 * and delays and repeating ticks use QTimers owned by that object. Background work goes to the
 * global thread pool unless it is being held; held work collects in one process-wide list until
 * release hands all of it to the pool. Scheduler::current returns whatever setCurrent installed,
 * or else a static QtScheduler.
 */
#include "Platform/Time/QtScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <vector>

namespace Platform {

namespace {

QObject* mainContext() { return QCoreApplication::instance(); }

bool onMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

class QtRepeatingTimer final : public RepeatingTimer {
public:
    QtRepeatingTimer(Seconds interval, Work tick) : tick_(std::move(tick))
    {
        timer_ = new QTimer(mainContext());
        timer_->setInterval(std::chrono::milliseconds(static_cast<qint64>(interval * 1000)));
        timer_->setTimerType(Qt::PreciseTimer);
        // The tick checks valid_ before running, so a timeout already queued when invalidate runs
        // does nothing; the timer itself is the context, so the connection goes when the timer is
        // deleted.
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
            if (valid_)
                tick_();
        });
        timer_->start();
    }
    ~QtRepeatingTimer() override { invalidate(); }

    void invalidate() override
    {
        // exchange makes the body run once, whether invalidate comes from a tick, the owner or the
        // destructor; QPointer turns null if the QTimer was already destroyed along with its
        // parent.
        if (!valid_.exchange(false))
            return;
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
        }
    }
    bool isValid() const override { return valid_; }

private:
    Work tick_;
    QPointer<QTimer> timer_;
    std::atomic<bool> valid_{true};
};

} // namespace

void QtScheduler::mainAsync(Work work)
{
    QMetaObject::invokeMethod(mainContext(), std::move(work), Qt::QueuedConnection);
}

void QtScheduler::mainAsyncAfter(Seconds delay, Work work)
{
    // The single shot is started on the main thread; from any other thread the start is posted
    // there first, so the delay counts from when the main loop runs it (0.25 becomes 250 ms).
    auto start = [delay, work = std::move(work)]() mutable {
        QTimer::singleShot(std::chrono::milliseconds(static_cast<qint64>(delay * 1000)), Qt::PreciseTimer,
                           mainContext(), std::move(work));
    };
    if (onMainThread())
        start();
    else
        mainAsync(std::move(start));
}

std::shared_ptr<RepeatingTimer> QtScheduler::scheduleRepeating(Seconds interval, Work tick)
{
    // Timers live on the main loop; callers are on the main thread by contract.
    return std::make_shared<QtRepeatingTimer>(interval, std::move(tick));
}

namespace {
struct HeldWork {
    std::mutex mutex;
    bool holding = false;
    std::vector<Work> work;
};
HeldWork& held()
{
    static HeldWork instance;
    return instance;
}
} // namespace

void QtScheduler::background(Work work)
{
    {
        HeldWork& gate = held();
        // The check and the push share the lock with release, so each piece of work lands either
        // in the held list before it is swapped out or goes straight to the pool; none is dropped.
        std::lock_guard lock(gate.mutex);
        if (gate.holding) {
            gate.work.push_back(std::move(work));
            return;
        }
    }
    QThreadPool::globalInstance()->start(std::move(work));
}

void QtScheduler::holdBackgroundWork()
{
    HeldWork& gate = held();
    std::lock_guard lock(gate.mutex);
    gate.holding = true;
}

void QtScheduler::releaseBackgroundWork()
{
    std::vector<Work> waiting;
    {
        HeldWork& gate = held();
        std::lock_guard lock(gate.mutex);
        gate.holding = false;
        // The list is emptied under the lock and handed to the pool outside it, so the mutex is
        // not held while the pool takes the work.
        waiting.swap(gate.work);
    }
    for (Work& work : waiting)
        QThreadPool::globalInstance()->start(std::move(work));
}

QDateTime QtScheduler::now() const { return QDateTime::currentDateTimeUtc(); }

namespace {
std::atomic<Scheduler*> installed{nullptr};
}

Scheduler& Scheduler::current()
{
    // An installed scheduler wins; the fallback is built on first use only.
    if (auto* scheduler = installed.load())
        return *scheduler;
    static QtScheduler fallback;
    return fallback;
}

void Scheduler::setCurrent(Scheduler* scheduler) { installed.store(scheduler); }

} // namespace Platform
