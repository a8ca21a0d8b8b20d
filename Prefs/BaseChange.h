#pragma once

#include "Platform/Preferences/UserDefaults.h"

namespace Prefs {

// A change of one entry, with the stored forms as the store reported them (invalid when absent).
struct BaseChange {
    Platform::KeyValueChangeKind kind = Platform::KeyValueChangeKind::Setting;
    QVariant oldValue;
    QVariant newValue;
    bool isPrior = false; // sent before the change

    BaseChange() = default;
    explicit BaseChange(const Platform::KeyValueChange& change)
        : kind(change.kind), oldValue(change.oldValue), newValue(change.newValue), isPrior(change.isPrior)
    {
    }
};

} // namespace Prefs
