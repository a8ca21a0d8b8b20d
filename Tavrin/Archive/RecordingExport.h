#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Copies a recording into the private temporary folder as "Tavrin_<file name>" off the main
// thread, then reports ten progress steps 0.1 s apart on the main thread, then the result.
namespace RecordingExport {

QString exportName(const QString& fileName);

// `progress` and `completion` run on the main thread while `guard` lives. The completion gets the
// copy's path, or none after a failure (logged as "Failed to copy file: ...").
void start(const QString& sourcePath, QObject* guard, std::function<void(double)> progress,
           std::function<void(std::optional<QString>)> completion);

// Removes a copy; the error's description on failure.
std::optional<QString> removeCopy(const QString& path);

} // namespace RecordingExport
