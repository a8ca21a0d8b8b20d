/*
 * Returns the app's version, support address, shortcut and store links, and an info map, all taken
 * from build-time macros; the map's short version comes from the same macro as version().
 */
#include "Tavrin/Config/AppConfiguration.h"

namespace AppConfiguration {

QString version() { return QStringLiteral(TAVRIN_VERSION); }
QString supportEmail() { return QStringLiteral(TAVRIN_SUPPORT_EMAIL); }
QString shortcutUrl() { return QStringLiteral(TAVRIN_SHORTCUT_URL); }
QString storeUrl() { return QStringLiteral(TAVRIN_STORE_URL); }

QVariantMap infoDictionary()
{
    return {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral(TAVRIN_VERSION)},
            {QStringLiteral("CFBundleVersion"), QStringLiteral(TAVRIN_BUILD_NUMBER)},
            {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.kestrune.Tavrin")}};
}

} // namespace AppConfiguration
