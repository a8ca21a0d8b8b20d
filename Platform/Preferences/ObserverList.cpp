/*
 * Keeps observers in a token-keyed map guarded by one list mutex, while each observer carries its
 * own mutex, condition variable, removed flag and list of threads that are calling it. forKey
 * copies the matching shared pointers out under the list lock, so callers run the callbacks with
 * no list lock held. call records the current thread before running the callback and drops it
 * afterwards. remove erases the entry, marks it removed and then waits until every call still
 * running is on its own thread; the shared pointers keep an observer alive for a call already
 * under way after remove has erased it.
 */
#include "Platform/Preferences/ObserverList.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

namespace Platform {

struct ObserverList::Observer {
    const QString key;
    const int options;
    const ObservationCallback callback;

    std::mutex mutex;
    std::condition_variable idle;
    bool removed = false;
    // A callback that makes a nested call on the same thread adds a second entry, and each
    // finished call erases only one.
    std::vector<std::thread::id> callingThreads; // one entry per running call
};

ObservationToken ObserverList::add(const QString& key, int options, ObservationCallback callback)
{
    auto observer = std::make_shared<Observer>(key, options, std::move(callback));
    std::lock_guard lock(mutex_);
    // Tokens start at 1 and only increase, so a token that has been removed is not handed out
    // again until the counter wraps, and removing it a second time finds nothing.
    const ObservationToken token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void ObserverList::remove(ObservationToken token)
{
    ObserverPtr observer;
    {
        std::lock_guard lock(mutex_);
        auto found = observers_.find(token);
        if (found == observers_.end())
            return;
        // The observer leaves the map under the list lock but is waited on after that lock is
        // released, so calls in progress can finish without blocking on the list.
        observer = std::move(found->second);
        observers_.erase(found);
    }
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(observer->mutex);
    observer->removed = true;
    // Entries for this thread are ignored because an observer removing itself from inside its own
    // callback would otherwise wait for itself.
    observer->idle.wait(lock, [&] {
        return std::all_of(observer->callingThreads.cbegin(), observer->callingThreads.cend(),
                           [&](std::thread::id thread) { return thread == self; });
    });
}

std::vector<ObserverList::ObserverPtr> ObserverList::forKey(const QString& key) const
{
    std::vector<ObserverPtr> result;
    std::lock_guard lock(mutex_);
    for (const auto& [token, observer] : observers_)
        if (observer->key == key)
            result.push_back(observer);
    return result;
}

int ObserverList::optionsOf(const Observer& observer) { return observer.options; }

void ObserverList::call(Observer& observer, const KeyValueChange& change)
{
    const auto self = std::this_thread::get_id();
    {
        std::lock_guard lock(observer.mutex);
        if (observer.removed)
            return;
        observer.callingThreads.push_back(self);
    }
    // Finish's destructor runs even when the callback throws, so the thread entry is erased and
    // remove is woken on every exit from call.
    struct Finish {
        Observer& observer;
        std::thread::id self;
        ~Finish()
        {
            {
                std::lock_guard lock(observer.mutex);
                auto& threads = observer.callingThreads;
                threads.erase(std::find(threads.begin(), threads.end(), self));
            }
            observer.idle.notify_all();
        }
    } finish{observer, self};
    observer.callback(change);
}

} // namespace Platform
