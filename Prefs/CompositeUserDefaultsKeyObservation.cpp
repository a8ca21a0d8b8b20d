/*
 * Fans one callback out over several store entries. The constructor drops repeated suite/key
 * pairs, and start creates one single-entry observation per remaining pair; each observation
 * forwards its change records to the shared callback along with the pair that changed. A lifetime
 * owner set by tieToLifetime is kept, applied to the existing observations and to those a later
 * start creates, and invalidate forgets it.
 */
#include "CompositeUserDefaultsKeyObservation.h"

#include <QSet>

#include <algorithm>

namespace Prefs {

namespace {

// Keeps the first occurrence of each pair in order: (a, b, a) gives (a, b). QSet requires
// SuiteKeyPair to be hashable.
std::vector<SuiteKeyPair> withoutRepeats(std::vector<SuiteKeyPair> pairs)
{
    QSet<SuiteKeyPair> seen;
    std::erase_if(pairs, [&](const SuiteKeyPair& pair) {
        if (seen.contains(pair))
            return true;
        seen.insert(pair);
        return false;
    });
    return pairs;
}

} // namespace

CompositeUserDefaultsKeyObservation::CompositeUserDefaultsKeyObservation(std::vector<SuiteKeyPair> pairs,
                                                                         Callback callback)
    : pairs_(withoutRepeats(std::move(pairs))), callback_(std::move(callback))
{
}

void CompositeUserDefaultsKeyObservation::start(ObservationOptions options)
{
    // A second start while any child still observes does nothing, so records are not doubled.
    if (isObserving())
        return;
    // Children left from an earlier run are dropped before the new ones are built.
    observations_.clear();
    for (const SuiteKeyPair& pair : pairs_) {
        observations_.emplace_back(*pair.suite, pair.key,
                                   [callback = callback_, pair](const BaseChange& change) { callback(pair, change); });
        if (lifetimeOwner_)
            observations_.back().tieToLifetime(lifetimeOwner_);
        observations_.back().start(options);
    }
}

void CompositeUserDefaultsKeyObservation::invalidate()
{
    for (UserDefaultsKeyObservation& observation : observations_)
        observation.invalidate();
    lifetimeOwner_ = nullptr;
}

void CompositeUserDefaultsKeyObservation::tieToLifetime(QObject* other)
{
    lifetimeOwner_ = other;
    for (UserDefaultsKeyObservation& observation : observations_)
        observation.tieToLifetime(other);
}

void CompositeUserDefaultsKeyObservation::removeLifetimeTie()
{
    lifetimeOwner_ = nullptr;
    for (UserDefaultsKeyObservation& observation : observations_)
        observation.removeLifetimeTie();
}

bool CompositeUserDefaultsKeyObservation::isObserving() const
{
    return std::any_of(observations_.cbegin(), observations_.cend(),
                       [](const UserDefaultsKeyObservation& observation) { return observation.isObserving(); });
}

} // namespace Prefs
