#pragma once

#include "Platform/UserDefaults.h"
#include "Platform/testing/TestEnvironment.h"

#include <QFile>

#include <memory>

namespace Testing {

// A test with its own preference file, apart from the standard store.
class PrefsTest : public AppTest {
protected:
    QString path() const { return home.configHome() + "/tavrin/test.plist"; }
    Platform::UserDefaults& store() { return *store_; }
    // Drops the store and opens the file again, as a later launch would.
    Platform::UserDefaults& reopen()
    {
        store_.reset();
        store_ = std::make_unique<Platform::UserDefaults>(path());
        return *store_;
    }
    bool fileExists() const { return QFile::exists(path()); }

    std::unique_ptr<Platform::UserDefaults> store_ = std::make_unique<Platform::UserDefaults>(path());
};

} // namespace Testing
