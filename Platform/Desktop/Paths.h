#pragma once

#include <QString>

#include <optional>

// Per-user locations, resolved from the XDG variables at each call so tests can redirect them.
namespace Platform::Paths {

QString configHome();  // $XDG_CONFIG_HOME or ~/.config
QString dataHome();    // $XDG_DATA_HOME or ~/.local/share
QString runtimeDir();  // $XDG_RUNTIME_DIR, or a private folder under the cache when unset

QString preferencesFile();        // <config>/tavrin/preferences.plist
QString watchSocketPath();        // <runtime>/tavrin/watch.sock
// Taken as it is when it exists; created 0700 when it does not; none when it cannot be.
std::optional<QString> appGroupContainer(const QString& groupIdentifier);
std::optional<QString> temporaryDirectory();                             // private per-user folder, 0700

// Creates a folder (and its parents) and restricts it to the user.
bool ensurePrivateDirectory(const QString& path);

} // namespace Platform::Paths
