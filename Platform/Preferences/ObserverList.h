#pragma once

#include "Platform/Preferences/KeyValueObserving.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform {

// The observers of a store, by key. Calls run outside every lock of the list; once remove()
// has returned, no call of that observer starts, and none made on another thread is still running.
class ObserverList {
public:
    struct Observer;
    using ObserverPtr = std::shared_ptr<Observer>;

    ObservationToken add(const QString& key, int options, ObservationCallback callback);
    // Waits for calls of the observer running on other threads; a call on this thread (the
    // observer removing itself) goes on.
    void remove(ObservationToken token);
    std::vector<ObserverPtr> forKey(const QString& key) const;

    static int optionsOf(const Observer& observer);
    // Calls the observer unless it was removed.
    static void call(Observer& observer, const KeyValueChange& change);

private:
    mutable std::mutex mutex_;
    std::map<ObservationToken, ObserverPtr> observers_;
    ObservationToken nextToken_ = 1;
};

} // namespace Platform
