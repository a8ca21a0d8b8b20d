#pragma once

#include <QVariant>

#include <functional>

namespace Platform {

class UserDefaults;

// Key-value observing options, with the bit values of the platform they stand in for.
enum ObservingOption : int {
    ObserveNew = 0x01,
    ObserveOld = 0x02,
    ObserveInitial = 0x04,
    ObservePrior = 0x08,
};

enum class KeyValueChangeKind { Setting = 1 };

struct KeyValueChange {
    KeyValueChangeKind kind = KeyValueChangeKind::Setting;
    QVariant oldValue; // invalid when absent or not asked for
    QVariant newValue; // invalid when absent, not asked for, or in a prior notice
    bool isPrior = false;
    const UserDefaults* object = nullptr; // the notifying store
};

using ObservationToken = quint64;
using ObservationCallback = std::function<void(const KeyValueChange&)>;

} // namespace Platform
