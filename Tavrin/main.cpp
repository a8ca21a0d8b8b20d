/*
 * Starts the Tavrin QML app. With no display, Wayland display or chosen platform, it uses the
 * offscreen Qt platform. It then prepares the engine through QmlSetup and loads Main.qml from
 * resources, exiting with 1 when no root object loads.
 */
#include "Tavrin/QmlSetup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tavrin");
    QQmlApplicationEngine engine;
    Tavrin::QmlSetup::prepare(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Tavrin/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        std::fprintf(stderr, "Could not load the main window\n");
        return 1;
    }
    return app.exec();
}
