#pragma once

#include "BaseChange.h"
#include "ObservationOption.h"

#include <memory>

class QObject;

namespace Prefs {

namespace detail {
class KeyObservationState;
}

// Watches one entry of a store. Callbacks run on the thread that made the change, except on a
// thread inside withoutPropagation(). Destroying the observation invalidates it.
class UserDefaultsKeyObservation {
public:
    using Callback = std::function<void(const BaseChange&)>;

    UserDefaultsKeyObservation() = delete;
    UserDefaultsKeyObservation(Platform::UserDefaults& object, QString key, Callback callback);
    ~UserDefaultsKeyObservation();
    UserDefaultsKeyObservation(UserDefaultsKeyObservation&&) noexcept;
    UserDefaultsKeyObservation& operator=(UserDefaultsKeyObservation&&) noexcept;

    void start(ObservationOptions options);
    // Unregisters from the store (if it still exists) and drops it and any lifetime tie.
    void invalidate();
    // Invalidates the observation when `other` is destroyed.
    void tieToLifetime(QObject* other);
    void removeLifetimeTie();
    bool isObserving() const;
    const QString& key() const;

    // The store's delivery. A call that finds the store gone invalidates the observation; one
    // from another store or without a change is ignored.
    void observeValue(const QString& keyPath, const Platform::UserDefaults* object,
                      const Platform::KeyValueChange* change);

private:
    std::shared_ptr<detail::KeyObservationState> state_;
};

} // namespace Prefs
