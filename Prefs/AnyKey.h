#pragma once

#include "Platform/Preferences/UserDefaults.h"

#include <QString>

namespace Prefs {

// A named entry of a store.
class AnyKey {
public:
    AnyKey(QString name, Platform::UserDefaults& suite) : name_(std::move(name)), suite_(&suite) {}
    virtual ~AnyKey() = default;

    const QString& name() const { return name_; }
    Platform::UserDefaults& suite() const { return *suite_; }
    // Removes the entry, so the next read yields the default.
    void reset() const { suite_->removeObject(name_); }

private:
    QString name_;
    Platform::UserDefaults* suite_;
};

} // namespace Prefs
