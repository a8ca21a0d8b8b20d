#pragma once

#include <QString>

#include <optional>

// Files shipped with the app (its "bundle"): share/tavrin/ beside the binary's folder, or the
// folder named by TAVRIN_RESOURCE_DIR.
namespace AppResources {

std::optional<QString> path(const QString& name, const QString& extension);

} // namespace AppResources
