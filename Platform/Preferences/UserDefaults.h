#pragma once

#include "Platform/Preferences/KeyValueObserving.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// The standard preference store: an XML property list on disk plus an in-memory registration
// domain. Values are QVariants of bool, qint64, double, QString, QDateTime (UTC, years 1 to 9999;
// the file keeps whole seconds), QByteArray, QVariantList and QVariantMap.
//
// Thread-safe, and shared by every process that opens the same file. A write changes memory and
// returns; the store's own thread writes the file soon after, one write for a burst of changes,
// merging only the keys changed here into the file's current content under a lock file beside it
// (preferences.plist.lock), so that no process undoes another's keys. Changes that another process
// writes are picked up and reach observers like changes made on another thread. Observers are
// called on the thread that made the change; for another process's changes, the store's thread.
//
// The file is read on the store's thread: opening returns at once, and a read (or a change,
// whose replaced value is announced) waits until its key is known. The small entries of a file in
// the store's own layout are known as soon as it is read; large values (an identity of every
// recording) once the whole file is parsed.
//
// Nothing is written without the lock, and no caller waits for it without end: a change that
// cannot be written (lock held elsewhere, file unreadable for a passing reason, disk full, file
// made read-only) stays in memory, is tried again every few seconds, and is saved beside the file
// for the next start when the store closes without it. Only a file that does not parse is moved
// aside (preferences.plist.corrupt-<time>); a file that cannot be read is never replaced.
class UserDefaults {
public:
    explicit UserDefaults(QString filePath);
    // Writes what is still pending.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process-wide store at Paths::preferencesFile().
    static UserDefaults& standard();
    // Points the store at another file, dropping the persistent values in memory (tests); what is
    // pending goes to the old file first. Registered defaults and observers stay.
    void reopen(const QString& filePath);
    QString filePath() const;

    QVariant objectForKey(const QString& key) const; // invalid when absent
    // The typed getters read the stored value when it converts, otherwise the registered default
    // when that converts, otherwise false, 0, 0.0, an empty string or none. A Bool is a boolean
    // or a number that is exactly 0 or 1 (the rule of the typed keys too); an integer is a
    // boolean, an integer, a real with a whole part in range (cut toward zero) or decimal text.
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString& key) const;
    std::optional<QStringList> stringArrayForKey(const QString& key) const;

    // An invalid value removes the entry. A value the file cannot hold (see
    // PropertyList::problemWith) is refused with a console line and the entry is left as it was.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key) { setObject(value, key); }
    void setInteger(qint64 value, const QString& key) { setObject(QVariant::fromValue<qint64>(value), key); }
    void setDouble(double value, const QString& key) { setObject(value, key); }
    void removeObject(const QString& key) { setObject(QVariant(), key); }

    void registerDefaults(const QVariantMap& defaults);

    // Puts every change made so far on disk before it returns, and picks up changes that other
    // processes wrote. False when the file could not be written, or when the lock was not had
    // within the wait (defaultLockWait(), or `lockWait`); the changes are then tried again
    // later. Safe from any thread.
    bool synchronize();
    bool synchronize(std::chrono::milliseconds lockWait);
    // How long synchronize() waits for the lock: half a second on the app's main thread, so that
    // the window keeps answering, ten seconds elsewhere.
    static std::chrono::milliseconds defaultLockWait();

    // Changes one value from what the file holds now to change(value) (invalid: absent), holding
    // the lock from reading to writing, so that two processes changing a collection both keep
    // their part and never act on the same old value. False, with nothing changed, when the lock
    // or the file could not be had; otherwise the change is made even when the write fails, like
    // setObject's.
    bool modify(const QString& key, const std::function<QVariant(const QVariant& current)>& change,
                std::chrono::milliseconds lockWait = defaultLockWait());

    // What keeps changes from reaching the disk; each is empty when nothing does.
    struct Status {
        QString unreadable; // why the file cannot be read: nothing is written until it can
        QString unwritable; // why the last write failed: the changes wait in memory
        QString readOnly;   // why the file is not to be written: the user made it read-only
        bool operator==(const Status&) const = default;
    };
    Status status() const; // once the file was read (its large values may still be parsed)
    // Called on any thread after status() changed; an empty one stops the calls.
    void setStatusListener(std::function<void()> listener);
    // The damaged files that stores moved aside (in this or another process) since the last call,
    // each told once.
    QStringList takeMovedAsideFiles();

    // Options are ObservingOption bits. With ObserveInitial the callback runs once before this
    // returns; prior notices are sent only when ObservePrior is asked for without ObserveInitial.
    ObservationToken addObserver(const QString& key, int options, ObservationCallback callback);
    // Once this returns, the callback is not called again, and no call of it on another thread is
    // still running.
    void removeObserver(ObservationToken token);

    // Expires when the store is destroyed, so that holders of a plain pointer can tell.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

    // Persistent values only: the file's content with the changes not yet written.
    QVariantMap persistentDomain() const;

    // Changes reach the disk this long after the first of a burst (or once the file is free).
    static constexpr std::chrono::milliseconds writeDelay{50};
    // How many times this store has replaced the file.
    quint64 writeCount() const;

private:
    class Private;
    std::unique_ptr<Private> d_;
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

// Normalises a value to the store's value types (int -> qint64, QDateTime -> UTC, ...).
QVariant normalizedPropertyListValue(const QVariant& value);

// The stored value as a Bool: a boolean, or a number that is exactly 0 or 1; none otherwise.
std::optional<bool> storedBool(const QVariant& value);
// A real as an integer, cut toward zero; none when it is not finite or out of the 64-bit range.
std::optional<qint64> wholePart(double value);

} // namespace Platform
