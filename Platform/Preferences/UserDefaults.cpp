#include "Platform/Preferences/UserDefaults.h"

#include "Platform/Desktop/Heap.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Preferences/FileAccess.h"
#include "Platform/Preferences/FileLock.h"
#include "Platform/Preferences/FileStamp.h"
#include "Platform/Preferences/FolderWatch.h"
#include "Platform/Preferences/ObserverList.h"
#include "Platform/Preferences/PropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

bool isPlainInteger(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Whether normalizedPropertyListValue would change anything, so that the common case costs a
// read-only walk and no copy.
bool needsNormalizing(const QVariant& value)
{
    const int type = value.typeId();
    if (isPlainInteger(type) || type == QMetaType::Float || type == QMetaType::QStringList ||
        type == QMetaType::QVariantHash)
        return true;
    if (type == QMetaType::QDateTime)
        return value.toDateTime().timeSpec() != Qt::UTC;
    if (type == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return std::any_of(list.cbegin(), list.cend(), needsNormalizing);
    }
    if (type == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        return std::any_of(map.cbegin(), map.cend(), needsNormalizing);
    }
    return false;
}

void consoleLine(const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); }

// Every store of this process, so that a store opening a file first sees what the others in
// this process wrote to it.
std::recursive_mutex& storesMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
std::set<UserDefaults*>& stores()
{
    static std::set<UserDefaults*> all;
    return all;
}

QString sameFileKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

const auto failedWriteRetry = std::chrono::seconds(2);

} // namespace

QVariant normalizedPropertyListValue(const QVariant& value)
{
    if (!needsNormalizing(value))
        return value;
    switch (value.typeId()) {
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Values beyond the signed range stay unsigned so that the store can refuse them.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return value;
        return QVariant::fromValue<qint64>(value.toLongLong());
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        const QVariantList items = value.toList();
        list.reserve(items.size());
        for (const QVariant& item : items)
            list.append(normalizedPropertyListValue(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap items = value.toMap();
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            map.insert(it.key(), normalizedPropertyListValue(it.value()));
        return map;
    }
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), normalizedPropertyListValue(it.value()));
        return map;
    }
    default:
        if (isPlainInteger(value.typeId()))
            return QVariant::fromValue<qint64>(value.toLongLong());
        return value;
    }
}

std::optional<qint64> wholePart(double value)
{
    // 2^63 is exact as a double; every double below it and at or above -2^63 converts.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value >= limit || value < -limit)
        return std::nullopt;
    return static_cast<qint64>(value);
}

