#pragma once

#include <QString>

#include <optional>

// Files shipped with the app (its "bundle"): share/tavrin/ beside the binary's folder, or only the
// folder named by TAVRIN_RESOURCE_DIR when it is set.
namespace AppResources {

std::optional<QString> path(const QString& name, const QString& extension);

} // namespace AppResources
