/*
 * Tests WindowGeometry's reading and writing of the saved window frame as a JSON file in the cache
 * home, the rules that fit a saved frame to the current screens, and the following of a live
 * window whose changes are written only once it has stopped moving. read gives no value for any
 * file it rejects.
 */
#include "Tavrin/App/WindowGeometry.h"

#include "Platform/testing/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using Saved = WindowGeometry::Saved;

class WindowGeometryTest : public Testing::AppTest {
protected:
    QString file() const { return home.cacheHome() + "/tavrin/window.json"; }
    // Writes raw text over the geometry file so damaged contents can be read back.
    void put(const QByteArray& text)
    {
        QFile output(file());
        ASSERT_TRUE(output.open(QIODevice::WriteOnly));
        output.write(text);
    }
};

} // namespace

TEST_F(WindowGeometryTest, WhatIsWrittenIsReadBackAndDamagedFilesAreNone)
{
    EXPECT_EQ(WindowGeometry::read(file()), std::nullopt) << "nothing saved yet";
    const Saved saved{QRect(40, -20, 1280, 800), true, true};
    ASSERT_TRUE(WindowGeometry::write(file(), saved));
    EXPECT_EQ(WindowGeometry::read(file()), saved);
    // Neither group nor others may read the saved file.
    EXPECT_EQ(QFile::permissions(file()) & (QFile::ReadOther | QFile::ReadGroup), 0);

    // Each is rejected: empty, broken JSON, an array, zero width, an unknown version, a string
    // coordinate, and an x far outside integer range.
    for (const char* text : {"", "{", "[]", R"({"version":1,"x":0,"y":0,"width":0,"height":800})",
                             R"({"version":2,"x":0,"y":0,"width":900,"height":800})",
                             R"({"version":1,"x":"0","y":0,"width":900,"height":800})",
                             R"({"version":1,"x":1e300,"y":0,"width":900,"height":800})"}) {
        put(text);
        EXPECT_EQ(WindowGeometry::read(file()), std::nullopt) << text;
    }
}

// The saved size within the minimum and the largest screen; the place only where most of the
// window is on a screen now.
TEST_F(WindowGeometryTest, RestoringKeepsTheWindowOnAScreenAndWithinItsSizes)
{
    // Two screens side by side, covering x from 0 to 1920 and from 1920 to 3200.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QSize minimum(320, 480);
    struct Case {
        const char* what;
        Saved saved;
        Saved restored;
    };
    // At x 1500 and 800 wide the window spans 1500 to 2300, 420 pixels on the first screen, more
    // than half, so it stays. At x 4000 it is past 3200 and on no screen: the rectangle is kept
    // but the third flag comes back false. 5000 by 3000 is cut to 1920 by 1080, and 100 by 100 is
    // raised to the 320 by 480 minimum at the same place.
    const std::vector<Case> cases = {
        {"as saved", {QRect(100, 50, 1280, 800)}, {QRect(100, 50, 1280, 800)}},
        {"on the second screen", {QRect(2000, 10, 900, 700)}, {QRect(2000, 10, 900, 700)}},
        {"too small", {QRect(10, 10, 100, 100)}, {QRect(10, 10, 320, 480)}},
        {"larger than any screen", {QRect(0, 0, 5000, 3000)}, {QRect(0, 0, 1920, 1080)}},
        {"on a screen gone", {QRect(4000, 0, 800, 600), true}, {QRect(4000, 0, 800, 600), true, false}},
        {"half off an edge stays", {QRect(1500, 0, 800, 600)}, {QRect(1500, 0, 800, 600)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowGeometry::restore(c.saved, screens, minimum), c.restored) << c.what;
    EXPECT_EQ(WindowGeometry::restore(std::nullopt, screens, minimum), std::nullopt);
}

// Moves and resizes are written once the window has settled, off the main thread; a maximized
// window keeps the size it will come back to; quitting writes what is still waiting.
TEST_F(WindowGeometryTest, AFollowedWindowIsWrittenOnceItSettles)
{
    QWindow window;
    window.setGeometry(10, 20, 500, 600);
    window.show();
    WindowGeometry geometry(file());
    geometry.follow(&window);
    window.resize(700, 650);
    window.setPosition(30, 40);
    QCoreApplication::processEvents(); // the window system's answer
    scheduler.advance(WindowGeometry::settleSeconds / 2);
    EXPECT_FALSE(QFile::exists(file())) << "not while it still moves";
    // At one and a half settle spans the changes have been still long enough and the file appears.
    scheduler.advance(WindowGeometry::settleSeconds);
    ASSERT_TRUE(WindowGeometry::read(file()));
    EXPECT_EQ(WindowGeometry::read(file())->frame.size(), QSize(700, 650));

    window.setWindowStates(Qt::WindowMaximized);
    window.resize(1200, 900); // what the desktop gives a maximized window
    QCoreApplication::processEvents();
    // flush writes what is waiting at once, as on quit, without waiting for the window to settle.
    geometry.flush();
    const auto saved = WindowGeometry::read(file());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->maximized);
    EXPECT_EQ(saved->frame.size(), QSize(700, 650)) << "the size to come back to";
}
