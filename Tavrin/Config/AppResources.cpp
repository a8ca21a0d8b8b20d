/*
 * Returns the absolute path of `name.extension` in the resource folder when it is a regular file,
 * and none otherwise.
 */
#include "Tavrin/Config/AppResources.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace AppResources {

std::optional<QString> path(const QString& name, const QString& extension)
{
    QStringList folders;
    const QString configured = qEnvironmentVariable("TAVRIN_RESOURCE_DIR");
    // A set TAVRIN_RESOURCE_DIR replaces the folder beside the binary; it is not added as a
    // fallback.
    if (!configured.isEmpty())
        folders.append(configured);
    else
        folders.append(QCoreApplication::applicationDirPath() + "/../share/tavrin");
    for (const QString& folder : folders) {
        const QFileInfo file(folder + "/" + name + "." + extension);
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return std::nullopt;
}

} // namespace AppResources