std::optional<bool> storedBool(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (number == 0 || number == 1)
            return number == 1;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

namespace {

std::optional<qint64> storedInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return wholePart(value.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> storedDouble(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// What reading the file found. Failed: it could not be read, which says nothing of its content;
// Unreadable: it was read and does not parse.
struct FileRead {
    enum Status { Unchanged, Absent, Read, Failed, Unreadable } status = Unchanged;
    QVariantMap content;
    FileStamp stamp;
    qint64 size = 0;
    QString error;
};

// A file whose reading leaves enough freed memory behind to hand back to the system.
constexpr qint64 largeFile = 1 << 20;

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The whole content of an open file; none with errno set when a read fails. Read straight into
// the result: a large file is not copied through a buffer.
std::optional<QByteArray> readAll(int fd, off_t sizeHint)
{
    QByteArray data(qsizetype(std::max<off_t>(sizeHint, 0)) + 1, Qt::Uninitialized);
    qsizetype length = 0;
    for (;;) {
        if (length == data.size())
            data.resize(data.size() * 2 + 65536); // grown since its size was taken
        const ssize_t read = ::read(fd, data.data() + length, size_t(data.size() - length));
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (read == 0) {
            data.truncate(length);
            return data;
        }
        length += read;
    }
}

// Reads the file unless it is still the version with stamp `known`. A file replaced meanwhile
// is read whole, old or new: writers only ever rename complete files into place.
FileRead readIfChanged(const QString& path, const FileStamp& known,
                       const std::function<void(const QByteArray&)>& beforeParsing = {})
{
    FileRead result;
    const int fd = FileAccess::open(QFile::encodeName(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            result.status = known.exists ? FileRead::Absent : FileRead::Unchanged;
            return result;
        }
        result.status = FileRead::Failed;
        result.error = errnoText(errno);
        return result;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        result.status = FileRead::Failed;
        result.error = errnoText(errno);
        ::close(fd);
        return result;
    }
    result.stamp = FileStamp::of(status);
    result.size = status.st_size;
    if (known.exists && result.stamp == known) {
        ::close(fd);
        return result;
    }
    const auto data = readAll(fd, status.st_size);
    const int readError = errno;
    ::close(fd);
    if (!data) {
        result.status = FileRead::Failed;
        result.error = errnoText(readError);
        return result;
    }
    if (beforeParsing)
        beforeParsing(*data);
    const auto parsed = PropertyList::fromXml(*data);
    for (const QString& warning : parsed.warnings)
        consoleLine(QStringLiteral("Preferences file %1: %2").arg(path, warning));
    if (!parsed.value) {
        result.status = FileRead::Unreadable;
        result.error = parsed.error;
    } else if (parsed.value->typeId() != QMetaType::QVariantMap) {
        result.status = FileRead::Unreadable;
        result.error = QStringLiteral("the top level is not a dictionary");
    } else {
        result.status = FileRead::Read;
        result.content = parsed.value->toMap();
    }
    return result;
}

// Why the user's arrangement keeps `target` from being replaced: the file or its folder has no
// write permission for its owner (checked on the bits, which hold for root too). Empty when
// nothing does.
QString readOnlyReason(const QString& target)
{
    struct stat status {};
    if (::stat(QFile::encodeName(target).constData(), &status) == 0 && !(status.st_mode & S_IWUSR))
        return QStringLiteral("%1 is read-only").arg(target);
    const QString folder = QFileInfo(target).absolutePath();
    if (::stat(QFile::encodeName(folder).constData(), &status) == 0 && !(status.st_mode & S_IWUSR))
        return QStringLiteral("the folder %1 is read-only").arg(folder);
    return {};
}

// The permission bits of an existing file, to keep; 0600 for a new one.
int modeToKeep(const QString& target)
{
    struct stat status {};
    if (::stat(QFile::encodeName(target).constData(), &status) == 0)
        return int(status.st_mode & 07777);
    return 0600;
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

using Clock = std::chrono::steady_clock;

// Whole seconds since 1970, rounded down, as the file keeps a date.
qint64 storedSeconds(const QDateTime& date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    return ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
}

// Whether two values are the same as the file holds them: dates to the whole second, and a NaN
// the same as a NaN, so that reading back what was written is no change.
bool sameStoredValue(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != b.typeId())
        return a == b;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case QMetaType::QDateTime:
        return storedSeconds(a.toDateTime()) == storedSeconds(b.toDateTime());
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        return x.size() == y.size() && std::equal(x.cbegin(), x.cend(), y.cbegin(), sameStoredValue);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.size() != y.size())
            return false;
        for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j)
            if (i.key() != j.key() || !sameStoredValue(i.value(), j.value()))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

// Suffixes of the files kept beside the store's file.
const QString unsavedSuffix = QStringLiteral(".unsaved-");
const QString movedAsideSuffix = QStringLiteral(".moved-aside");

} // namespace

class UserDefaults::Private {
public:
    // A change not yet on disk: a value, or invalid for a removal.
    struct Pending {
        QVariant value;
        quint64 sequence;
    };

    // One change to announce, with the observers it goes to.
    struct Announcement {
        QString key;
        QVariant oldValue;
        QVariant newValue;
        std::vector<ObserverList::ObserverPtr> observers;
    };

    explicit Private(UserDefaults* store) : q(store) {}

    UserDefaults* const q;

    // In-memory state.
    mutable std::mutex mutex;
    QString filePath;
    QVariantMap disk; // the file as last read or written here
    std::map<QString, Pending> pending;
    quint64 sequence = 0;
    Clock::time_point writeDue;
    bool stopping = false;
    QVariantMap registered;
    ObserverList observers;
    std::atomic<quint64> writes{0};
    Status status;
    std::function<void()> statusListener;
    // Reasons already written to the console, so that a retried failure is said once.
    QString saidLockProblem;

    // Disk work: one at a time in this process; the lock file orders the processes. Both are
    // taken with a deadline, so that no caller waits on another's disk work without end.
    std::timed_mutex fileMutex;
    // Held from taking in a version of the file until its changes are announced, so that they
    // are announced in the order the versions came. Recursive: a callback may synchronize.
    std::recursive_timed_mutex announcing;
    FileStamp stamp; // of the version `disk` came from
    FolderWatch watch;
    std::thread thread;
    // Ends the store thread's waits for the lock when the store closes.
    std::atomic<bool> cancelWaits{false};
    // Files of unsaved changes taken into `pending`, removed with the first write. With fileMutex.
    QStringList recoveredFiles;
    // The first read of the file runs on the store's thread. Until it is done, a read waits for
    // its key: the file's small entries are known first, the keys in `leftOut` (large values)
    // once the whole file is read. With `mutex`; `loadedChanged` tells of each step.
    bool loaded = true;
    bool entriesKnown = true;
    QSet<QString> leftOut;
    QVariantMap firstEntries; // what the small entries said, for the whole file to correct
    mutable std::condition_variable loadedChanged;
    // Once the small entries are known, the rest of the file is parsed when somebody needs it (a
    // large value, a write, the whole domain) or after `wholeFileDelay`: a process starting up has
    // its CPU for other things first. With `mutex`.
    mutable bool wholeFileWanted = false;
    static constexpr auto wholeFileDelay = std::chrono::seconds(2);

    bool keyKnownLocked(const QString& key) const
    {
        return loaded || pending.count(key) || (entriesKnown && !leftOut.contains(key));
    }
    void wantWholeFileLocked() const
    {
        if (!loaded && !wholeFileWanted) {
            wholeFileWanted = true;
            loadedChanged.notify_all();
        }
    }
    void waitForKeyLocked(std::unique_lock<std::mutex>& lock, const QString& key) const
    {
        // The small entries come first; a key left out of them asks for the rest.
        loadedChanged.wait(lock, [&] { return loaded || entriesKnown || pending.count(key); });
        if (keyKnownLocked(key))
            return;
        wantWholeFileLocked();
        loadedChanged.wait(lock, [&] { return keyKnownLocked(key); });
    }
    // False when the file is still being read at the deadline.
    bool waitForLoadLocked(std::unique_lock<std::mutex>& lock, Clock::time_point deadline = Clock::time_point::max()) const
    {
        wantWholeFileLocked();
        return loadedChanged.wait_until(lock, deadline, [&] { return loaded; });
    }
    bool waitForLoad(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        return waitForLoadLocked(lock, deadline);
    }

    // Values larger than this wait for the whole file; the others are known as soon as it is read.
    static constexpr qsizetype firstEntrySize = 16 * 1024;

    // Makes the small entries of the file being loaded known while the rest is read.
    void takeFirstEntries(const QByteArray& data)
    {
        auto entries = PropertyList::smallEntries(data, firstEntrySize);
        if (!entries)
            return;
        std::unique_lock lock(mutex);
        disk = entries->values;
        firstEntries = entries->values;
        leftOut = QSet<QString>(entries->leftOut.cbegin(), entries->leftOut.cend());
        entriesKnown = true;
        loadedChanged.notify_all();
        if (!leftOut.isEmpty())
            loadedChanged.wait_for(lock, wholeFileDelay, [&] { return wholeFileWanted || stopping; });
    }

    QVariant effectiveLocked(const QString& key) const
    {
        if (auto it = pending.find(key); it != pending.end())
            return it->second.value.isValid() ? it->second.value : registered.value(key);
        if (auto it = disk.constFind(key); it != disk.cend())
            return it.value();
        return registered.value(key);
    }

    // The persistent value (invalid when absent) and the registered one.
    std::pair<QVariant, QVariant> valuesLocked(const QString& key) const
    {
        if (auto it = pending.find(key); it != pending.end())
            return {it->second.value, registered.value(key)};
        return {disk.value(key), registered.value(key)};
    }

    template <class T> T typedValue(const QString& key, std::optional<T> (*convert)(const QVariant&), T fallback) const
    {
        std::pair<QVariant, QVariant> values;
        {
            std::unique_lock lock(mutex);
            waitForKeyLocked(lock, key);
            values = valuesLocked(key);
        }
        if (auto value = convert(values.first))
            return *value;
        if (auto value = convert(values.second))
            return *value;
        return fallback;
    }

    // Changes the status and tells the listener when it changed. Called without `mutex`.
    void updateStatus(const std::function<void(Status&)>& change)
    {
        std::function<void()> listener;
        {
            std::lock_guard lock(mutex);
            const Status before = status;
            change(status);
            if (status == before)
                return;
            listener = statusListener;
        }
        if (listener)
            listener();
    }

    bool readFailing() const
    {
        std::lock_guard lock(mutex);
        return !status.unreadable.isEmpty();
    }

    // The next attempt of a write or read that failed. Called with `mutex` held.
    void retryLaterLocked()
    {
        writeDue = Clock::now() + failedWriteRetry;
    }

    void retryLater()
    {
        {
            std::lock_guard lock(mutex);
            retryLaterLocked();
        }
        watch.wake();
    }

    void removeAbandonedTemporaryFiles(const QString& path) const
    {
        // A writer killed between creating its temporary file and renaming it leaves the file
        // behind. Only old ones go: a fresh one may belong to another process writing now.
        const QFileInfo target(path);
        const QDir folder = target.absoluteDir();
        const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-60);
        const auto leftovers = folder.entryInfoList({target.fileName() + ".tmp-??????"}, QDir::Files | QDir::Hidden);
        for (const QFileInfo& leftover : leftovers)
            if (leftover.lastModified().toUTC() < cutoff)
                QFile::remove(leftover.absoluteFilePath());
    }

    // Keeps a file that does not parse beside the store's, and leaves a note of it for the app
    // to tell the user once. Called with the lock file held.
    static void moveAside(const QString& path, const QString& problem)
    {
        const QString aside = path + ".corrupt-" +
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
        const bool moved = QFile::rename(path, aside);
        consoleLine(QStringLiteral("Preferences file %1 is unreadable (%2); %3, starting with empty preferences")
                        .arg(path, problem,
                             moved ? QStringLiteral("moved it aside to ") + aside
                                   : QStringLiteral("could not move it aside")));
        if (!moved)
            return;
        QFile note(path + movedAsideSuffix);
        if (!note.open(QIODevice::WriteOnly | QIODevice::Append) || note.write(QFile::encodeName(aside) + '\n') < 0)
            consoleLine(QStringLiteral("Could not note the moved file in %1").arg(note.fileName()));
    }

    // The unsaved changes that closing stores left beside `path` (see saveUnsaved).
    static QStringList unsavedFiles(const QString& path)
    {
        const QFileInfo target(path);
        QStringList files;
        const auto found = target.absoluteDir().entryInfoList({target.fileName() + unsavedSuffix + "*"},
                                                              QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed);
        for (const QFileInfo& file : found)
            if (!file.fileName().contains(QStringLiteral(".tmp-")))
                files.append(file.absoluteFilePath());
        return files;
    }

    // Reads `path` into an empty store, retrying a read that fails for a passing reason; takes in
    // the changes that stores closing without the file left behind. With `entriesFirst`, the small
    // entries are known while the rest is read (see takeFirstEntries); returns what the whole
    // file changed of them, to announce. Called with fileMutex held.
    std::vector<Announcement> loadLocked(const QString& path, bool entriesFirst = false)
    {
        Paths::ensurePrivateDirectory(QFileInfo(path).absolutePath()); // watched from the start
        removeAbandonedTemporaryFiles(path);
        watch.watch(path);
        // Changes left unsaved at the last close take part in what is known: the whole file first.
        std::function<void(const QByteArray&)> first;
        if (entriesFirst && unsavedFiles(path).isEmpty())
            first = [this](const QByteArray& data) { takeFirstEntries(data); };
        FileRead read = readIfChanged(path, {}, first);
        for (auto pause = std::chrono::milliseconds(20); read.status == FileRead::Failed && pause <= std::chrono::milliseconds(160); pause *= 2) {
            std::this_thread::sleep_for(pause);
            read = readIfChanged(path, {});
        }
        if (read.status == FileRead::Unreadable) {
            // Look again while no other process writes; move aside what is still unreadable.
            FileLock lock(path + ".lock", Clock::now() + loadLockWait);
            if (lock.isLocked()) {
                read = readIfChanged(path, {});
                if (read.status == FileRead::Unreadable)
                    moveAside(path, read.error);
            } else {
                read.status = FileRead::Failed; // another process may be replacing it: look later
                read.error = lock.error();
            }
        }
        {
            std::lock_guard lock(mutex);
            stamp = read.status == FileRead::Read ? read.stamp : FileStamp{};
            disk = read.status == FileRead::Read ? read.content : QVariantMap();
            status.unreadable.clear();
            if (read.status == FileRead::Failed) {
                status.unreadable = read.error;
                retryLaterLocked();
            }
        }
        if (read.status == FileRead::Failed)
            consoleLine(QStringLiteral("Could not read preferences from %1: %2; not writing it until it can be read")
                            .arg(path, read.error));
        if (read.size > largeFile)
            Heap::trim(); // the file's text and the reader's buffers are gone
        recoverUnsavedLocked(path, read.status != FileRead::Failed);
        std::vector<Announcement> corrections = finishLoading();
        // Told once the status can be asked for.
        if (read.status == FileRead::Failed)
            if (const auto listener = statusListenerCopy())
                listener();
        return corrections;
    }

    // Marks the file read. What the small entries said and the whole file does not (a file that
    // turned out not to parse) is announced as another process's change would be.
    std::vector<Announcement> finishLoading()
    {
        std::vector<Announcement> corrections;
        std::lock_guard lock(mutex);
        if (!loaded && entriesKnown) {
            QSet<QString> keys(firstEntries.keyBegin(), firstEntries.keyEnd());
            for (auto it = disk.cbegin(); it != disk.cend(); ++it)
                if (!leftOut.contains(it.key()))
                    keys.insert(it.key());
            for (const QString& key : std::as_const(keys)) {
                if (pending.count(key))
                    continue;
                const auto before = firstEntries.constFind(key);
                const auto after = disk.constFind(key);
                const bool same = before == firstEntries.cend() || after == disk.cend()
                    ? (before == firstEntries.cend()) == (after == disk.cend())
                    : sameStoredValue(before.value(), after.value());
                if (!same)
                    corrections.push_back({key, before != firstEntries.cend() ? before.value() : registered.value(key),
                                           after != disk.cend() ? after.value() : registered.value(key), {}});
            }
        }
        loaded = true;
        entriesKnown = true;
        leftOut.clear();
        firstEntries.clear();
        loadedChanged.notify_all();
        return corrections;
    }

    std::function<void()> statusListenerCopy() const
    {
        std::lock_guard lock(mutex);
        return statusListener;
    }

    // Changes that a store closing without the file (lock held elsewhere, file unreadable, disk
    // full) saved beside it become this store's pending changes, written with its next write;
    // their files go once that write is done.
    void recoverUnsavedLocked(const QString& path, bool fileRead)
    {
        if (unsavedFiles(path).isEmpty())
            return;
        // Taken under the lock file, so that one process takes each, and written while it is held.
        std::optional<FileLock> lock;
        FileRead read;
        if (fileRead) {
            lock.emplace(path + ".lock", Clock::now() + loadLockWait);
            if (lock->isLocked())
                read = readIfChanged(path, {});
        }
        const bool writeNow = lock && lock->isLocked() &&
            (read.status == FileRead::Read || read.status == FileRead::Unchanged);
        QVariantMap merged = read.content;
        std::map<QString, QVariant> changes; // invalid: removed
        QStringList taken;
        for (const QString& file : unsavedFiles(path)) {
            QFile saved(file);
            if (!saved.open(QIODevice::ReadOnly))
                continue;
            const auto parsed = PropertyList::fromXml(saved.readAll());
            taken.append(file);
            if (!parsed.value || parsed.value->typeId() != QMetaType::QVariantMap) {
                consoleLine(QStringLiteral("Unsaved preference changes in %1 are unreadable; dropped").arg(file));
                continue;
            }
            const QVariantMap unsaved = parsed.value->toMap();
            const QVariantMap set = unsaved.value(QStringLiteral("set")).toMap();
            for (auto it = set.cbegin(); it != set.cend(); ++it) {
                merged.insert(it.key(), it.value());
                changes[it.key()] = it.value();
            }
            for (const QVariant& key : unsaved.value(QStringLiteral("removed")).toList()) {
                merged.remove(key.toString());
                changes[key.toString()] = QVariant();
            }
        }
        if (taken.isEmpty())
            return;
        if (writeNow) {
            const QString target = writeTarget(path);
            QString error;
            if (readOnlyReason(target).isEmpty() &&
                writeFileAtomically(target, PropertyList::toXml(merged), &error, modeToKeep(target))) {
                for (const QString& file : taken)
                    QFile::remove(file);
                consoleLine(QStringLiteral("Wrote %1 preference change file(s) left unsaved at the last close").arg(taken.size()));
                std::lock_guard state(mutex);
                stamp = FileStamp::ofPath(target);
                disk = merged;
                return;
            }
        }
        // Without the lock or the file now, the changes wait in memory like any other, and their
        // files go with the first write.
        consoleLine(QStringLiteral("Took in %1 preference change file(s) left unsaved at the last close; written once the file can be")
                        .arg(taken.size()));
        std::lock_guard state(mutex);
        for (const auto& [key, value] : changes)
            pending[key] = {value, ++sequence};
        recoveredFiles = taken;
        writeDue = Clock::now() + writeDelay;
    }

    // Saves the changes not yet written beside the file, for the next store that opens it.
    void saveUnsaved()
    {
        QVariantMap set;
        QVariantList removed;
        QString path;
        {
            std::lock_guard lock(mutex);
            path = filePath;
            for (const auto& [key, change] : pending) {
                if (change.value.isValid())
                    set.insert(key, change.value);
                else
                    removed.append(key);
            }
        }
        if (set.isEmpty() && removed.isEmpty())
            return;
        const QString file = path + unsavedSuffix + QString::number(::getpid()) + '-' +
            QString::number(QDateTime::currentMSecsSinceEpoch());
        QString error;
        const QVariantMap changes{{QStringLiteral("set"), set}, {QStringLiteral("removed"), removed}};
        if (writeFileAtomically(file, PropertyList::toXml(changes), &error))
            consoleLine(QStringLiteral("Preferences could not be written at closing; kept the changes in %1 for the next start").arg(file));
        else
            consoleLine(QStringLiteral("Preferences could not be written at closing, and the changes could not be kept: %1").arg(error));
    }

    // Keys whose value differs between what is known and `content`. Called with fileMutex held,
    // which keeps `disk` as it is; the comparison runs without blocking readers and writers.
    QStringList differingKeys(const QVariantMap& content) const
    {
        QStringList keys;
        for (auto it = disk.cbegin(); it != disk.cend(); ++it) {
            const auto other = content.constFind(it.key());
            if (other == content.cend() || !sameStoredValue(other.value(), it.value()))
                keys.append(it.key());
        }
        for (auto it = content.cbegin(); it != content.cend(); ++it)
            if (!disk.contains(it.key()))
                keys.append(it.key());
        return keys;
    }

    // Takes in the file's content as read: of the keys that differ, those without a change pending
    // here are another process's changes, to be announced. Called with both mutexes held.
    std::vector<Announcement> takeInLocked(const QVariantMap& content, const QStringList& changedKeys)
    {
        std::vector<Announcement> announcements;
        for (const QString& key : changedKeys) {
            if (pending.count(key))
                continue;
            const auto before = disk.constFind(key);
            const auto after = content.constFind(key);
            announcements.push_back({key, before != disk.cend() ? before.value() : registered.value(key),
                                     after != content.cend() ? after.value() : registered.value(key), {}});
        }
        disk = content;
        return announcements;
    }

    // Reads the file when another process changed it, and announces what changed. False when
    // the disk work of another thread kept it past the deadline, or the file cannot be read.
    bool refresh(bool announce, Clock::time_point deadline)
    {
        std::vector<Announcement> announcements;
        std::unique_lock inOrder(announcing, deadline);
        if (!inOrder.owns_lock())
            return false;
        const bool wasFailing = readFailing();
        {
            std::unique_lock files(fileMutex, deadline);
            if (!files.owns_lock())
                return false;
            const QString path = currentPath();
            const FileRead read = readIfChanged(path, wasFailing ? FileStamp{} : stamp);
            if (read.status == FileRead::Failed) {
                updateStatus([&](Status& s) { s.unreadable = read.error; });
                retryLater();
                return false;
            }
            if (wasFailing && read.status != FileRead::Unreadable)
                updateStatus([](Status& s) { s.unreadable.clear(); });
            if (read.status != FileRead::Read)
                return true; // gone or damaged: the next locked write looks again
            const QStringList changedKeys = differingKeys(read.content);
            std::lock_guard lock(mutex);
            stamp = read.stamp;
            announcements = takeInLocked(read.content, changedKeys);
        }
        if (announce)
            announceAll(std::move(announcements));
        return true;
    }

    void sayLockProblemOnce(const QString& path, const QString& problem)
    {
        {
            std::lock_guard lock(mutex);
            if (saidLockProblem == problem)
                return;
            saidLockProblem = problem;
        }
        consoleLine(QStringLiteral("Could not lock %1.lock: %2; the changes wait in memory").arg(path, problem));
    }

    // Merges the pending changes into the file's current content under the lock file and writes
    // the result. False when they could not be written by the deadline; they then stay pending
    // and are tried again later.
    bool flush(bool announce, Clock::time_point deadline)
    {
        if (!waitForLoad(deadline)) {
            retryLater();
            return false;
        }
        bool nothingPending;
        bool closing;
        {
            std::lock_guard lock(mutex);
            nothingPending = pending.empty();
            closing = stopping;
        }
        if (nothingPending) {
            // At the end nobody is left to hear of other processes' changes.
            return closing || refresh(announce, deadline);
        }
        std::vector<Announcement> announcements;
        std::unique_lock inOrder(announcing, deadline);
        if (!inOrder.owns_lock()) {
            retryLater();
            return false;
        }
        bool done;
        {
            std::unique_lock files(fileMutex, deadline);
            if (!files.owns_lock()) {
                retryLater();
                return false;
            }
            done = writeLocked(deadline, closing, nullptr, announcements);
        }
        if (announce)
            announceAll(std::move(announcements));
        return done;
    }

    // The body of flush, with `announcing` and fileMutex held, and the lock file when `held` is
    // given (a second descriptor of it in this process would wait for the first).
    bool writeLocked(Clock::time_point deadline, bool closing, const FileLock* held,
                     std::vector<Announcement>& announcements)
    {
        const QString path = currentPath();
        if (!Paths::ensurePrivateDirectory(QFileInfo(path).absolutePath()))
            consoleLine(QStringLiteral("Could not create the folder of %1").arg(path));
        if (!watch.isWatching())
            watch.watch(path);
        std::optional<FileLock> ownLock;
        if (!held) {
            ownLock.emplace(path + ".lock", deadline, closing ? nullptr : &cancelWaits);
            if (!ownLock->isLocked()) {
                // Writing without the lock could undo another process's keys: not at all.
                sayLockProblemOnce(path, ownLock->error());
                retryLater();
                return false;
            }
        }
        {
            std::lock_guard state(mutex);
            saidLockProblem.clear();
        }
        const bool wasFailing = readFailing();
        const FileRead read = readIfChanged(path, wasFailing ? FileStamp{} : stamp);
        if (read.status == FileRead::Failed) {
            // Says nothing of the content: never replaced while it cannot be read.
            if (!wasFailing)
                consoleLine(QStringLiteral("Could not read preferences from %1: %2; not writing it until it can be read")
                                .arg(path, read.error));
            updateStatus([&](Status& s) { s.unreadable = read.error; });
            retryLater();
            return false;
        }
        if (wasFailing)
            updateStatus([](Status& s) { s.unreadable.clear(); });
        if (read.status == FileRead::Unreadable)
            moveAside(path, read.error); // and write what is known
        std::map<QString, Pending> changes;
        QVariantMap merged;
        {
            std::lock_guard state(mutex);
            changes = pending;
            merged = read.status == FileRead::Read ? read.content : disk;
        }
        // An unreadable file was moved aside: what is known here takes its place.
        const bool mustWrite = !changes.empty() || read.status == FileRead::Unreadable;
        if (!mustWrite && read.status != FileRead::Read)
            return true;
        QVariantMap base = merged;
        for (const auto& [key, change] : changes) {
            if (change.value.isValid())
                merged.insert(key, change.value);
            else
                merged.remove(key);
        }
        bool written = false;
        FileStamp writtenStamp;
        if (mustWrite) {
            // A symbolic link is written through, and the file keeps its permissions; one the
            // user made read-only is left alone.
            const QString target = writeTarget(path);
            const QString readOnly = readOnlyReason(target);
            bool newlyReadOnly = false;
            updateStatus([&](Status& s) {
                newlyReadOnly = s.readOnly.isEmpty() && !readOnly.isEmpty();
                s.readOnly = readOnly;
            });
            if (newlyReadOnly)
                consoleLine(QStringLiteral("Preferences cannot be saved: %1; the changes wait in memory").arg(readOnly));
            QString error;
            if (readOnly.isEmpty())
                written = writeFileAtomically(target, PropertyList::toXml(merged), &error, modeToKeep(target));
            if (written) {
                writtenStamp = FileStamp::ofPath(target);
                ++writes;
                for (const QString& file : std::exchange(recoveredFiles, {}))
                    QFile::remove(file);
                updateStatus([](Status& s) { s.unwritable.clear(); });
            } else if (readOnly.isEmpty()) {
                bool firstTime = false;
                updateStatus([&](Status& s) {
                    firstTime = s.unwritable.isEmpty();
                    s.unwritable = error;
                });
                if (firstTime)
                    consoleLine(QStringLiteral("Could not write preferences to %1: %2; the changes wait in memory")
                                    .arg(path, error));
            }
        }
        const QStringList changedKeys = read.status == FileRead::Read ? differingKeys(base) : QStringList();
        std::lock_guard state(mutex);
        if (read.status == FileRead::Read) {
            stamp = read.stamp;
            announcements = takeInLocked(base, changedKeys);
        }
        if (written) {
            stamp = writtenStamp;
            disk = merged;
            for (const auto& [key, change] : changes) {
                auto it = pending.find(key);
                if (it != pending.end() && it->second.sequence == change.sequence)
                    pending.erase(it);
            }
            writeDue = Clock::now() + writeDelay;
        } else if (mustWrite) {
            retryLaterLocked();
        }
        return written || !mustWrite;
    }

    QString currentPath() const
    {
        std::lock_guard lock(mutex);
        return filePath;
    }

    void announceAll(std::vector<Announcement> announcements)
    {
        for (Announcement& announcement : announcements) {
            announcement.observers = observers.forKey(announcement.key);
            announce(announcement.observers, announcement.oldValue, {}, true);
            announce(announcement.observers, announcement.oldValue, announcement.newValue, false);
        }
    }

    void announce(const std::vector<ObserverList::ObserverPtr>& to, const QVariant& oldValue,
                  const QVariant& newValue, bool isPrior)
    {
        for (const auto& observer : to) {
            const int options = ObserverList::optionsOf(*observer);
            if (isPrior && !((options & ObservePrior) && !(options & ObserveInitial)))
                continue;
            ObserverList::call(*observer, {KeyValueChangeKind::Setting, (options & ObserveOld) ? oldValue : QVariant(),
                                           (options & ObserveNew) && !isPrior ? newValue : QVariant(), isPrior, q});
        }
    }

    // The store's thread: writes pending changes when due, retries a file it could not read,
    // and takes in other processes' writes.
    void run()
    {
        for (;;) {
            FolderWatch::Deadline due;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
                if (!pending.empty() || !status.unreadable.isEmpty())
                    due = writeDue;
            }
            const bool fileChanged = watch.wait(due);
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
            }
            if (due && Clock::now() >= *due)
                flush(true, Clock::now() + threadLockWait);
            else if (fileChanged)
                refresh(true, Clock::now() + threadLockWait);
        }
    }

    // Before this store reads `path`, the other stores of this process put their changes there.
    void synchronizeOtherStores(const QString& path)
    {
        std::lock_guard lock(storesMutex());
        for (UserDefaults* other : stores())
            if (other != q && sameFileKey(other->filePath()) == sameFileKey(path))
                other->synchronize();
    }

    static constexpr auto loadLockWait = std::chrono::seconds(2);
    static constexpr auto threadLockWait = std::chrono::seconds(1);
    static constexpr auto closingLockWait = std::chrono::milliseconds(200);
};

