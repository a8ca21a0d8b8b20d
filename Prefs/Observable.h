#pragma once

#include "Key.h"
#include "UserDefaultsKeyObservation2.h"

#include <QObject>

#include <memory>

namespace Prefs {

// The signals of an observable key, always emitted on the main thread, once per change of the
// key wherever it was made. The subscription ends with the object.
class ObservableBase : public QObject {
    Q_OBJECT

public:
    ~ObservableBase() override;

signals:
    // Before the change when it is made on the main thread, soon after it otherwise.
    void objectWillChange();
    // After the change: the time for bindings to read the new value.
    void objectDidChange();

protected:
    ObservableBase(const AnyKey& key, QObject* parent);

private:
    struct Relay;
    std::shared_ptr<Relay> relay_;
    UserDefaultsKeyObservation2 subscription_;
};

// An observable holding one typed key and its subscription.
template <class Value> class Observable : public ObservableBase {
public:
    explicit Observable(const Key<Value>& key, QObject* parent = nullptr) : ObservableBase(key, parent), key_(key) {}

    const Key<Value>& key() const { return key_; }
    Value value() const { return key_.read(); }
    void setValue(const Value& value) { key_.write(value); }

private:
    Key<Value> key_;
};

} // namespace Prefs
