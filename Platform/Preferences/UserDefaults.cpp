#include "Platform/Preferences/UserDefaults.h"

#include "Platform/Desktop/Heap.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Preferences/FileLock.h"
#include "Platform/Preferences/FileStamp.h"
#include "Platform/Preferences/FolderWatch.h"
#include "Platform/Preferences/ObserverList.h"
#include "Platform/Preferences/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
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

// What reading the file found.
struct FileRead {
    enum Status { Unchanged, Absent, Read, Unreadable } status = Unchanged;
    QVariantMap content;
    FileStamp stamp;
    qint64 size = 0;
    QString error;
};

// A file whose reading leaves enough freed memory behind to hand back to the system.
constexpr qint64 largeFile = 1 << 20;

// Reads the file unless it is still the version with stamp `known`. A file replaced meanwhile
// is read whole, old or new: writers only ever rename complete files into place.
FileRead readIfChanged(const QString& path, const FileStamp& known)
{
    FileRead result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            result.status = known.exists ? FileRead::Absent : FileRead::Unchanged;
            return result;
        }
        result.status = FileRead::Unreadable;
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    QFile file;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        result.status = FileRead::Unreadable;
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return result;
    }
    result.stamp = FileStamp::of(status);
    result.size = status.st_size;
    if (known.exists && result.stamp == known)
        return result;
    const auto parsed = PropertyList::fromXml(file.readAll());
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
    std::chrono::steady_clock::time_point writeDue;
    bool stopping = false;
    QVariantMap registered;
    ObserverList observers;
    std::atomic<quint64> writes{0};

    // Disk work: one at a time in this process; the lock file orders the processes.
    std::mutex fileMutex;
    // Held from taking in a version of the file until its changes are announced, so that they
    // are announced in the order the versions came. Recursive: a callback may synchronize.
    std::recursive_mutex announcing;
    FileStamp stamp; // of the version `disk` came from
    bool writeFailing = false;
    FolderWatch watch;
    std::thread thread;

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
            std::lock_guard lock(mutex);
            values = valuesLocked(key);
        }
        if (auto value = convert(values.first))
            return *value;
        if (auto value = convert(values.second))
            return *value;
        return fallback;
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

    static void moveAside(const QString& path, const QString& problem)
    {
        const QString aside = path + ".corrupt-" +
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
        const bool moved = QFile::rename(path, aside);
        consoleLine(QStringLiteral("Preferences file %1 is unreadable (%2); %3, starting with empty preferences")
                        .arg(path, problem,
                             moved ? QStringLiteral("moved it aside to ") + aside
                                   : QStringLiteral("could not move it aside")));
    }

    // Reads `path` into an empty store. Called with fileMutex held.
    void loadLocked(const QString& path)
    {
        Paths::ensurePrivateDirectory(QFileInfo(path).absolutePath()); // watched from the start
        removeAbandonedTemporaryFiles(path);
        watch.watch(path);
        FileRead read = readIfChanged(path, {});
        if (read.status == FileRead::Unreadable) {
            // Look again while no other process writes; move aside what is still unreadable.
            FileLock lock(path + ".lock");
            read = readIfChanged(path, {});
            if (read.status == FileRead::Unreadable)
                moveAside(path, read.error);
        }
        std::lock_guard lock(mutex);
        stamp = read.status == FileRead::Read ? read.stamp : FileStamp{};
        disk = read.status == FileRead::Read ? read.content : QVariantMap();
        if (read.size > largeFile)
            Heap::trim(); // the file's text and the reader's buffers are gone
    }

    // Keys whose value differs between what is known and `content`. Called with fileMutex held,
    // which keeps `disk` as it is; the comparison runs without blocking readers and writers.
    QStringList differingKeys(const QVariantMap& content) const
    {
        QStringList keys;
        for (auto it = disk.cbegin(); it != disk.cend(); ++it) {
            const auto other = content.constFind(it.key());
            if (other == content.cend() || other.value() != it.value())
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

    // Reads the file when another process changed it, and announces what changed.
    void refresh(bool announce)
    {
        std::vector<Announcement> announcements;
        std::unique_lock inOrder(announcing);
        {
            std::lock_guard files(fileMutex);
            const QString path = currentPath();
            const FileRead read = readIfChanged(path, stamp);
            if (read.status != FileRead::Read)
                return; // gone or unreadable: the next locked write looks again
            const QStringList changedKeys = differingKeys(read.content);
            std::lock_guard lock(mutex);
            stamp = read.stamp;
            announcements = takeInLocked(read.content, changedKeys);
        }
        if (announce)
            announceAll(std::move(announcements));
    }

    // Merges the pending changes into the file's current content under the lock file and writes
    // the result. False when the file could not be written.
    bool flush(bool announce)
    {
        bool nothingPending;
        bool closing;
        {
            std::lock_guard lock(mutex);
            nothingPending = pending.empty();
            closing = stopping;
        }
        if (nothingPending) {
            if (!closing) // at the end nobody is left to hear of other processes' changes
                refresh(announce);
            return true;
        }
        std::vector<Announcement> announcements;
        bool done = true;
        std::unique_lock inOrder(announcing);
        {
            std::lock_guard files(fileMutex);
            const QString path = currentPath();
            if (!Paths::ensurePrivateDirectory(QFileInfo(path).absolutePath()))
                consoleLine(QStringLiteral("Could not create the folder of %1").arg(path));
            if (!watch.isWatching())
                watch.watch(path);
            FileLock lock(path + ".lock");
            if (!lock.isLocked())
                consoleLine(QStringLiteral("Could not lock %1.lock: %2; writing without the lock")
                                .arg(path, lock.error()));
            const FileRead read = readIfChanged(path, stamp);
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
                QString error;
                written = writeFileAtomically(path, PropertyList::toXml(merged), &error);
                if (written) {
                    writtenStamp = FileStamp::ofPath(path);
                    ++writes;
                    writeFailing = false;
                } else if (!writeFailing) {
                    writeFailing = true;
                    consoleLine(QStringLiteral("Could not write preferences to %1: %2").arg(path, error));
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
                writeDue = std::chrono::steady_clock::now() + writeDelay;
            } else if (mustWrite) {
                writeDue = std::chrono::steady_clock::now() + failedWriteRetry;
            }
            done = written || !mustWrite;
        }
        if (announce)
            announceAll(std::move(announcements));
        return done;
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

    // The store's thread: writes pending changes when due, and takes in other processes' writes.
    void run()
    {
        for (;;) {
            FolderWatch::Deadline due;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
                if (!pending.empty())
                    due = writeDue;
            }
            const bool fileChanged = watch.wait(due);
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
            }
            if (due && std::chrono::steady_clock::now() >= *due)
                flush(true);
            else if (fileChanged)
                refresh(true);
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
};

UserDefaults::UserDefaults(QString filePath) : d_(std::make_unique<Private>(this))
{
    d_->synchronizeOtherStores(filePath);
    {
        std::lock_guard files(d_->fileMutex);
        {
            std::lock_guard lock(d_->mutex);
            d_->filePath = filePath;
        }
        d_->loadLocked(filePath);
    }
    {
        std::lock_guard lock(storesMutex());
        stores().insert(this);
    }
    d_->thread = std::thread([this] { d_->run(); });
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
    }
    d_->watch.wake();
    d_->thread.join();
    d_->flush(false); // nobody is left to hear of other processes' changes
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults store(Paths::preferencesFile());
    return store;
}

void UserDefaults::reopen(const QString& filePath)
{
    d_->flush(true);
    d_->synchronizeOtherStores(filePath);
    std::lock_guard files(d_->fileMutex);
    {
        std::lock_guard lock(d_->mutex);
        d_->filePath = filePath;
        d_->pending.clear();
        d_->disk.clear();
    }
    d_->loadLocked(filePath);
}

QString UserDefaults::filePath() const { return d_->currentPath(); }

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard lock(d_->mutex);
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
            std::lock_guard lock(d_->mutex);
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
        std::lock_guard lock(d_->mutex);
        oldValue = d_->effectiveLocked(key);
        wasClean = d_->pending.empty();
        d_->pending[key] = {value.isValid() ? normalized : QVariant(), ++d_->sequence};
        if (wasClean)
            d_->writeDue = std::chrono::steady_clock::now() + writeDelay;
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

bool UserDefaults::synchronize() { return d_->flush(true); }

ObservationToken UserDefaults::addObserver(const QString& key, int options, ObservationCallback callback)
{
    const ObservationToken token = d_->observers.add(key, options, callback);
    if (options & ObserveInitial) {
        QVariant initial;
        {
            std::lock_guard lock(d_->mutex);
            initial = d_->effectiveLocked(key);
        }
        callback({KeyValueChangeKind::Setting, {}, (options & ObserveNew) ? initial : QVariant(), false, this});
    }
    return token;
}

void UserDefaults::removeObserver(ObservationToken token) { d_->observers.remove(token); }

QVariantMap UserDefaults::persistentDomain() const
{
    std::lock_guard lock(d_->mutex);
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
