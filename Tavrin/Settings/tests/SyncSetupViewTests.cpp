/*
 * Tests how SyncthingStatus reads the synchronizer's config file and REST answers, and how
 * SyncSetupView words its status and drives its copy button. Each test runs with XDG_STATE_HOME
 * pointed into the temporary home. TearDown puts the variable back exactly as it was, restoring
 * the old value or unsetting it. The access cases are table-driven, each with a label streamed
 * into every assertion. The view test advances the shared scheduler by hand to finish the status
 * check.
 */
#include "Tavrin/Settings/SyncSetupView.h"
#include "Tavrin/Settings/SyncthingStatus.h"

#include "Platform/testing/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using SyncthingStatus::Access;
using SyncthingStatus::Sharing;

class SyncSetupViewTest : public Testing::AppTest {
protected:
    // No synchronizer config is found outside the temporary home.
    void SetUp() override
    {
        // qgetenv returns an empty array both for an unset variable and for an empty one, so the
        // saved value alone cannot tell TearDown which to restore.
        savedState_ = qgetenv("XDG_STATE_HOME");
        hadState_ = qEnvironmentVariableIsSet("XDG_STATE_HOME");
        // The state home becomes a sibling named state beside the temporary config home, so it
        // stays inside the test's own directory.
        qputenv("XDG_STATE_HOME", (home.configHome() + "/../state").toUtf8());
    }
    void TearDown() override
    {
        if (hadState_)
            qputenv("XDG_STATE_HOME", savedState_);
        else
            qunsetenv("XDG_STATE_HOME");
    }

private:
    // The variable's value before SetUp, written back only when hadState_ is true.
    QByteArray savedState_;
    bool hadState_ = false;
};

} // namespace

// A case whose expected value is nullopt requires accessFromConfig to reject the XML outright.
TEST_F(SyncSetupViewTest, ApiAccessIsReadFromTheConfigFile)
{
    struct Case {
        const char* what;
        QByteArray xml;
        std::optional<std::pair<QString, quint16>> expected;
    };
    // Wraps a gui fragment between a device and an options element, so the parser has to pick gui
    // out from among its siblings.
    const auto config = [](const QByteArray& gui) {
        return "<configuration version=\"36\"><device id=\"X\"><address>dynamic</address></device>" + gui +
               "<options><listenAddress>default</listenAddress></options></configuration>";
    };
    const std::vector<Case> cases = {
        {"loopback", config("<gui enabled=\"true\" tls=\"false\"><address>127.0.0.1:8384</address><apikey>k</apikey></gui>"),
         std::pair{QString("127.0.0.1"), quint16(8384)}},
        {"every address is reached on loopback",
         config("<gui enabled=\"true\"><address>0.0.0.0:9000</address><apikey>k</apikey></gui>"),
         std::pair{QString("127.0.0.1"), quint16(9000)}},
        {"an address with a scheme", config("<gui enabled=\"true\"><address>http://localhost:8385</address><apikey>k</apikey></gui>"),
         std::pair{QString("localhost"), quint16(8385)}},
        {"IPv6", config("<gui enabled=\"true\"><address>[::1]:8384</address><apikey>k</apikey></gui>"),
         std::pair{QString("::1"), quint16(8384)}},
        {"switched off", config("<gui enabled=\"false\"><address>127.0.0.1:8384</address><apikey>k</apikey></gui>"), std::nullopt},
        {"no API key", config("<gui enabled=\"true\"><address>127.0.0.1:8384</address></gui>"), std::nullopt},
        {"no port", config("<gui enabled=\"true\"><address>127.0.0.1</address><apikey>k</apikey></gui>"), std::nullopt},
        {"a Unix socket", config("<gui enabled=\"true\"><address>/run/st.sock</address><apikey>k</apikey></gui>"), std::nullopt},
        {"not XML", "<configuration><gui", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto access = SyncthingStatus::accessFromConfig(c.xml);
        // ASSERT ends the test on a mismatch, so when access has a value, c.expected has one too
        // and the dereferences below are valid.
        ASSERT_EQ(access.has_value(), c.expected.has_value()) << c.what;
        if (access) {
            EXPECT_EQ(access->host, c.expected->first) << c.what;
            EXPECT_EQ(access->port, c.expected->second) << c.what;
            // Every accepting case uses the key k.
            EXPECT_EQ(access->apiKey, "k") << c.what;
        }
    }
}

TEST_F(SyncSetupViewTest, SharingCountsOtherDevicesOfTheArchiveFolder)
{
    // The archive folder must exist on disk, because its path appears in the folder list below.
    const QString archive = home.containerDir();
    QDir().mkpath(archive);
    const QByteArray status = R"({"myID":"SELF"})";
    const QByteArray folders = QStringLiteral(R"([
        {"id":"music","path":"/elsewhere","devices":[{"deviceID":"SELF"},{"deviceID":"P1"}]},
        {"id":"tavrin","path":"%1/","devices":[{"deviceID":"SELF"},{"deviceID":"P1"},{"deviceID":"P2"}]}
    ])").arg(archive).toUtf8();
    // Only the folder whose path matches the archive counts. It has three devices, and dropping
    // myID SELF leaves 2; the music folder is ignored.
    const Sharing shared = SyncthingStatus::sharingFrom(status, folders, archive);
    EXPECT_TRUE(shared.answered);
    EXPECT_TRUE(shared.shared);
    EXPECT_EQ(shared.devices, 2) << "this computer is not counted; a trailing slash does not matter";

    // A folder list with no matching path still counts as answered, but not shared.
    const Sharing other = SyncthingStatus::sharingFrom(status, R"([{"path":"/elsewhere","devices":[]}])", archive);
    EXPECT_TRUE(other.answered);
    EXPECT_FALSE(other.shared);
    // A status body that is not JSON leaves the answer unset.
    EXPECT_FALSE(SyncthingStatus::sharingFrom("<html>", folders, archive).answered);
}

TEST_F(SyncSetupViewTest, StatusSentencesAndCopy)
{
    // Braced values fill answered, shared and devices in that order. The default {} means no
    // answer, which reads as not running.
    EXPECT_EQ(SyncSetupView::statusText({}), "이 컴퓨터에서 Syncthing이 실행 중이 아닙니다.");
    EXPECT_EQ(SyncSetupView::statusText({true, false, 0}), "Syncthing이 실행 중이지만 이 폴더는 아직 공유되지 않았습니다.");
    EXPECT_EQ(SyncSetupView::statusText({true, true, 0}), "이 폴더는 Syncthing 폴더이지만 아직 다른 기기와 공유되지 않았습니다.");
    EXPECT_EQ(SyncSetupView::statusText({true, true, 2}), "이 폴더는 Syncthing에서 기기 2대와 공유되고 있습니다.");

    SyncSetupView view;
    EXPECT_EQ(view.folderPath(), home.containerDir());
    // Opening shows the view and starts a check, which shows the checking sentence until the
    // scheduler runs.
    view.open();
    EXPECT_TRUE(view.isShowing());
    EXPECT_EQ(view.statusText(), "Syncthing 상태를 확인하는 중…");
    scheduler.runPending(); // the temporary home has no synchronizer config
    EXPECT_EQ(view.statusText(), "이 컴퓨터에서 Syncthing이 실행 중이 아닙니다.");
    // Copying changes the button title, and hiding the view resets it to the copy-path title.
    view.copyPath();
    EXPECT_EQ(view.copyTitle(), "복사됨");
    view.setShowing(false);
    EXPECT_EQ(view.copyTitle(), "경로 복사");
}
