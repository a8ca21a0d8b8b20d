#pragma once

#include "Observable.h"
#include "VariantConversion.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <functional>

namespace Prefs {

// What QML views bind to for one typed key: `value` reads the key, assigning it writes the key,
// and valueChanged follows every change of the key made anywhere in the app.
//     Prefs::Pref* useFaceId = new Prefs::Pref(Prefs::Keys::use_face_id(), viewModel);
class Pref : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A Pref comes from a C++ view model")
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString key READ key CONSTANT)

public:
    template <class Value>
    explicit Pref(const Key<Value>& key, QObject* parent = nullptr)
        : Pref(key.name(), new Observable<Value>(key), parent)
    {
        auto* observable = static_cast<Observable<Value>*>(observable_);
        read_ = [observable] { return VariantConversion<Value>::toVariant(observable->value()); };
        write_ = [observable](const QVariant& variant) {
            auto value = VariantConversion<Value>::fromVariant(variant);
            if (value)
                observable->setValue(*value);
            return value.has_value();
        };
        reset_ = [observable] { observable->key().reset(); };
    }

    QVariant value() const;
    // A value that does not convert to the key's type is refused with a console line.
    void setValue(const QVariant& value);
    QString key() const { return key_; }
    // Removes the entry, so the key reads its default.
    Q_INVOKABLE void reset();

signals:
    void valueChanged();

private:
    Pref(QString key, ObservableBase* observable, QObject* parent);

    QString key_;
    ObservableBase* observable_;
    std::function<QVariant()> read_;
    std::function<bool(const QVariant&)> write_;
    std::function<void()> reset_;
};

} // namespace Prefs
