/*
 * Makes and tracks the temporary copies a recording is shared through. start copies a file on a
 * background worker into the temporary folder under the export name, then walks progress steps on
 * the main thread before handing over the path; makeClipboardCopy gives each clipboard copy a
 * folder of its own under "clipboard". Every copy is first registered in one process-wide
 * LiveCopies set and confirmed with keep after it is written, so removeLiveCopies at quit can
 * delete them all and a copy finishing later deletes itself. removeStaleCopies clears what earlier
 * runs left, skipping any path still in that set.
 */
#include "Tavrin/Archive/RecordingExport.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Time/Scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <variant>
#include <unistd.h>

namespace fs = std::filesystem;

namespace RecordingExport {

namespace {

// With a 0.1 s interval, progress reports 0.1, 0.2 up to 1.0, and the completion follows one
// interval after the last report, about a second after the first.
constexpr int progressSteps = 10;
constexpr Platform::Seconds stepInterval = 0.1;
const QString clipboardFolderName = QStringLiteral("clipboard");
const QString copyPrefix = QStringLiteral("Tavrin_");

// Reads errno, so it must run right after the failing call, before anything else can change it.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }
// Goes through the file-name encoding QFile uses, so std::filesystem and QFile name the same file.
fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// The copies this process made and has not removed yet. Once the process quits no new copy is
// kept: one finishing later removes itself.
class LiveCopies {
public:
    // The single instance is a function-local static, so this runs at process exit: tracked copies
    // are deleted and quitting is set.
    ~LiveCopies() { removeAll(); }

    // Registers a path before its file is written; on false the caller must write nothing.
    bool add(const QString& path)
    {
        std::lock_guard lock(mutex_);
        if (quitting_)
            return false;
        paths_.insert(path);
        return true;
    }
    void forget(const QString& path)
    {
        std::lock_guard lock(mutex_);
        paths_.erase(path);
    }
    bool contains(const QString& path)
    {
        std::lock_guard lock(mutex_);
        return paths_.count(path) > 0;
    }
    // Whether a copy just written may stay; false once quitting.
    bool keep(const QString& path)
    {
        std::lock_guard lock(mutex_);
        if (!quitting_)
            return true;
        // Returning false tells the caller to delete the file itself, since removeAll may have run
        // before the file existed.
        paths_.erase(path);
        return false;
    }
    void removeAll()
    {
        // The paths are taken out under the lock and deleted outside it; setting quitting_ in the
        // same locked step means no path can be added after the swap.
        std::set<QString> paths;
        {
            std::lock_guard lock(mutex_);
            quitting_ = true;
            paths.swap(paths_);
        }
        for (const QString& path : paths) {
            std::error_code error;
            const fs::path file = nativePath(path);
            fs::remove(file, error);
            // A clipboard copy's own folder goes with it.
            if (file.parent_path().parent_path().filename() == nativePath(clipboardFolderName))
                fs::remove(file.parent_path(), error);
        }
    }

