#pragma once

#include "Platform/Preferences/UserDefaults.h"

#include <QHashFunctions>

#include <functional>

namespace Prefs {

// One entry of one store, equal and hashed by both.
struct SuiteKeyPair {
    Platform::UserDefaults* suite;
    QString key;

    friend bool operator==(const SuiteKeyPair&, const SuiteKeyPair&) = default;
};

inline std::size_t qHash(const SuiteKeyPair& pair, std::size_t basis = 0) { return qHashMulti(basis, pair.suite, pair.key); }

} // namespace Prefs

template <> struct std::hash<Prefs::SuiteKeyPair> {
    std::size_t operator()(const Prefs::SuiteKeyPair& pair) const { return qHash(pair); }
};