UserDefaults::UserDefaults(QString filePath) : d_(std::make_unique<Private>(this))
{
    d_->synchronizeOtherStores(filePath);
    {
        std::lock_guard lock(d_->mutex);
        d_->filePath = filePath;
        d_->loaded = false;
        d_->entriesKnown = false;
    }
    {
        std::lock_guard lock(storesMutex());
        stores().insert(this);
    }
    // The file is read on the store's thread: the caller goes on, and reads wait for their key.
    d_->thread = std::thread([this, filePath] {
        std::vector<Private::Announcement> corrections;
        {
            std::lock_guard inOrder(d_->announcing);
            {
                std::lock_guard files(d_->fileMutex);
                corrections = d_->loadLocked(filePath, true);
            }
            d_->announceAll(std::move(corrections));
        }
        d_->run();
    });
}

UserDefaults::~UserDefaults()
{
    lifetime_.reset();
    {
        std::lock_guard lock(storesMutex());
        stores().erase(this);
    }
    {
        std::lock_guard lock(d_->mutex);
        d_->stopping = true;
        d_->loadedChanged.notify_all();
    }
    d_->cancelWaits = true;
    d_->watch.wake();
    d_->thread.join();
    d_->cancelWaits = false;
    // Nobody is left to hear of other processes' changes. What cannot be written in a moment
    // waits beside the file for the next start.
    if (!d_->flush(false, Clock::now() + Private::closingLockWait))
        d_->saveUnsaved();
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults store(Paths::preferencesFile());
    return store;
}

