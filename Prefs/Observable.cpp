/*
 * Bridges store change records for one key to ObservableBase's Qt signals. The subscription's
 * callback holds only a weak pointer to a Relay, which emits directly on the main thread and posts
 * to the main thread from any other.
 */
#include "Observable.h"

#include "Platform/Time/Scheduler.h"

#include <QCoreApplication>
#include <QThread>

namespace Prefs {

namespace {

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// Reaches the observable from store callbacks on any thread; only touched on the main thread.
struct ObservableBase::Relay {
    ObservableBase* owner;

    static void forward(const std::weak_ptr<Relay>& weakRelay, bool isPrior)
    {
        auto emitSignal = [weakRelay, isPrior] {
            auto relay = weakRelay.lock();
            // owner is cleared in the destructor, so an emission posted earlier that runs after
            // destruction does nothing.
            if (!relay || !relay->owner)
                return;
            if (isPrior)
                emit relay->owner->objectWillChange();
            else
                emit relay->owner->objectDidChange();
        };
        if (onMainThread())
            emitSignal();
        else
            Platform::Scheduler::current().mainAsync(std::move(emitSignal));
    }
};

ObservableBase::ObservableBase(const AnyKey& key, QObject* parent)
    : QObject(parent),
      relay_(std::make_shared<Relay>(Relay{this})),
      subscription_(key.suite(), key.name(), [weakRelay = std::weak_ptr<Relay>(relay_)](const BaseChange& change) {
          Relay::forward(weakRelay, change.isPrior);
      })
{
    subscription_.start(ObservationOption::prior);
}

ObservableBase::~ObservableBase()
{
    // Clearing owner before invalidate covers emissions already queued for the main thread.
    relay_->owner = nullptr;
    subscription_.invalidate();
}

} // namespace Prefs
