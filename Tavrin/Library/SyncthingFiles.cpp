/*
 * Decides whether a name is kept by the synchronizer: three exact names, or `.tmp` names with
 * either prefix.
 */
#include "Tavrin/Library/SyncthingFiles.h"

namespace SyncthingFiles {

bool isOwnEntry(const QString& name)
{
    if (name == u".stfolder" || name == u".stignore" || name == u".stversions")
        return true;
    if (!name.endsWith(u".tmp"))
        return false;
    return name.startsWith(u".syncthing.") || name.startsWith(u"~syncthing~");
}

} // namespace SyncthingFiles
