/*
 * Takes recordings into the app-group container. It lists the recording files there, vets a
 * transfer's name, type, destination and content, and moves files in without ever replacing an
 * existing one. A move first tries an atomic no-replace rename, then a hard link, and across file
 * systems a synced hidden copy that is renamed into place. Transfers can also wait in a private
 * staging folder, one subfolder each; recoverStaged files what is left there and marks what it
 * cannot file with a ".kept" suffix so each is reported once. Old partial copies are removed by
 * age, and announced names are recorded in the user defaults.
 */
#include "Tavrin/Library/RecordingIntake.h"

#include "Tavrin/Library/Recording.h"
#include "Tavrin/Library/SyncthingFiles.h"
#include "Tavrin/Library/RecordingContent.h"

#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Preferences/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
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
    // Only the text after the last dot counts, and it is compared case-sensitively, so "a.WAV" and
    // a name without a dot are not recording names; acceptedName lowercases its own copy instead.
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < 0)
        return false;
    const QStringView extension = QStringView(fileName).mid(dot + 1);
    return extension == u"wav" || extension == u"m4a";
}

std::variant<QStringList, QString> listRecordingFiles(const QString& container)
{
    std::error_code error;
    // The error_code overloads keep the filesystem library from throwing; each failure becomes the
    // returned text instead of a list.
    std::filesystem::directory_iterator it(QFile::encodeName(container).constData(), error);
    if (error)
        return QString::fromLocal8Bit(error.message().c_str());
    QStringList names;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            return QString::fromLocal8Bit(error.message().c_str());
        const QString name = QFile::decodeName(it->path().filename().c_str());
        // The synchronizer's own entries and directories are skipped; is_directory follows
        // symlinks, so a link to a folder is skipped and a link to a file is listed.
        if (isRecordingFileName(name) && !SyncthingFiles::isOwnEntry(name) && !it->is_directory(error))
            names.append(name);
    }
    // A failed read ends the iteration like the end of the folder does.
    if (error)
        return QString::fromLocal8Bit(error.message().c_str());
    // Sorting gives a stable order that does not depend on the order the directory returns.
    names.sort();
    return names;
}