void UserDefaults::reopen(const QString& filePath)
{
    d_->waitForLoad(Clock::time_point::max());
    d_->flush(true, Clock::now() + defaultLockWait());
    d_->synchronizeOtherStores(filePath);
    std::lock_guard files(d_->fileMutex);
    {
        std::lock_guard lock(d_->mutex);
        d_->filePath = filePath;
        d_->pending.clear();
        d_->disk.clear();
        d_->status = {};
    }
    d_->loadLocked(filePath);
}

QString UserDefaults::filePath() const { return d_->currentPath(); }

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::unique_lock lock(d_->mutex);
    d_->waitForKeyLocked(lock, key);
    return d_->effectiveLocked(key);
}

bool UserDefaults::boolForKey(const QString& key) const { return d_->typedValue<bool>(key, &storedBool, false); }

qint64 UserDefaults::integerForKey(const QString& key) const
{
    return d_->typedValue<qint64>(key, &storedInteger, 0);
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return d_->typedValue<double>(key, &storedDouble, 0.0);
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

std::optional<QStringList> UserDefaults::stringArrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(item.toString());
    }
    return strings;
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    if (const auto problem = PropertyList::problemWithText(key)) {
        consoleLine(QStringLiteral("Cannot store a value under a name holding %1 in the preferences").arg(*problem));
        return;
    }
    const QVariant normalized = normalizedPropertyListValue(value);
    if (value.isValid()) {
        if (const auto problem = PropertyList::problemWith(normalized)) {
            consoleLine(QStringLiteral("Cannot store %1 under \"%2\" in the preferences").arg(*problem, key));
            return;
        }
    }
    const auto observers = d_->observers.forKey(key);
    const bool wantsPrior = std::any_of(observers.cbegin(), observers.cend(), [](const auto& observer) {
        const int options = ObserverList::optionsOf(*observer);
        return (options & ObservePrior) && !(options & ObserveInitial);
    });
    if (wantsPrior) {
        QVariant current;
        {
            std::unique_lock lock(d_->mutex);
            d_->waitForKeyLocked(lock, key);
            current = d_->effectiveLocked(key);
        }
        d_->announce(observers, current, {}, true);
    }

    // The old value, the change and the new value in one locked section, so that concurrent
    // writers each report the value their own change replaced.
    QVariant oldValue;
    QVariant newValue;
    bool wasClean;
    {
        std::unique_lock lock(d_->mutex);
        d_->waitForKeyLocked(lock, key); // the replaced value is announced
        oldValue = d_->effectiveLocked(key);
        wasClean = d_->pending.empty();
        d_->pending[key] = {value.isValid() ? normalized : QVariant(), ++d_->sequence};
        // A write that failed is tried again when its retry is due, not sooner.
        if (wasClean && d_->status.unwritable.isEmpty() && d_->status.readOnly.isEmpty())
            d_->writeDue = Clock::now() + writeDelay;
        newValue = d_->effectiveLocked(key);
    }
    if (wasClean)
        d_->watch.wake();
    d_->announce(observers, oldValue, newValue, false);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(d_->mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        d_->registered.insert(it.key(), normalizedPropertyListValue(it.value()));
}

