#pragma once

#include "Platform/Time/ManualScheduler.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Testing {

// Points every XDG folder and the standard preference store into a fresh temporary folder.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString root() const { return dir_.path(); }
    QString configHome() const { return root() + "/config"; }
    QString dataHome() const { return root() + "/data"; }
    QString runtimeDir() const { return root() + "/runtime"; }
    QString cacheHome() const { return root() + "/cache"; }
    QString containerDir() const { return dataHome() + "/tavrin/group.kestrune.tavrin"; }

private:
    QTemporaryDir dir_;
    std::map<QByteArray, QByteArray> saved_;
};

// A test with its own home folders and virtual time.
class AppTest : public ::testing::Test {
protected:
    Testing::TemporaryHome home;
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed{scheduler};
};

// Captures what the code under test writes to standard error.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    QString text(); // everything written so far
    QStringList lines() { return text().split('\n', Qt::SkipEmptyParts); }

private:
    int savedFd_ = -1;
    QString path_;
    QTemporaryDir dir_;
};

} // namespace Testing