    void allow()
    {
        std::lock_guard lock(mutex_);
        quitting_ = false;
    }

private:
    std::mutex mutex_;
    std::set<QString> paths_;
    bool quitting_ = false;
};

LiveCopies& liveCopies()
{
    static LiveCopies copies;
    return copies;
}

using CopyResult = std::variant<QString, QString>; // the copy, or the error

// Both alternatives are QString, so results are built and read by index: 0 holds the copy's path,
// 1 the error.
CopyResult failure(const QString& error) { return CopyResult(std::in_place_index<1>, error); }

// Streams the file; never holds it whole in memory.
CopyResult copyToTemporaryFolder(const QString& sourcePath)
{
    const auto folder = Platform::Paths::temporaryDirectory();
    if (!folder)
        return failure(QStringLiteral("The temporary folder is not available."));
    // E.g. a source named rec.m4a becomes <temporary folder>/Tavrin_rec.m4a; one source always
    // maps to one target, so a new export replaces the last.
    const QString target = *folder + "/" + exportName(QFileInfo(sourcePath).fileName());
    const QByteArray targetBytes = QFile::encodeName(target);
    // Registered before the file exists so that a quit during the copy finds the path.
    if (!liveCopies().add(target))
        return failure(QStringLiteral("The app is quitting."));
    // copy_file with default options fails if the target exists, so an earlier file of that name
    // is unlinked first; access keeps unlink from running when there is none.
    if (::access(targetBytes.constData(), F_OK) == 0 && ::unlink(targetBytes.constData()) != 0) {
        const QString error = systemError();
        liveCopies().forget(target);
        return failure(error);
    }
    std::error_code error;
    fs::copy_file(nativePath(sourcePath), targetBytes.constData(), error);
    if (error) {
        liveCopies().forget(target);
        return failure(QStringLiteral("The file \"%1\" couldn't be copied: %2")
                           .arg(QFileInfo(sourcePath).fileName(), QString::fromLocal8Bit(error.message().c_str())));
    }
    // A quit came during the copy: removeAll may have run before the file existed, so the copy
    // deletes itself.
    if (!liveCopies().keep(target)) {
        ::unlink(targetBytes.constData());
        return failure(QStringLiteral("The app is quitting."));
    }
    return CopyResult(std::in_place_index<0>, target);
}

void step(int index, const QString& result, QPointer<QObject> guard, std::function<void(double)> progress,
          std::function<void(std::optional<QString>)> completion)
{
    if (!guard) {
        // Nobody will share or remove it.
        removeCopy(result);
        return;
    }
    auto& scheduler = Platform::Scheduler::current();
    // Index 11 follows the report of 1.0; the copy stays tracked for the owner to remove later.
    if (index > progressSteps) {
        completion(result);
        return;
    }
    progress(index / double(progressSteps));
    // Each scheduled step carries copies of the guard and callbacks, and the guard is tested again
    // at every step.
    scheduler.mainAsyncAfter(stepInterval, [=] { step(index + 1, result, guard, progress, completion); });
}

// Removes the entries of `folder` that `stale` picks and this run does not use.
int removeEntries(const fs::path& folder, const std::function<bool(const fs::directory_entry&)>& stale)
{
    int removed = 0;
    std::error_code error;
    // A missing or unreadable folder removes nothing; the clipboard folder may not exist yet.
    fs::directory_iterator entries(folder, error);
    if (error)
        return 0;
    for (const fs::directory_entry& entry : entries) {
        const QString path = QFile::decodeName(entry.path().c_str());
        if (!stale(entry) || liveCopies().contains(path))
            continue;
        std::error_code removeError;
        // remove_all gives 0 when the entry vanished in between, which is not counted; a removed
        // folder counts once.
        const auto count = fs::remove_all(entry.path(), removeError);
        if (removeError)
            Platform::consoleLine("Failed to delete temporary file: " + QString::fromLocal8Bit(removeError.message().c_str()));
        else if (count > 0)
            ++removed;
    }
    return removed;
}

} // namespace

QString exportName(const QString& fileName) { return copyPrefix + fileName; }

void start(const QString& sourcePath, QObject* guard, std::function<void(double)> progress,
           std::function<void(std::optional<QString>)> completion)
{
    // Only a QPointer to the guard crosses threads, and it is tested on the main thread; it turns
    // null once the guard is destroyed.
    QPointer<QObject> owner(guard);
    auto& scheduler = Platform::Scheduler::current();
    scheduler.background([=, &scheduler] {
        const auto copied = copyToTemporaryFolder(sourcePath);
        if (copied.index() == 1) {
            Platform::consoleLine("Failed to copy file: " + std::get<1>(copied));
            // With the owner gone nothing runs; a failed copy leaves no tracked path.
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
    // A file already gone counts as removed; errno is read only when unlink failed. On another
    // failure the path stays tracked, so the cleanup at quit tries it again.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT) {
        liveCopies().forget(path);
        return std::nullopt;
    }
    return systemError();
}

ClipboardCopy makeClipboardCopy(const QString& path)
{
    const auto folder = Platform::Paths::temporaryDirectory();
    if (!folder)
        return {std::nullopt, QStringLiteral("The temporary folder is not available.")};
    const QString parent = *folder + "/" + clipboardFolderName;
    if (!Platform::Paths::ensurePrivateDirectory(parent))
        return {std::nullopt, QStringLiteral("Cannot create ") + parent};
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the new folder's path.
    QByteArray pattern = QFile::encodeName(parent + "/XXXXXX");
    if (!::mkdtemp(pattern.data()))
        return {std::nullopt, systemError()};
    const QString own = QFile::decodeName(pattern);
    const QString target = own + "/" + QFileInfo(path).fileName();
    if (!liveCopies().add(target)) {
        ::rmdir(pattern.constData());
        return {std::nullopt, QStringLiteral("The app is quitting.")};
    }
    // A second name for the same bytes where the file system allows it, else a real copy.
    std::error_code error;
    fs::create_hard_link(nativePath(path), nativePath(target), error);
    if (error) {
        error.clear();
        fs::copy_file(nativePath(path), nativePath(target), error);
    }
    if (error) {
        // Deletes any partial file, the own folder and the tracking entry.
        removeClipboardCopy(target);
        return {std::nullopt, QString::fromLocal8Bit(error.message().c_str())};
    }
    if (!liveCopies().keep(target)) {
        removeClipboardCopy(target);
        return {std::nullopt, QStringLiteral("The app is quitting.")};
    }
    return {target, {}};
}

void removeClipboardCopy(const QString& path)
{
    std::error_code error;
    fs::remove(nativePath(path), error);
    // Does nothing to a folder that still holds entries; errors are ignored.
    fs::remove(nativePath(QFileInfo(path).absolutePath()), error);
    liveCopies().forget(path);
}

void removeLiveCopies() { liveCopies().removeAll(); }

void allowCopies() { liveCopies().allow(); }

int removeStaleCopies()
{
    const auto folder = Platform::Paths::temporaryDirectory();
    if (!folder)
        return 0;
    const fs::path root = nativePath(*folder);
    // Export copies sit directly in the temporary folder as files whose names start with the
    // prefix.
    int removed = removeEntries(root, [](const fs::directory_entry& entry) {
        std::error_code error;
        return !entry.is_directory(error) &&
               QFile::decodeName(entry.path().filename().c_str()).startsWith(copyPrefix);
    });
    // Each clipboard copy sits in a folder of its own: a folder is stale unless it holds a live copy.
    const fs::path clipboard = root / nativePath(clipboardFolderName);
    removed += removeEntries(clipboard, [](const fs::directory_entry& entry) {
        std::error_code error;
        for (const fs::directory_entry& inner : fs::directory_iterator(entry.path(), error))
            if (liveCopies().contains(QFile::decodeName(inner.path().c_str())))
                return false;
        return true;
    });
    return removed;
}

void installCleanup()
{
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { removeLiveCopies(); });
    liveCopies(); // made before the first copy, so that it outlives every use at exit
    // It blocks, so it runs on a worker; paths of this run are skipped, so it may overlap new
    // exports.
    Platform::Scheduler::current().background([] { removeStaleCopies(); });
}

} // namespace RecordingExport
