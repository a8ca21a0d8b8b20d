/*
 * Builds the store's integer option mask from ObservationOptions. For example, initial|prior
 * yields the new, old and initial bits only.
 */
#include "ObservationOption.h"

#include "Platform/Preferences/UserDefaults.h"

namespace Prefs {

int storeObservingOptions(ObservationOptions options)
{
    int result = Platform::ObserveNew | Platform::ObserveOld;
    if (options.testFlag(ObservationOption::initial))
        result |= Platform::ObserveInitial;
    else if (options.testFlag(ObservationOption::prior))
        result |= Platform::ObservePrior;
    return result;
}

} // namespace Prefs
