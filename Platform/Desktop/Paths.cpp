#include "Platform/Desktop/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Paths {

namespace {

QString fromEnvOr(const char* name, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + "/" + fallbackUnderHome;
}

} // namespace

QString configHome() { return fromEnvOr("XDG_CONFIG_HOME", ".config"); }
QString dataHome() { return fromEnvOr("XDG_DATA_HOME", ".local/share"); }

QString runtimeDir()
{
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return fromEnvOr("XDG_CACHE_HOME", ".cache") + "/tavrin-runtime-" + QString::number(getuid());
}

QString preferencesFile() { return configHome() + "/tavrin/preferences.plist"; }
QString watchSocketPath() { return runtimeDir() + "/tavrin/watch.sock"; }

bool ensurePrivateDirectory(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
        // An existing folder keeps its owner's own bits (one made read-only stays so); only
        // group and others lose theirs.
        if (!(status.st_mode & 077))
            return true;
        return ::chmod(name.constData(), status.st_mode & 0700) == 0;
    }
    if (!QDir().mkpath(path))
        return false;
    return ::chmod(name.constData(), 0700) == 0;
}

std::optional<QString> appGroupContainer(const QString& groupIdentifier)
{
    // A folder that is there is taken as it is (a link to it followed): its permissions are its
    // owner's to set, and a read-only one is still listed. Only a folder made here is made private.
    const QString path = dataHome() + "/tavrin/" + groupIdentifier;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? std::optional<QString>(path) : std::nullopt;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::nullopt;
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    return path;
}

std::optional<QString> temporaryDirectory()
{
    const QString path = fromEnvOr("XDG_CACHE_HOME", ".cache") + "/tavrin/tmp";
    if (!ensurePrivateDirectory(path))
        return std::nullopt;
    return path;
}

} // namespace Platform::Paths
