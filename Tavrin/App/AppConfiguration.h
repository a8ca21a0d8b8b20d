#pragma once

#include <QString>
#include <QVariantMap>

// Values chosen at build time (CMake cache variables of the same names).
namespace AppConfiguration {

inline QString supportEmail() { return QStringLiteral(TAVRIN_SUPPORT_EMAIL); }
inline QString shortcutUrl() { return QStringLiteral(TAVRIN_SHORTCUT_URL); }
inline QString storeUrl() { return QStringLiteral(TAVRIN_STORE_URL); }

// The app's information dictionary: version ("CFBundleShortVersionString") and build ("CFBundleVersion").
inline QVariantMap infoDictionary()
{
    return {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral(TAVRIN_VERSION)},
            {QStringLiteral("CFBundleVersion"), QStringLiteral(TAVRIN_BUILD_NUMBER)},
            {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.kestrune.Tavrin")}};
}

} // namespace AppConfiguration
