#pragma once

#include "SuiteKeyPair.h"
#include "UserDefaultsKeyObservation.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace Prefs {

// One callback for several entries: one single-entry observation per distinct pair.
class CompositeUserDefaultsKeyObservation {
public:
    using Callback = std::function<void(const SuiteKeyPair&, const BaseChange&)>;

    CompositeUserDefaultsKeyObservation(std::vector<SuiteKeyPair> pairs, Callback callback);

    void start(ObservationOptions options);
    void invalidate();
    void tieToLifetime(QObject* other);
    void removeLifetimeTie();
    bool isObserving() const;
    const std::vector<SuiteKeyPair>& pairs() const { return pairs_; }

private:
    std::vector<SuiteKeyPair> pairs_;
    Callback callback_;
    std::vector<UserDefaultsKeyObservation> observations_;
    QPointer<QObject> lifetimeOwner_; // ties the observations made at the next start
};

} // namespace Prefs
