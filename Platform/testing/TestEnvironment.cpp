/*
 * Redirects a test process's XDG folders and standard preference store into a temporary folder,
 * and diverts standard error into a file that tests can read back. TemporaryHome saves the four
 * variables before overwriting them and reopens the shared store at the new configuration path;
 * its destructor flushes the store while the folder still exists, then restores the saved
 * variables. StderrCapture swaps descriptor 2 for a file and, on destruction, restores it and
 * replays the captured text to the real standard error.
 */
#include "TestEnvironment.h"

#include "Platform/Preferences/UserDefaults.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Testing {

namespace {
const char* const variables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};
}

TemporaryHome::TemporaryHome()
{
    for (const char* name : variables)
        saved_[name] = qgetenv(name);
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
    qputenv("XDG_CACHE_HOME", cacheHome().toUtf8());
    for (const QString& path : {configHome(), dataHome(), runtimeDir(), cacheHome()})
        QDir().mkpath(path);
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Platform::UserDefaults::standard().reopen(configHome() + "/tavrin/preferences.plist");
}

TemporaryHome::~TemporaryHome()
{
    // What the store still has to write goes into this folder before it is removed.
    Platform::UserDefaults::standard().synchronize();
    // A variable that was unset or empty before comes back unset, since qgetenv returns the same
    // empty array for both.
    for (const auto& [name, value] : saved_) {
        if (value.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

StderrCapture::StderrCapture()
{
    path_ = dir_.path() + "/stderr.txt";
    // Flushing first keeps text still buffered in stdio out of the capture file.
    std::fflush(stderr);
    savedFd_ = ::dup(STDERR_FILENO);
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

StderrCapture::~StderrCapture()
{
    std::fflush(stderr);
    ::dup2(savedFd_, STDERR_FILENO);
    ::close(savedFd_);
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly))
        std::fwrite(file.readAll().constData(), 1, static_cast<size_t>(file.size()), stderr);
}

QString StderrCapture::text()
{
    std::fflush(stderr);
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace Testing
