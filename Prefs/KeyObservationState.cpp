/*
 * Holds the state behind one observation of a single key. start registers a store observer whose
 * closure reaches this object only through a weak pointer, deliver filters each record and runs
 * the callback, and invalidate removes the observer and cuts every link. mutex_ guards the flag,
 * token and store pointer, while deliveryMutex_ is held around the callback. The store's lifetime
 * is tracked weakly, and a delivery that finds the store gone invalidates instead.
 */
#include "KeyObservationState.h"

#include "ThreadFlag.h"

#include <QObject>

namespace Prefs::detail {

KeyObservationState::KeyObservationState(Platform::UserDefaults& object, QString key, Callback callback)
    : object_(&object), objectLifetime_(object.lifetime()), key_(std::move(key)), callback_(std::move(callback))
{
}

Platform::UserDefaults* KeyObservationState::objectIfAlive() const
{
    // An expired lifetime means the store was destroyed, so the raw pointer must not be used.
    return objectLifetime_.expired() ? nullptr : object_;
}

bool KeyObservationState::isObserving() const
{
    std::lock_guard lock(mutex_);
    return isObserving_;
}

void KeyObservationState::start(ObservationOptions options)
{
    Platform::UserDefaults* object;
    {
        std::lock_guard lock(mutex_);
        object = objectIfAlive();
        if (isObserving_ || !object)
            return;
        // The flag is set before addObserver so that an initial record delivered during
        // registration passes deliver's check.
        isObserving_ = true;
    }
    std::weak_ptr<KeyObservationState> weakSelf = weak_from_this();
    // With the initial option the first record arrives before addObserver returns.
    const auto token = object->addObserver(key_, storeObservingOptions(options),
                                           [weakSelf, keyPath = key_](const Platform::KeyValueChange& change) {
                                               if (auto self = weakSelf.lock())
                                                   self->deliver(keyPath, change.object, &change);
                                           });
    // If the callback for an initial record called invalidate inside addObserver, the flag is
    // already false and the token was never saved, so the observer is removed here instead.
    std::unique_lock lock(mutex_);
    if (isObserving_) {
        token_ = token;
        return;
    }
    lock.unlock();
    object->removeObserver(token); // invalidated by its own initial record
}

void KeyObservationState::invalidate()
{
    Platform::UserDefaults* object = nullptr;
    std::optional<Platform::ObservationToken> token;
    {
        std::lock_guard lock(mutex_);
        if (isObserving_ && token_)
            object = objectIfAlive();
        token = token_;
        isObserving_ = false; // deliveries from now on return at once
    }
    // The store waits for its calls in progress on other threads, and starts none afterwards.
    if (object && token)
        object->removeObserver(*token);
    // deliveryMutex_ is recursive, so invalidate called from the callback, or from deliver on the
    // same thread, does not deadlock.
    std::lock_guard delivering(deliveryMutex_); // a delivery made by hand, if one is running
    std::lock_guard lock(mutex_);
    token_.reset();
    object_ = nullptr;
    objectLifetime_.reset();
    QObject::disconnect(lifetimeAssociation_);
}

void KeyObservationState::tieToLifetime(QObject* other)
{
    std::weak_ptr<KeyObservationState> weakSelf = weak_from_this();
    std::lock_guard lock(mutex_);
    QObject::disconnect(lifetimeAssociation_);
    lifetimeAssociation_ = QObject::connect(other, &QObject::destroyed, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->invalidate();
    });
}

void KeyObservationState::removeLifetimeTie()
{
    std::lock_guard lock(mutex_);
    QObject::disconnect(lifetimeAssociation_);
}

void KeyObservationState::deliver(const QString& keyPath, const Platform::UserDefaults* object,
                                  const Platform::KeyValueChange* change)
{
    std::lock_guard delivering(deliveryMutex_);
    bool objectIsGone;
    {
        std::lock_guard lock(mutex_);
        if (!isObserving_)
            return;
        objectIsGone = !objectIfAlive();
        // Records from another store or key, or those without change data, are ignored.
        if (!objectIsGone && (object != object_ || keyPath != key_ || !change))
            return;
    }
    if (objectIsGone) {
        invalidate();
        return;
    }
    if (isUpdatingValuesWithoutPropagation())
        return;
    callback_(BaseChange(*change));
}

} // namespace Prefs::detail
