#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Platform {

class UserDefaults;

// Key-value observing options, with the bit values of the platform they stand in for.
enum ObservingOption : int {
    ObserveNew = 0x01,
    ObserveOld = 0x02,
    ObserveInitial = 0x04,
    ObservePrior = 0x08,
};

enum class KeyValueChangeKind { Setting = 1 };

struct KeyValueChange {
    KeyValueChangeKind kind = KeyValueChangeKind::Setting;
    QVariant oldValue; // invalid when absent or not asked for
    QVariant newValue; // invalid when absent, not asked for, or in a prior notice
    bool isPrior = false;
    const UserDefaults* object = nullptr; // the notifying store
};

using ObservationToken = quint64;
using ObservationCallback = std::function<void(const KeyValueChange&)>;

// The standard preference store: an XML property list on disk plus an in-memory registration
// domain. Values are QVariants of bool, qint64, double, QString, QDateTime (UTC, years 1 to 9999;
// the file keeps whole seconds), QByteArray, QVariantList and QVariantMap. Thread-safe; observers
// are called on the writing thread.
class UserDefaults {
public:
    explicit UserDefaults(QString filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process-wide store at Paths::preferencesFile().
    static UserDefaults& standard();
    // Points the store at another file, dropping the persistent values in memory (tests).
    // Registered defaults and observers stay.
    void reopen(const QString& filePath);
    QString filePath() const;

    QVariant objectForKey(const QString& key) const; // invalid when absent
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString& key) const;
    std::optional<QStringList> stringArrayForKey(const QString& key) const;

    // An invalid value removes the entry. A value the file cannot hold (see
    // PropertyList::isRepresentable) is refused with a console line and the entry is left as it was.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key) { setObject(value, key); }
    void setInteger(qint64 value, const QString& key) { setObject(QVariant::fromValue<qint64>(value), key); }
    void setDouble(double value, const QString& key) { setObject(value, key); }
    void removeObject(const QString& key) { setObject(QVariant(), key); }

    void registerDefaults(const QVariantMap& defaults);

    // Puts every change made so far on disk before it returns, and picks up changes that other
    // processes wrote. False when the file could not be written. Safe from any thread.
    bool synchronize();

    // Options are ObservingOption bits. With ObserveInitial the callback runs once before this
    // returns; prior notices are sent only when ObservePrior is asked for without ObserveInitial.
    ObservationToken addObserver(const QString& key, int options, ObservationCallback callback);
    void removeObserver(ObservationToken token);

    // Expires when the store is destroyed, so that holders of a plain pointer can tell.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

    // Persistent values only, as stored in the file.
    QVariantMap persistentDomain() const;

private:
    struct Observer {
        QString key;
        int options;
        ObservationCallback callback;
    };
    QVariant effectiveValueLocked(const QString& key) const;
    std::vector<std::pair<int, ObservationCallback>> observersFor(const QString& key) const;
    void loadLocked();
    void removeAbandonedTemporaryFilesLocked() const;
    bool persistLocked();

    mutable std::recursive_mutex mutex_;
    QString filePath_;
    QVariantMap persistent_;
    QVariantMap registered_;
    std::map<ObservationToken, Observer> observers_;
    ObservationToken nextToken_ = 1;
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

// Normalises a value to the store's value types (int -> qint64, QDateTime -> UTC, ...).
QVariant normalizedPropertyListValue(const QVariant& value);

} // namespace Platform
