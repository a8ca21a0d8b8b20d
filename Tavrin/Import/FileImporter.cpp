/*
 * Brings one outside file into the archive folder. It validates and probes the file, then writes a
 * hidden staging copy (a byte copy for WAV and M4A, a conversion for anything else) and syncs it
 * to disk. `land` hashes the staged file and looks for the same content in the archive. When none
 * is found, it moves the file under the first free numbered name. The staged file is removed on
 * every outcome except Imported. `digests_` caches the SHA-256 of each archive file by size and
 * modification time, so repeated imports do not rehash unchanged files.
 */
#include "Tavrin/Import/FileImporter.h"

#include "Tavrin/Import/AudioConversion.h"
#include "Tavrin/Import/ImportNaming.h"
#include "Tavrin/Library/RecordingIntake.h"

#include "Platform/Preferences/AtomicFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>

namespace {

// 64 KiB per read; progress is reported after each chunk.
constexpr qint64 chunkSize = 1 << 16;
constexpr int maxNameAttempts = 100;

// The hash reads the whole file through the device; a read failure yields the file's error text.
std::optional<QByteArray> sha256Of(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        *error = file.errorString();
        return std::nullopt;
    }
    return hash.result();
}

// A new empty file in the archive folder that the list does not show (no recording extension).
std::optional<QString> stagingFile(const QString& container, QString* error)
{
    // The leading dot and the ".part" suffix keep the file out of the recording list. Auto-removal
    // is off so the file outlives this object, and callers remove it themselves on failure.
    QTemporaryFile file(container + "/.import-XXXXXX.part");
    file.setAutoRemove(false);
    if (!file.open()) {
        *error = file.errorString();
        return std::nullopt;
    }
    return file.fileName();
}

// Copies `source` into `staged` and makes the copy durable.
std::optional<QString> copyInto(const QString& source, const QString& staged, const std::function<void(double)>& progress)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QFile out(staged);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return out.errorString();
    // An empty source gives a total of 0 and no progress calls, so division by zero cannot happen.
    const qint64 total = in.size();
    qint64 done = 0;
    QByteArray buffer;
    while (true) {
        buffer = in.read(chunkSize);
        // An empty read is either the end of the file or an error; `in.error()` tells the two
        // apart.
        if (buffer.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return in.errorString();
            break;
        }
        if (out.write(buffer) != buffer.size())
            return out.errorString();
        done += buffer.size();
        if (progress && total > 0)
            progress(static_cast<double>(done) / total);
    }
    // The data is flushed and synced before the move, so a landed file is already on disk.
    if (!out.flush())
        return out.errorString();
    out.close();
    if (!Platform::syncPath(staged))
        return QStringLiteral("the copy could not be written to disk");
    return std::nullopt;
}

// Why nothing can be added to the archive folder; a folder removed meanwhile is made again.
std::optional<QString> archiveProblem(const QString& container)
{
    // The parent folders are created first; the folder itself is made with mode 0700. EEXIST is
    // accepted in case the folder appeared in the meantime.
    const QByteArray folder = QFile::encodeName(container);
    if (!QFileInfo(container).isDir()) {
        QDir().mkpath(QFileInfo(container).absolutePath());
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            return QCoreApplication::translate("FileImporter", "보관함 폴더를 만들 수 없습니다: %1 (%2)").arg(container, reason);
        }
    }
    if (RecordingIntake::unwritableProblem(container))
        return QCoreApplication::translate("FileImporter", "보관함 폴더에 쓸 수 없습니다");
    return std::nullopt;
}

} // namespace

FileImporter::FileImporter(QString container) : container_(std::move(container)) {}

FileImporter::Result FileImporter::fail(const QString& path, const QString& error) const
{
    return {path, Result::Outcome::Failed, {}, error};
}

