#pragma once

#include "BaseChange.h"
#include "ObservationOption.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace Prefs::detail {

// The shared state of one watched entry. The store and lifetime ties hold it weakly, and
// invalidation waits for a delivery in progress on another thread, so no callback runs once
// invalidate() returned.
class KeyObservationState : public std::enable_shared_from_this<KeyObservationState> {
public:
    using Callback = std::function<void(const BaseChange&)>;

    KeyObservationState(Platform::UserDefaults& object, QString key, Callback callback);

    void start(ObservationOptions options);
    void invalidate();
    void tieToLifetime(QObject* other);
    void removeLifetimeTie();
    bool isObserving() const;
    const QString& key() const { return key_; }

    void deliver(const QString& keyPath, const Platform::UserDefaults* object, const Platform::KeyValueChange* change);

private:
    Platform::UserDefaults* objectIfAlive() const;

    std::recursive_mutex deliveryMutex_; // held while the callback runs
    mutable std::mutex mutex_;
    Platform::UserDefaults* object_;
    std::weak_ptr<const void> objectLifetime_;
    const QString key_;
    const Callback callback_;
    bool isObserving_ = false;
    std::optional<Platform::ObservationToken> token_;
    QMetaObject::Connection lifetimeAssociation_;
};

} // namespace Prefs::detail
