/*
 * Pref wraps an observable key for QVariant-based callers. It takes ownership of the observable,
 * relays its did-change signal as valueChanged, and routes reads, writes and resets through read_,
 * write_ and reset_.
 */
#include "Pref.h"


#include <cstdio>

namespace Prefs {

Pref::Pref(QString key, ObservableBase* observable, QObject* parent)
    : QObject(parent), key_(std::move(key)), observable_(observable)
{
    observable_->setParent(this);
    connect(observable_, &ObservableBase::objectDidChange, this, &Pref::valueChanged);
}

QVariant Pref::value() const { return read_(); }

void Pref::setValue(const QVariant& value)
{
    if (write_(value))
        return;
    // A variant with no type is reported as null in the message.
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("Cannot store a %1 in the preference \"%2\"")
                                .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "null"),
                                     key_)));
    emit valueChanged(); // bound views show the stored value again
}

void Pref::reset() { reset_(); }

} // namespace Prefs