std::chrono::milliseconds UserDefaults::defaultLockWait()
{
    return onMainThread() ? std::chrono::milliseconds(500) : std::chrono::milliseconds(10000);
}

bool UserDefaults::synchronize() { return synchronize(defaultLockWait()); }

bool UserDefaults::synchronize(std::chrono::milliseconds lockWait)
{
    return d_->flush(true, Clock::now() + lockWait);
}

bool UserDefaults::modify(const QString& key, const std::function<QVariant(const QVariant&)>& change,
                          std::chrono::milliseconds lockWait)
{
    // The lock file is held from reading the file's value to writing the changed one, so that no
    // other process changes the key in between.
    const auto deadline = Clock::now() + lockWait;
    std::vector<Private::Announcement> announcements;
    QVariant oldValue;
    QVariant newValue;
    if (!d_->waitForLoad(deadline))
        return false;
    std::unique_lock inOrder(d_->announcing, deadline);
    if (!inOrder.owns_lock())
        return false;
    {
        std::unique_lock files(d_->fileMutex, deadline);
        if (!files.owns_lock())
            return false;
        const QString path = d_->currentPath();
        FileLock lock(path + ".lock", deadline);
        if (!lock.isLocked()) {
            d_->sayLockProblemOnce(path, lock.error());
            return false;
        }
        if (d_->readFailing())
            return false;
        FileStamp known;
        {
            std::lock_guard state(d_->mutex);
            known = d_->stamp;
        }
        const FileRead read = readIfChanged(path, known);
        if (read.status == FileRead::Failed || read.status == FileRead::Unreadable)
            return false; // the write below reports it
        QVariant current;
        {
            std::lock_guard state(d_->mutex);
            if (auto it = d_->pending.find(key); it != d_->pending.end())
                current = it->second.value; // this process's own change, newer than the file
            else if (read.status == FileRead::Read)
                current = read.content.value(key);
            else if (read.status == FileRead::Unchanged)
                current = d_->disk.value(key);
        }
        QVariant changed = normalizedPropertyListValue(change(current));
        if (changed.isValid()) {
            if (const auto problem = PropertyList::problemWith(changed)) {
                consoleLine(QStringLiteral("Cannot store %1 under \"%2\" in the preferences").arg(*problem, key));
                return false;
            }
        }
        {
            std::lock_guard state(d_->mutex);
            oldValue = d_->effectiveLocked(key);
            d_->pending[key] = {changed, ++d_->sequence};
            newValue = d_->effectiveLocked(key);
        }
        // A failed write keeps the change pending like any other; it is made all the same.
        d_->writeLocked(deadline, false, &lock, announcements);
    }
    const auto observers = d_->observers.forKey(key);
    d_->announce(observers, oldValue, {}, true);
    d_->announce(observers, oldValue, newValue, false);
    d_->announceAll(std::move(announcements));
    return true;
}

