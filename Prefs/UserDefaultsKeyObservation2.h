#pragma once

#include "UserDefaultsKeyObservation.h"

namespace Prefs {

// The same single-entry observation, as the type that observable subscriptions hold.
class UserDefaultsKeyObservation2 : public UserDefaultsKeyObservation {
public:
    using UserDefaultsKeyObservation::UserDefaultsKeyObservation;
    UserDefaultsKeyObservation2() = delete;
};

} // namespace Prefs
