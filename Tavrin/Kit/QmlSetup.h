#pragma once

#include <QString>
#include <QUrl>

class QQmlEngine;

// Prepares a QML engine for any Tavrin view: fonts, the Controls style and the import path of the
// app's QML modules (Tavrin.Kit, Tavrin.Archive, ...). Used by the app, the view tests and the
// screenshot tool. Call after the QGuiApplication exists.
namespace Tavrin::QmlSetup {

// Where the QML modules' files are: qrc:/qt/qml/Tavrin/<Feature>/.
inline constexpr const char* moduleRoot = "qrc:/qt/qml";

void prepare(QQmlEngine& engine);

// The URL of a view shipped in one of the app's modules, found by its file name ("Main.qml");
// an empty URL when no module has it.
QUrl viewUrl(const QString& fileName);

} // namespace Tavrin::QmlSetup