UserDefaults::Status UserDefaults::status() const
{
    std::unique_lock lock(d_->mutex);
    // Known once the file was read (or found unreadable), before its large values are.
    d_->loadedChanged.wait(lock, [this] { return d_->loaded || d_->entriesKnown; });
    return d_->status;
}

void UserDefaults::setStatusListener(std::function<void()> listener)
{
    std::lock_guard lock(d_->mutex);
    d_->statusListener = std::move(listener);
}

QStringList UserDefaults::takeMovedAsideFiles()
{
    QFile note(filePath() + movedAsideSuffix);
    if (!note.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray& line : note.readAll().split('\n'))
        if (!line.isEmpty())
            files.append(QFile::decodeName(line));
    note.remove();
    return files;
}

ObservationToken UserDefaults::addObserver(const QString& key, int options, ObservationCallback callback)
{
    const ObservationToken token = d_->observers.add(key, options, callback);
    if (options & ObserveInitial) {
        QVariant initial;
        {
            std::unique_lock lock(d_->mutex);
            d_->waitForKeyLocked(lock, key);
            initial = d_->effectiveLocked(key);
        }
        callback({KeyValueChangeKind::Setting, {}, (options & ObserveNew) ? initial : QVariant(), false, this});
    }
    return token;
}

void UserDefaults::removeObserver(ObservationToken token) { d_->observers.remove(token); }

QVariantMap UserDefaults::persistentDomain() const
{
    std::unique_lock lock(d_->mutex);
    d_->waitForLoadLocked(lock);
    QVariantMap result = d_->disk;
    for (const auto& [key, change] : d_->pending) {
        if (change.value.isValid())
            result.insert(key, change.value);
        else
            result.remove(key);
    }
    return result;
}

quint64 UserDefaults::writeCount() const { return d_->writes.load(); }

} // namespace Platform
