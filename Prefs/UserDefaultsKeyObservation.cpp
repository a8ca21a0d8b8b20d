/*
 * Forwards every operation of a single-key observation to a state object held by shared pointer.
 * Because of this the handle holds nothing else and moves cheaply. Destroying a handle or
 * assigning over it invalidates the state it held.
 */
#include "UserDefaultsKeyObservation.h"

#include "KeyObservationState.h"

namespace Prefs {

UserDefaultsKeyObservation::UserDefaultsKeyObservation(Platform::UserDefaults& object, QString key, Callback callback)
    : state_(std::make_shared<detail::KeyObservationState>(object, std::move(key), std::move(callback)))
{
}

UserDefaultsKeyObservation::~UserDefaultsKeyObservation()
{
    // A moved-from handle has no state, so destroying it does nothing.
    if (state_)
        state_->invalidate();
}

UserDefaultsKeyObservation::UserDefaultsKeyObservation(UserDefaultsKeyObservation&&) noexcept = default;

UserDefaultsKeyObservation& UserDefaultsKeyObservation::operator=(UserDefaultsKeyObservation&& other) noexcept
{
    // Self-assignment is skipped. Otherwise the old observation is invalidated before taking over
    // the other's state, so it stops delivering.
    if (this != &other) {
        if (state_)
            state_->invalidate();
        state_ = std::move(other.state_);
    }
    return *this;
}

// Precondition: the handle must not be moved from, since each of these calls dereferences the
// state.
void UserDefaultsKeyObservation::start(ObservationOptions options) { state_->start(options); }
void UserDefaultsKeyObservation::invalidate() { state_->invalidate(); }
void UserDefaultsKeyObservation::tieToLifetime(QObject* other) { state_->tieToLifetime(other); }
void UserDefaultsKeyObservation::removeLifetimeTie() { state_->removeLifetimeTie(); }
bool UserDefaultsKeyObservation::isObserving() const { return state_->isObserving(); }
const QString& UserDefaultsKeyObservation::key() const { return state_->key(); }

void UserDefaultsKeyObservation::observeValue(const QString& keyPath, const Platform::UserDefaults* object,
                                              const Platform::KeyValueChange* change)
{
    // Passes keyPath, object and change through unchanged; any filtering by store or change
    // happens in the state.
    state_->deliver(keyPath, object, change);
}

} // namespace Prefs
