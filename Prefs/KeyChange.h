#pragma once

#include "BaseChange.h"
#include "Key.h"

namespace Prefs {

// A change of a typed key, both values read with the key's rules (absent gives the default).
template <class Value> struct KeyChange {
    Platform::KeyValueChangeKind kind;
    Value oldValue;
    Value newValue;
    bool isPrior;

    KeyChange(const BaseChange& change, const Key<Value>& key)
        : kind(change.kind),
          oldValue(key.valueOrDefault(change.oldValue)),
          newValue(key.valueOrDefault(change.newValue)),
          isPrior(change.isPrior)
    {
    }
};

} // namespace Prefs
