#pragma once

#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/TestEnvironment.h"

#include <QFile>

#include <memory>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) { *out << list.join(" | ").toStdString(); }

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

#include <QProcess>

namespace Testing {

// Runs a Python snippet with the system interpreter and answers what it printed.
inline QString runPython(const QString& script, const QStringList& arguments)
{
    QProcess python;
    python.start("/usr/bin/python3", QStringList{"-c", script} + arguments);
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

// Prints the kind of each top-level entry of a property-list file, as plistlib reads it.
inline const char* const plistKindsScript = R"(
import datetime, json, plistlib, sys
def kind(v):
    if isinstance(v, bool): return 'bool'
    if isinstance(v, int): return 'int'
    if isinstance(v, float): return 'real'
    if isinstance(v, datetime.datetime): return 'date'
    if isinstance(v, str): return 'string'
    if isinstance(v, dict): return 'dict of strings' if all(isinstance(x, str) for x in v.values()) else 'dict'
    if isinstance(v, list): return 'array of strings' if all(isinstance(x, str) for x in v) else 'array'
    return type(v).__name__
with open(sys.argv[1], 'rb') as f:
    entries = plistlib.load(f)
print(json.dumps({k: [kind(v), str(v)] for k, v in entries.items()}, sort_keys=True, ensure_ascii=False))
)";

} // namespace Testing
