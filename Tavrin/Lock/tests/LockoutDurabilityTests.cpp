#include "Tavrin/Lock/tests/SecurityFakes.h"
#include "Tavrin/Lock/SecurityModel.h"

#include "Platform/Preferences/PropertyList.h"
#include "Platform/Preferences/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>

// A wrong entry whose result the user has seen is on disk: killing the app right after it
// cannot give back an attempt.

namespace {

const char* const childFileVariable = "TAVRIN_LOCKOUT_FILE";
const char* const childEntriesVariable = "TAVRIN_LOCKOUT_WRONG_ENTRIES";

class LockoutChild : public SecurityTest {};

} // namespace

// Run only as the child of the test below: enters wrong passcodes, says so, and waits to be killed.
TEST_F(LockoutChild, DISABLED_EntersWrongPasscodesAndWaits)
{
    const QString path = qEnvironmentVariable(childFileVariable);
    if (path.isEmpty())
        GTEST_SKIP();
    Platform::UserDefaults::standard().reopen(path);
    SecurityModel model;
    ASSERT_TRUE(model.savePasscode("123456"));
    const int entries = qEnvironmentVariableIntValue(childEntriesVariable);
    for (int i = 0; i < entries; ++i)
        ASSERT_FALSE(model.checkPasscode("000000"));
    std::printf("shown\n");
    std::fflush(stdout);
    std::getchar(); // the parent never writes
}

TEST(LockoutDurability, AWrongEntryThatWasShownSurvivesAKillRightAfter)
{
    struct Case {
        int wrongEntries;
        bool lockedOut;
    };
    for (const Case& c : {Case{1, false}, Case{5, true}}) {
        SCOPED_TRACE(c.wrongEntries);
        Testing::TemporaryHome home;
        const QString path = home.configHome() + "/tavrin/lockout.plist";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(childFileVariable, path);
        environment.insert(childEntriesVariable, QString::number(c.wrongEntries));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=LockoutChild.DISABLED_EntersWrongPasscodesAndWaits",
                     "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForStarted());
        bool shown = false;
        while (!shown && child.waitForReadyRead(30000))
            shown = child.readAllStandardOutput().contains("shown");
        ASSERT_TRUE(shown) << child.readAllStandardError().toStdString();
        child.kill(); // SIGKILL: nothing more runs in the child
        child.waitForFinished();

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the wrong entry left nothing on disk";
        const auto parsed = Platform::PropertyList::fromXml(file.readAll());
        ASSERT_TRUE(parsed.value);
        const QVariantMap stored = parsed.value->toMap();
        EXPECT_EQ(stored.value("incorrect_attempt_count"), QVariant::fromValue<qint64>(c.wrongEntries));
        EXPECT_EQ(stored.contains("locked_until"), c.lockedOut);
    }
}
