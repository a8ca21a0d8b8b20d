#include "Prefs/Entry.h"
#include "Prefs/Key.h"
#include "Platform/testing/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(Smoke, Builds)
{
    Testing::TemporaryHome home;
    Platform::UserDefaults store(home.configHome() + "/p.plist");
    Prefs::Key<bool> key("flag", false, store);
    EXPECT_FALSE(Prefs::get(key));
}
