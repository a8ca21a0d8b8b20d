#include "Pref.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include <cstdio>
#include <mutex>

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
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("Cannot store a %1 in the preference \"%2\"")
                                .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "null"),
                                     key_)));
    emit valueChanged(); // bound views show the stored value again
}

void Pref::reset() { reset_(); }

void registerQmlTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qmlRegisterUncreatableType<Pref>("Tavrin.Prefs", 1, 0, "Pref",
                                         QStringLiteral("A Pref comes from a C++ view model"));
    });
}

} // namespace Prefs

// Any program that uses Pref links this file, so QML knows the type without a call.
static void registerPrefsQmlTypesAtStartup() { Prefs::registerQmlTypes(); }
Q_COREAPP_STARTUP_FUNCTION(registerPrefsQmlTypesAtStartup)
