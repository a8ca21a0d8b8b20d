#include "Tavrin/Archive/RecordingExport.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Time/Scheduler.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace RecordingExport {

namespace {

constexpr int progressSteps = 10;
constexpr Platform::Seconds stepInterval = 0.1;

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Streams the file; never holds it whole in memory.
std::variant<QString, QString> copyToTemporaryFolder(const QString& sourcePath)
{
    const auto folder = Platform::Paths::temporaryDirectory();
    if (!folder)
        return std::variant<QString, QString>(std::in_place_index<1>, QStringLiteral("The temporary folder is not available."));
    const QString target = *folder + "/" + exportName(QFileInfo(sourcePath).fileName());
    const QByteArray targetBytes = QFile::encodeName(target);
    if (::access(targetBytes.constData(), F_OK) == 0 && ::unlink(targetBytes.constData()) != 0)
        return std::variant<QString, QString>(std::in_place_index<1>, systemError());
    std::error_code error;
    std::filesystem::copy_file(QFile::encodeName(sourcePath).constData(), targetBytes.constData(), error);
    if (error)
        return std::variant<QString, QString>(std::in_place_index<1>,
                                              QStringLiteral("The file \"%1\" couldn't be copied: %2")
                                                  .arg(QFileInfo(sourcePath).fileName(),
                                                       QString::fromLocal8Bit(error.message().c_str())));
    return std::variant<QString, QString>(std::in_place_index<0>, target);
}

void step(int index, const QString& result, QPointer<QObject> guard, std::function<void(double)> progress,
          std::function<void(std::optional<QString>)> completion)
{
    if (!guard)
        return;
    auto& scheduler = Platform::Scheduler::current();
    if (index > progressSteps) {
        completion(result);
        return;
    }
    progress(index / double(progressSteps));
    scheduler.mainAsyncAfter(stepInterval, [=] { step(index + 1, result, guard, progress, completion); });
}

} // namespace

QString exportName(const QString& fileName) { return QStringLiteral("Tavrin_") + fileName; }

void start(const QString& sourcePath, QObject* guard, std::function<void(double)> progress,
           std::function<void(std::optional<QString>)> completion)
{
    QPointer<QObject> owner(guard);
    auto& scheduler = Platform::Scheduler::current();
    scheduler.background([=, &scheduler] {
        const auto copied = copyToTemporaryFolder(sourcePath);
        if (copied.index() == 1) {
            Platform::consoleLine("Failed to copy file: " + std::get<1>(copied));
            scheduler.mainAsync([=] {
                if (owner)
                    completion(std::nullopt);
            });
            return;
        }
        const QString result = std::get<0>(copied);
        scheduler.mainAsync([=] { step(1, result, owner, progress, completion); });
    });
}

std::optional<QString> removeCopy(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return std::nullopt;
    return systemError();
}

} // namespace RecordingExport
