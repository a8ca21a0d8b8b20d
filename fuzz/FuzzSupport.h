/*
 * Gives each fuzz process one scratch folder, created on first use under /dev/shm when that is
 * readable and under the temporary path otherwise, named by the process id and removed recursively
 * at exit. writeScratchFile puts an input's bytes there under a fixed name, truncating what the
 * previous input left, so every call with the same name reuses one file.
 */
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Shared by the harnesses: a private scratch folder, in memory where the system has one.
namespace FuzzSupport {

inline QString scratchFolder()
{
    static const QString folder = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).isReadable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString path = base + "/tavrin-fuzz-" + QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(path);
        return path;
    }();
    // Registers the removal once, after the folder above has been initialised; the handler reads
    // the static folder, so it needs no capture.
    static const bool removedAtExit = [] {
        std::atexit([] { QDir(folder).removeRecursively(); });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

inline QString writeScratchFile(const QString& name, const std::uint8_t* data, std::size_t size)
{
    const QString path = scratchFolder() + "/" + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    // The path is returned whether or not the open and the write succeeded.
    return path;
}

} // namespace FuzzSupport
