#pragma once

#include "CompositeUserDefaultsAnyKeyObservation.h"
#include "KeyChange.h"
#include "UserDefaultsKeyObservation.h"

namespace Prefs {

// Starts watching a typed key; the observation runs until it is invalidated or destroyed.
template <class Value>
UserDefaultsKeyObservation observe(const Key<Value>& key, std::function<void(const KeyChange<Value>&)> callback,
                                   ObservationOptions options = ObservationOption::initial)
{
    UserDefaultsKeyObservation observation(key.suite(), key.name(),
                                           [key, callback = std::move(callback)](const BaseChange& change) {
                                               callback(KeyChange<Value>(change, key));
                                           });
    observation.start(options);
    return observation;
}

// Starts watching several keys with one callback that learns which entry changed.
inline CompositeUserDefaultsAnyKeyObservation observe(std::vector<std::reference_wrapper<const AnyKey>> keys,
                                                      CompositeUserDefaultsAnyKeyObservation::KeyCallback callback,
                                                      ObservationOptions options = ObservationOption::initial)
{
    CompositeUserDefaultsAnyKeyObservation observation(std::move(keys), std::move(callback));
    observation.start(options);
    return observation;
}

} // namespace Prefs
