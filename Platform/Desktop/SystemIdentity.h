#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

// What this computer is: its maker and model as the firmware names them (the DMI table under
// /sys/class/dmi/id) and the system's name as os-release gives it.
struct SystemIdentity {
    // "<vendor> <product>" (the product alone without a vendor), or none when the firmware leaves
    // the product out or fills it with a placeholder such as "To Be Filled By O.E.M.".
    std::optional<QString> model;
    // PRETTY_NAME of os-release; NAME and VERSION_ID, or the kernel, when it is missing.
    QString systemName;

    // Reads the given folder and os-release files (the first one that opens wins).
    static SystemIdentity read(const QString& dmiFolder, const QStringList& osReleaseFiles);
    // This computer's, read once per process; the first call reads a few small files, so call
    // it early off the main thread (warmUp) and it answers from memory afterwards.
    static const SystemIdentity& current();
    static void warmUp();

    // The value of one key of an os-release text, unquoted and unescaped.
    static std::optional<QString> osReleaseValue(const QString& text, const QString& key);
};

} // namespace Platform
