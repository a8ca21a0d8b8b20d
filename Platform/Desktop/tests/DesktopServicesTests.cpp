#include "Platform/Desktop/DesktopServices.h"
#include "Platform/testing/TestEnvironment.h"

#include <QFile>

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

TEST(DesktopServices, SettingsCanBeOpenedExactlyWhenASettingsApplicationIsInstalled)
{
    Testing::TemporaryHome home;
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", home.root().toUtf8());
    const QUrl settings(DesktopServices::openSettingsUrlString());
    EXPECT_FALSE(DesktopServices::canOpenUrl(settings));

    QFile program(home.root() + "/gnome-control-center");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(DesktopServices::canOpenUrl(settings));
    qputenv("PATH", savedPath);

    EXPECT_TRUE(DesktopServices::canOpenUrl(QUrl("https://tavrin.example/developer")));
    EXPECT_FALSE(DesktopServices::canOpenUrl(QUrl("no scheme")));
}
