#pragma once

#include <QString>
#include <QVariantMap>

// Values chosen at build time (CMake cache variables of the same names).
namespace AppConfiguration {

QString version();
QString supportEmail();
QString shortcutUrl();
QString storeUrl();

// The app's information dictionary: version ("CFBundleShortVersionString") and build ("CFBundleVersion").
QVariantMap infoDictionary();

} // namespace AppConfiguration
