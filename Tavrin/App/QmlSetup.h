#pragma once

class QQmlEngine;

// Prepares a QML engine for any Tavrin view: fonts, the Controls style, the C++ types and
// singletons (module "Tavrin.Core") and the import path under which qrc:/Tavrin is module "Tavrin".
// Used by the app, the view tests and the screenshot tool. Call after the QGuiApplication exists.
namespace Tavrin::QmlSetup {

inline constexpr const char* nativeModule = "Tavrin.Core";

void prepare(QQmlEngine& engine);

} // namespace Tavrin::QmlSetup