// The cheap checks come first for clear messages. The probe comes before `archiveProblem`, so a
// non-audio file never recreates the folder. The modification time is read up front because it
// goes into the archive name.
FileImporter::Result FileImporter::importFile(const QString& path, const std::function<void(double)>& progress)
{
    const QFileInfo info(path);
    if (!info.exists())
        return fail(path, QStringLiteral("the file does not exist"));
    if (info.isDir())
        return fail(path, QStringLiteral("it is a folder"));
    if (!info.isReadable())
        return fail(path, QStringLiteral("the file cannot be read (permission denied)"));
    const QDateTime modified = info.lastModified();

    QString error;
    const auto probed = AudioConversion::probe(path, &error);
    if (!probed)
        return fail(path, error);
    if (const auto problem = archiveProblem(container_))
        return fail(path, *problem);

    const auto staged = stagingFile(container_, &error);
    if (!staged)
        return fail(path, error);
    std::optional<QString> failed;
    QString extension;
    switch (probed->kind) {
    case AudioConversion::Kind::Wav:
        extension = QStringLiteral("wav");
        failed = copyInto(path, *staged, progress);
        break;
    case AudioConversion::Kind::M4a:
        extension = QStringLiteral("m4a");
        failed = copyInto(path, *staged, progress);
        break;
    case AudioConversion::Kind::Other:
        extension = QStringLiteral("m4a");
        failed = AudioConversion::convertToM4a(path, *staged, progress);
        // The converter writes through FFmpeg's own I/O, so the result still has to be synced
        // here.
        if (!failed && !Platform::syncPath(*staged))
            failed = QStringLiteral("the converted file could not be written to disk");
        break;
    }
    if (failed) {
        QFile::remove(*staged);
        return fail(path, *failed);
    }
    // A Duplicate or Failed result leaves the staged file unused, so it is removed.
    Result result = land(path, *staged, extension, modified);
    if (result.outcome != Result::Outcome::Imported)
        QFile::remove(*staged);
    return result;
}

FileImporter::Result FileImporter::land(const QString& source, const QString& staged, const QString& extension,
                                        const QDateTime& modified)
{
    QString error;
    const auto sha256 = sha256Of(staged, &error);
    if (!sha256)
        return fail(source, error);
    // A duplicate reports the existing archive name and adds nothing.
    if (const auto same = sameContentInArchive(staged, *sha256))
        return {source, Result::Outcome::Duplicate, *same, {}};

    const QString own = ImportNaming::ownName(QFileInfo(source).fileName());
    // Copy numbers run from 1 to `maxNameAttempts`.
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        const QString name = ImportNaming::archiveName(modified, own, attempt + 1, extension);
        // None means the move succeeded. Otherwise the value is the reason it failed.
        const auto moved = RecordingIntake::moveWithoutReplacing(staged, container_, name);
        if (!moved) {
            const QFileInfo landed(container_ + "/" + name);
            // The digest is cached with the landed file's size and time, so the next duplicate
            // check does not rehash it.
            digests_.insert(name, {landed.size(), landed.lastModified(), *sha256});
            // Not news from the watch: the background scan takes it as known.
            RecordingIntake::rememberAnnounced(name);
            return {source, Result::Outcome::Imported, name, {}};
        }
        // Another file has the name (an earlier import of a file so named, the watch): the next copy.
        if (!QFileInfo::exists(container_ + "/" + name))
            return fail(source, *moved);
    }
    return fail(source, QStringLiteral("no free name was found in the archive"));
}

// Files are compared by size first, and only files of equal size are hashed. If the archive cannot
// be listed, no duplicate is assumed.
std::optional<QString> FileImporter::sameContentInArchive(const QString& candidate, const QByteArray& sha256)
{
    const qint64 size = QFileInfo(candidate).size();
    const auto listing = RecordingIntake::listRecordingFiles(container_);
    const auto* names = std::get_if<QStringList>(&listing);
    if (!names)
        return std::nullopt;
    for (const QString& name : *names) {
        const QFileInfo info(container_ + "/" + name);
        if (info.size() != size)
            continue;
        const auto digest = digestOf(name, info.size(), info.lastModified());
        if (digest && *digest == sha256)
            return name;
    }
    return std::nullopt;
}

// A cached digest is used only while the file's size and modification time match the cached ones;
// otherwise the file is hashed again and the cache replaced. A failed hash returns none and caches
// nothing.
std::optional<QByteArray> FileImporter::digestOf(const QString& archiveName, qint64 size, const QDateTime& modified)
{
    const auto known = digests_.constFind(archiveName);
    if (known != digests_.cend() && known->size == size && known->modified == modified)
        return known->sha256;
    QString error;
    auto sha256 = sha256Of(container_ + "/" + archiveName, &error);
    if (sha256)
        digests_.insert(archiveName, {size, modified, *sha256});
    return sha256;
}
