#include "Tavrin/Library/RecordingIntake.h"

#include "Tavrin/Library/Recording.h"
#include "Tavrin/Library/SyncthingFiles.h"

#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Desktop/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
        if (isRecordingFileName(name) && !SyncthingFiles::isOwnEntry(name) && !it->is_directory(error))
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
    for (const QChar character : name) {
        const char16_t unit = character.unicode();
        if (unit < 0x20 || unit == 0x7f) // also keeps names whole on one console line
            return QStringLiteral("the file name contains the control character U+%1")
                .arg(QString::number(unit, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    if (QFile::encodeName(name).size() > 255)
        return QStringLiteral("the file name is longer than 255 bytes");
    return std::nullopt;
}

namespace {

int systemRenameNoReplace(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

std::atomic<RenameNoReplace> renameNoReplace{&systemRenameNoReplace};

QString existsError(const QString& name, const QString& folder)
{
    return QStringLiteral("\"%1\" couldn't be moved to \"%2\" because an item with the same name already exists.")
        .arg(name, QFileInfo(folder).fileName());
}

// Without RENAME_NOREPLACE (NFS, eCryptfs, some FUSE file systems) a hard link gives the same
// guarantee: it fails when the target exists. The source goes once the link is in place.
int linkThenUnlink(const char* from, const char* to)
{
    if (::link(from, to) != 0)
        return -1;
    ::unlink(from);
    return 0;
}

bool pathExists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

const QLatin1String keptSuffix(".kept");

} // namespace

RenameNoReplace setRenameNoReplace(RenameNoReplace rename)
{
    return renameNoReplace.exchange(rename ? rename : &systemRenameNoReplace);
}

std::optional<QString> destinationProblem(const QString& folder, const QString& name)
{
    if (auto problem = fileNameProblem(name))
        return problem;
    if (pathExists(folder + "/" + name))
        return existsError(name, folder);
    return std::nullopt;
}

std::optional<QString> moveWithoutReplacing(const QString& from, const QString& folder, const QString& name)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(folder + "/" + name);
    int result = renameNoReplace.load()(source.constData(), target.constData());
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
        result = linkThenUnlink(source.constData(), target.constData());
    if (result != 0) {
        if (errno == EEXIST)
            return existsError(QFileInfo(from).fileName(), folder);
        return QStringLiteral("\"%1\" couldn't be moved to \"%2\": %3")
            .arg(QFileInfo(from).fileName(), QFileInfo(folder).fileName(), QString::fromLocal8Bit(std::strerror(errno)));
    }
    Platform::syncPath(folder);
    Platform::syncPath(QFileInfo(from).absolutePath());
    return std::nullopt;
}

std::optional<QString> stagingFolder()
{
    const QString path = Platform::Paths::dataHome() + "/tavrin/staging";
    if (!Platform::Paths::ensurePrivateDirectory(path))
        return std::nullopt;
    return path;
}

std::optional<QString> stage(const QString& from, const QString& staging, const QString& name, QString* stagedPath)
{
    const QString transfer = staging + "/" + uuidText(QUuid::createUuid());
    if (::mkdir(QFile::encodeName(transfer).constData(), 0700) != 0)
        return QStringLiteral("cannot create a staging folder: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (auto error = moveWithoutReplacing(from, transfer, name)) {
        ::rmdir(QFile::encodeName(transfer).constData());
        return error;
    }
    *stagedPath = transfer + "/" + name;
    return std::nullopt;
}

std::optional<QString> fileStaged(const QString& stagedPath, const QString& container)
{
    const QFileInfo staged(stagedPath);
    if (auto error = moveWithoutReplacing(stagedPath, container, staged.fileName()))
        return error;
    ::rmdir(QFile::encodeName(staged.absolutePath()).constData());
    return std::nullopt;
}

StagingRecovery recoverStaged(const QString& staging, const QString& container, const QSet<QString>& busy)
{
    StagingRecovery recovery;
    const QDir folder(staging);
    const auto entries = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // One folder per transfer; a plain file is one staged before the name was kept with it.
        const bool isTransfer = entry.isDir() && !entry.isSymLink();
        QStringList files;
        if (isTransfer)
            files = QDir(entry.filePath()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        else
            files = {entry.fileName()};
        const QString base = isTransfer ? entry.filePath() : staging;
        const bool reported = entry.fileName().endsWith(keptSuffix);
        bool keptAny = false;
        QString reason;
        for (const QString& file : files) {
            const QString path = base + "/" + file;
            if (busy.contains(path))
                continue;
            QString name = file;
            if (!isTransfer && reported)
                name.chop(keptSuffix.size());
            std::optional<QString> error = destinationProblem(container, name);
            if (!error)
                error = moveWithoutReplacing(path, container, name);
            if (error) {
                keptAny = true;
                reason = *error;
                continue;
            }
            recovery.filed.append(container + "/" + name);
        }
        if (isTransfer && !keptAny) // fails harmlessly while a file still waits inside
            ::rmdir(QFile::encodeName(entry.filePath()).constData());
        if (!keptAny || reported)
            continue;
        const QString marked = entry.filePath() + keptSuffix;
        const bool markedNow = ::rename(QFile::encodeName(entry.filePath()).constData(), QFile::encodeName(marked).constData()) == 0;
        const QString keptPath = markedNow ? marked : entry.filePath();
        recovery.kept.append(isTransfer ? keptPath + "/" + files.value(0) : keptPath);
        recovery.reasons.append(reason);
    }
    return recovery;
}

} // namespace RecordingIntake
