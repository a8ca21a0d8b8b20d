#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

#include <functional>

namespace Platform {

// The desktop's colour scheme as the settings portal tells it (org.freedesktop.portal.Settings,
// namespace org.freedesktop.appearance, key color-scheme: 1 dark, 2 light, 0 no preference).
// Read once at start and followed through SettingChanged. The bus is reached on a background
// worker and the portal asked without waiting; until it answers, and without a portal, the
// scheme is light.
class ColorSchemePortal : public QObject {
    Q_OBJECT

public:
    enum class Scheme { Light, Dark };
    Q_ENUM(Scheme)

    // Provides the session bus; called on the background worker. A disconnected one means "no bus".
    using BusProvider = std::function<QDBusConnection()>;

    explicit ColorSchemePortal(QObject* parent = nullptr);
    explicit ColorSchemePortal(BusProvider sessionBus, QObject* parent = nullptr);

    // Subscribes and asks; returns at once. settled() follows the first answer (or its absence).
    void start();
    Scheme scheme() const { return scheme_; }
    bool isSettled() const { return settled_; }

    // The scheme a color-scheme value stands for (nested variants are unwrapped).
    static Scheme schemeFor(const QVariant& value);

signals:
    void schemeChanged(Platform::ColorSchemePortal::Scheme scheme);
    void settled();

private slots:
    // SettingChanged (namespace, key, value), taken whole so that any value type is read.
    void onSettingChanged(const QDBusMessage& signal);
    void onRead(const QDBusMessage& reply);
    void onReadFailed(const QDBusError& error);

private:
    void setScheme(Scheme scheme);
    void settle();

    BusProvider busProvider_;
    Scheme scheme_ = Scheme::Light;
    bool settled_ = false;
    // A change heard before the first read's answer is newer than that answer.
    bool changeHeard_ = false;
};

} // namespace Platform
