#pragma once

#include "Platform/Preferences/UserDefaults.h"
#include "Prefs/PreferencesStatus.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The standard preferences' health (unreadable file, failed writes) as the QML singleton
// PreferencesStatus, one per process.
struct PreferencesStatusSingleton {
    Q_GADGET
    QML_FOREIGN(Prefs::PreferencesStatus)
    QML_NAMED_ELEMENT(PreferencesStatus)
    QML_SINGLETON

public:
    static Prefs::PreferencesStatus* create(QQmlEngine*, QJSEngine*)
    {
        static auto* status = new Prefs::PreferencesStatus(Platform::UserDefaults::standard());
        QJSEngine::setObjectOwnership(status, QJSEngine::CppOwnership);
        return status;
    }
};