QString fileNameFromMetadata(const QVariantMap& metadata)
{
    const QVariant name = metadata.value(QStringLiteral("filename"));
    if (name.typeId() == QMetaType::QString)
        return name.toString();
    // A name that is missing or not text is replaced by a fresh identifier in canonical form,
    // which has no extension.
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
        // Only C0 controls and DEL are refused; a tab, for example, is reported as "U+0009".
        const char16_t unit = character.unicode();
        if (unit < 0x20 || unit == 0x7f) // also keeps names whole on one console line
            return QStringLiteral("the file name contains the control character U+%1")
                .arg(QString::number(unit, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    // The limit counts bytes of the file-system encoding, not characters: in a UTF-8 locale, 100
    // three-byte characters make 300 bytes and are refused.
    if (QFile::encodeName(name).size() > 255)
        return QStringLiteral("the file name is longer than 255 bytes");
    return std::nullopt;
}

namespace {

// Marks the hidden copies made across file systems; removeLeftoverParts finds leftovers by this
// prefix.
const char* const copyPrefix = ".transfer-";

int systemRenameNoReplace(const char* from, const char* to)
{
    // With RENAME_NOREPLACE, renameat2 fails with EEXIST instead of replacing the target; AT_FDCWD
    // resolves relative paths against the working directory.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// Atomic, so that setRenameNoReplace can swap the function while another thread is moving a file.
std::atomic<RenameNoReplace> renameNoReplace{&systemRenameNoReplace};

QString existsError(const QString& name, const QString& folder)
{
    return QStringLiteral("\"%1\" couldn't be moved to \"%2\" because an item with the same name already exists.")
        .arg(name, QFileInfo(folder).fileName());
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Copies `from` into a new hidden file of `folder` and syncs it; its path, or the error.
std::variant<QString, QString> copyIntoFolder(const QString& from, const QString& folder)
{
    // Both alternatives of the result are QString, so each is built with in_place_index: 0 for the
    // copy's path, 1 for the error.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return std::variant<QString, QString>(std::in_place_index<1>, systemError());
    QByteArray name = QFile::encodeName(folder + "/" + copyPrefix + "XXXXXX.part");
    // mkostemps fills in the six X's, keeping the 5-byte ".part" suffix, and creates the file
    // exclusively, so two copies never share a name.
    const int out = ::mkostemps(name.data(), 5, O_CLOEXEC);
    if (out < 0) {
        const QString error = systemError();
        ::close(in);
        return std::variant<QString, QString>(std::in_place_index<1>, error);
    }
    bool copied = true;
    for (;;) {
        // Copies up to 1 GiB per call inside the kernel, advancing both file offsets; 0 means the
        // input is exhausted.
        const ssize_t sent = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (sent == 0)
            break;
        if (sent > 0)
            continue;
        if (errno == EINTR)
            continue;
        // Only errors meaning the call is unsupported for these files switch to the buffer loop,
        // which goes on from the offsets already advanced; any other error fails the copy.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            copied = false;
            break;
        }
        // No copy_file_range between these file systems: plain reads and writes.
        char buffer[1 << 16];
        ssize_t got;
        // A read error other than EINTR clears copied and ends the loop; a write that returns 0
        // also counts as a failure, so the loop cannot spin.
        while (copied && (got = ::read(in, buffer, sizeof buffer)) != 0) {
            if (got < 0) {
                copied = errno == EINTR;
                continue;
            }
            for (ssize_t done = 0; copied && done < got;) {
                const ssize_t written = ::write(out, buffer + done, std::size_t(got - done));
                if (written < 0 && errno == EINTR)
                    continue;
                copied = written > 0;
                done += std::max<ssize_t>(written, 0);
            }
        }
        break;
    }
    // fsync makes the data durable before the copy is renamed to its final name, so a crash cannot
    // leave a named recording with missing content.
    copied = copied && ::fsync(out) == 0;
    // The error text is captured here, before close can overwrite errno.
    const QString error = copied ? QString() : systemError();
    ::close(in);
    // A failed close also fails the copy, because close can report a write error that was
    // deferred.
    copied = ::close(out) == 0 && copied;
    const QString path = QFile::decodeName(name);
    // The partial copy is removed on failure; when only close failed, the error text is still
    // empty and the errno left by close is reported.
    if (!copied) {
        ::unlink(name.constData());
        return std::variant<QString, QString>(std::in_place_index<1>, error.isEmpty() ? systemError() : error);
    }
    return std::variant<QString, QString>(std::in_place_index<0>, path);
}

// Without RENAME_NOREPLACE (NFS, eCryptfs, some FUSE file systems) a hard link gives the same
// guarantee: it fails when the target exists. The source goes once the link is in place.
int linkThenUnlink(const char* from, const char* to)
{
    // link fails with EEXIST when the target exists; the result of the later unlink is ignored, so
    // if it fails both names remain and the move still counts as done.
    if (::link(from, to) != 0)
        return -1;
    ::unlink(from);
    return 0;
}

bool pathExists(const QString& path)
{
    struct stat info {};
    // lstat does not follow links, so a dangling symlink still counts as a taken name.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Appended to a staged entry that could not be filed, so later recoveries do not report it again.
const QLatin1String keptSuffix(".kept");


} // namespace

RenameNoReplace setRenameNoReplace(RenameNoReplace rename)
{
    // A null function restores the system rename; the previous function is returned so the caller
    // can put it back.
    return renameNoReplace.exchange(rename ? rename : &systemRenameNoReplace);
}

std::optional<QString> destinationProblem(const QString& folder, const QString& name)
{
    if (auto problem = fileNameProblem(name))
        return problem;
    // This is only an early check; the move itself still refuses to replace a file that appears in
    // the meantime.
    if (pathExists(folder + "/" + name))
        return existsError(name, folder);
    return std::nullopt;
}

namespace {

int renameWithoutReplacing(const QByteArray& source, const QByteArray& target)
{
    int result = renameNoReplace.load()(source.constData(), target.constData());
    // Only errors showing that the file system lacks the flag fall back to the link; EEXIST and
    // EXDEV pass through to the caller.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
        result = linkThenUnlink(source.constData(), target.constData());
    return result;
}

QString moveError(const QString& name, const QString& folder, const QString& reason)
{
    return QStringLiteral("\"%1\" couldn't be moved to \"%2\": %3").arg(name, QFileInfo(folder).fileName(), reason);
}

} // namespace

std::optional<QString> moveWithoutReplacing(const QString& from, const QString& folder, const QString& name)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(folder + "/" + name);
    int result = renameWithoutReplacing(source, target);
    // EXDEV from either the rename or the link means the target is on another file system.
    if (result != 0 && errno == EXDEV) {
        // Another file system: a synced copy takes the name, then the original goes.
        if (pathExists(folder + "/" + name))
            return existsError(name, folder);
        auto copy = copyIntoFolder(from, folder);
        if (copy.index() == 1)
            return moveError(name, folder, std::get<1>(copy));
        const QByteArray copied = QFile::encodeName(std::get<0>(copy));
        result = renameWithoutReplacing(copied, target);
        if (result != 0) {
            // errno is saved across unlink, so the reason reported below is the rename's.
            const int failure = errno;
            ::unlink(copied.constData());
            errno = failure;
        } else {
            ::unlink(source.constData());
        }
    }
    if (result != 0) {
        if (errno == EEXIST)
            return existsError(name, folder);
        // ENOENT can mean that either the source or the folder is missing; only a missing folder
        // gets its own message.
        if (errno == ENOENT && !QFileInfo::exists(folder))
            return moveError(name, folder, QStringLiteral("the folder %1 does not exist").arg(folder));
        return moveError(QFileInfo(from).fileName(), folder, systemError());
    }
    // Both folders are synced, so the new entry and the removed one both survive a crash.
    Platform::syncPath(folder);
    Platform::syncPath(QFileInfo(from).absolutePath());
    return std::nullopt;
}

std::variant<QString, Platform::FileRefusal> keepTransfer(const QString& file, const QVariantMap& metadata)
{
    const auto container = containerPath();
    if (!container)
        return Platform::FileRefusal{503, QStringLiteral("the archive folder is not available")};
    auto accepted = acceptedName(file, metadata, *container);
    if (accepted.index() == 1)
        return accepted;
    const QString name = std::get<QString>(accepted);
    if (const auto error = moveWithoutReplacing(file, *container, name))
        return Platform::FileRefusal{pathExists(*container + "/" + name) ? 409u : 500u, *error};
    return *container + "/" + name;
}

QStringList removeLeftoverParts(const QString& container, const QDateTime& before)
{
    QStringList removed;
    const QDir folder(container);
    // Only parts last modified before `before` are removed, so copies still being written are left
    // alone.
    const auto parts = folder.entryInfoList({QStringLiteral(".import-*.part"), QString(copyPrefix) + "*.part"},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& part : parts) {
        if (part.lastModified() < before && QFile::remove(part.filePath()))
            removed.append(part.filePath());
    }
    return removed;
}

void rememberAnnounced(const QString& fileName)
{
    // Added under the store's lock, so that a scan in another process never takes it for new.
    const QString key = QStringLiteral("existingAudioFiles");
    auto& defaults = Platform::UserDefaults::standard();
    // The name is appended under the store's lock; a missing list or a name already present leaves
    // the value as it is.
    const bool changed = defaults.modify(key, [&](const QVariant& stored) {
        if (!stored.isValid())
            return stored; // before the first scan nothing is announced anyway
        QVariantList known = stored.toList();
        if (!known.contains(QVariant(fileName)))
            known.append(fileName);
        return QVariant(known);
    });
    // When modify reports no change, the list is read again and the name is appended only if a
    // list exists and lacks it.
    if (changed)
        return;
    auto known = defaults.stringArrayForKey(key);
    if (!known || known->contains(fileName))
        return;
    known->append(fileName);
    defaults.setObject(*known, key);
}

std::optional<QString> unwritableProblem(const QString& folder)
{
    // access uses the real user ID; write and search permission are both needed to create entries
    // in the folder.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return std::nullopt;
    return QStringLiteral("the archive folder %1 cannot be written (%2)").arg(folder, systemError());
}

std::variant<QString, Platform::FileRefusal> acceptedName(const QString& file, const QVariantMap& metadata,
                                                          const QString& container)
{
    using Platform::FileRefusal;
    const QVariant given = metadata.value(QStringLiteral("filename"));
    if (given.typeId() != QMetaType::QString)
        return FileRefusal{400, QStringLiteral("a transfer needs its name as the text \"filename\" in its metadata")};
    // NFC makes a name that arrives decomposed, such as "e" followed by a combining accent, the
    // same name as its composed form.
    QString name = given.toString().normalized(QString::NormalizationForm_C);
    if (auto problem = fileNameProblem(name))
        return FileRefusal{409, *problem};
    const qsizetype dot = name.lastIndexOf('.');
    // A name without a dot, or one ending in a dot, has an empty extension and is refused with
    // 415; "Talk.M4A" continues as "Talk.m4a".
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (extension != u"wav" && extension != u"m4a")
        return FileRefusal{415, QStringLiteral("\"%1\" is not a recording: only wav and m4a files are kept").arg(name)};
    name = name.left(dot + 1) + extension;
    // A readable refusal code for each case: 400 for bad metadata, 409 for an invalid or taken
    // name, 415 for the wrong type, 503 for an unusable folder, and 422 for content.
    if (auto problem = unwritableProblem(container))
        return FileRefusal{503, *problem};
    if (pathExists(container + "/" + name))
        return FileRefusal{409, QStringLiteral("a recording named \"%1\" already exists in the archive").arg(name)};
    // The content is read only once every name and folder check has passed.
    if (auto problem = RecordingContent::problem(file, extension))
        return FileRefusal{422, QStringLiteral("\"%1\": %2").arg(name, *problem)};
    return name;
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
    // A fresh subfolder per transfer keeps the name with its file and lets two transfers with the
    // same name wait side by side.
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
            // Busy paths belong to transfers still in progress: they are skipped and do not count
            // as kept.
            if (busy.contains(path))
                continue;
            QString name = file;
            // A plain file marked in an earlier run loses its suffix to give its archive name, so
            // "a.wav.kept" is filed as "a.wav".
            if (!isTransfer && reported)
                name.chop(keptSuffix.size());
            // The name is checked first, so a move is not attempted when the name is invalid or
            // already taken.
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
        // Entries that were filed completely, and entries already marked in an earlier run, are
        // not reported; any other entry is marked and reported once.
        if (!keptAny || reported)
            continue;
        const QString marked = entry.filePath() + keptSuffix;
        // When the rename fails, the entry stays unmarked and is reported again on the next
        // recovery.
        const bool markedNow = ::rename(QFile::encodeName(entry.filePath()).constData(), QFile::encodeName(marked).constData()) == 0;
        const QString keptPath = markedNow ? marked : entry.filePath();
        // For a folder, the first file listed inside it is reported, together with the reason of
        // the last failure.
        recovery.kept.append(isTransfer ? keptPath + "/" + files.value(0) : keptPath);
        recovery.reasons.append(reason);
    }
    return recovery;
}

} // namespace RecordingIntake
