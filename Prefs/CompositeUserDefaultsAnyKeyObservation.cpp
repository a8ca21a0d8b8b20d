/*
 * Adapts the composite observation to keys of any value type: each key becomes its suite and name,
 * and the callback is wrapped so the change details are dropped and only the pair that changed is
 * passed on.
 */
#include "CompositeUserDefaultsAnyKeyObservation.h"

namespace Prefs {

namespace {

std::vector<SuiteKeyPair> pairsOf(const std::vector<std::reference_wrapper<const AnyKey>>& keys)
{
    std::vector<SuiteKeyPair> pairs;
    for (const AnyKey& key : keys)
        pairs.push_back({&key.suite(), key.name()});
    return pairs;
}

} // namespace

CompositeUserDefaultsAnyKeyObservation::CompositeUserDefaultsAnyKeyObservation(
    std::vector<std::reference_wrapper<const AnyKey>> keys, KeyCallback callback)
    : CompositeUserDefaultsKeyObservation(pairsOf(keys),
                                          [callback = std::move(callback)](const SuiteKeyPair& pair, const BaseChange&) {
                                              callback(pair);
                                          })
{
}

} // namespace Prefs
