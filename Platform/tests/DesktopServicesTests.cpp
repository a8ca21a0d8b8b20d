/*
 * Checks that DesktopServices hands addresses to an installed opener, and that opening the
 * settings address with no opener and PATH pointing at an empty folder fails with one console
 * line.
 */
#include "Platform/DesktopServices.h"
#include "Platform/testing/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace Platform;

TEST(DesktopServices, InstalledOpenerReceivesTheAddress)
{
    std::vector<QUrl> opened;
    DesktopServices::setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(DesktopServices::openUrl(QUrl(DesktopServices::openSettingsUrlString())));
    // The opener is cleared before the assertions, because a failing ASSERT returns early and
    // would otherwise leave it installed for later tests.
    DesktopServices::setUrlOpener({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "app-settings:");
}

TEST(DesktopServices, SettingsWithoutASettingsApplicationFailWithAConsoleLine)
{
    Testing::TemporaryHome home;
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", home.root().toUtf8());
    Testing::StderrCapture console;
    EXPECT_FALSE(DesktopServices::openUrl(QUrl(DesktopServices::openSettingsUrlString())));
    qputenv("PATH", savedPath);
    EXPECT_TRUE(console.lines().contains("Could not open the settings: no settings application found"))
        << qPrintable(console.text());
}
