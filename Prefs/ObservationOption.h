#pragma once

#include <QFlags>

namespace Prefs {

enum class ObservationOption : unsigned {
    initial = 0x1, // deliver a record at once when observation starts
    prior = 0x2,   // deliver a record before each change as well as after it
};
Q_DECLARE_FLAGS(ObservationOptions, ObservationOption)

// The store's observing options: new and old values always, initial when asked; prior only when
// asked without initial.
int storeObservingOptions(ObservationOptions options);

} // namespace Prefs

Q_DECLARE_OPERATORS_FOR_FLAGS(Prefs::ObservationOptions)
