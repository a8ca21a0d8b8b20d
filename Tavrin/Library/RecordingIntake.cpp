#include "Tavrin/Library/RecordingIntake.h"

#include "Tavrin/Library/Recording.h"

#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Desktop/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace RecordingIntake {

std::optional<QString> containerPath() { return Platform::Paths::appGroupContainer(appGroupIdentifier); }

bool isRecordingFileName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < 0)
        return false;
    const QStringView extension = QStringView(fileName).mid(dot + 1);
    return extension == u"wav" || extension == u"m4a";
}

std::variant<QStringList, QString> listRecordingFiles(const QString& container)
{
    std::error_code error;
    std::filesystem::directory_iterator it(QFile::encodeName(container).constData(), error);
    if (error)
        return QString::fromLocal8Bit(error.message().c_str());
    QStringList names;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            return QString::fromLocal8Bit(error.message().c_str());
        const QString name = QFile::decodeName(it->path().filename().c_str());
        if (isRecordingFileName(name) && !it->is_directory(error))
            names.append(name);
    }
    // A failed read ends the iteration like the end of the folder does.
    if (error)
        return QString::fromLocal8Bit(error.message().c_str());
    names.sort();
    return names;
}

QString fileNameFromMetadata(const QVariantMap& metadata)
{
    const QVariant name = metadata.value(QStringLiteral("filename"));
    if (name.typeId() == QMetaType::QString)
        return name.toString();
    return uuidText(QUuid::createUuid());
}

std::optional<QString> fileNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("the file name is empty");
    if (name == "." || name == "..")
        return QStringLiteral("\"%1\" is not a file name").arg(name);
    if (name.contains('/'))
        return QStringLiteral("the file name \"%1\" contains \"/\"").arg(name);
    if (name.contains(QChar(0)))
        return QStringLiteral("the file name contains a NUL character");
    if (QFile::encodeName(name).size() > 255)
        return QStringLiteral("the file name is longer than 255 bytes");
    return std::nullopt;
}

std::optional<QString> moveWithoutReplacing(const QString& from, const QString& folder, const QString& name)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(folder + "/" + name);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return QStringLiteral("\"%1\" couldn't be moved to \"%2\" because an item with the same name already exists.")
                .arg(QFileInfo(from).fileName(), QFileInfo(folder).fileName());
        return QStringLiteral("\"%1\" couldn't be moved to \"%2\": %3")
            .arg(QFileInfo(from).fileName(), QFileInfo(folder).fileName(), QString::fromLocal8Bit(std::strerror(errno)));
    }
    Platform::syncPath(folder);
    Platform::syncPath(QFileInfo(from).absolutePath());
    return std::nullopt;
}

} // namespace RecordingIntake
