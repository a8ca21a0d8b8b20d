#pragma once

#include "AnyKey.h"
#include "CompositeUserDefaultsKeyObservation.h"

namespace Prefs {

// One callback for several keys of any value types; it learns which entry changed.
class CompositeUserDefaultsAnyKeyObservation : public CompositeUserDefaultsKeyObservation {
public:
    using KeyCallback = std::function<void(const SuiteKeyPair&)>;

    CompositeUserDefaultsAnyKeyObservation(std::vector<std::reference_wrapper<const AnyKey>> keys,
                                           KeyCallback callback);
};

} // namespace Prefs
