/*
 * Defaults the platform plugin and the source and build folders unless the environment names them,
 * then runs the tests with a QGuiApplication alive.
 */
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TAVRIN_SOURCE_DIR"))
        qputenv("TAVRIN_SOURCE_DIR", TAVRIN_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("TAVRIN_BIN_DIR"))
        qputenv("TAVRIN_BIN_DIR", TAVRIN_BIN_DIR);
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
