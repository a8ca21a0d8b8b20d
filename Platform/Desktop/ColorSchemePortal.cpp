/*
 * Follows the desktop colour scheme through the settings portal. `start` subscribes to
 * SettingChanged on a background thread, then asks for the current value on the main thread with
 * an asynchronous Read. A change heard before the Read answer wins over that answer. `settled` is
 * emitted once: after the answer, a failed read or a missing bus. `schemeChanged` is emitted only
 * when the scheme actually changes.
 */
#include "Platform/Desktop/ColorSchemePortal.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Time/Scheduler.h"

#include <QDBusArgument>
#include <QPointer>

namespace Platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

ColorSchemePortal::ColorSchemePortal(QObject* parent)
    : ColorSchemePortal([] { return QDBusConnection::sessionBus(); }, parent)
{
}

ColorSchemePortal::ColorSchemePortal(BusProvider sessionBus, QObject* parent)
    : QObject(parent), busProvider_(std::move(sessionBus))
{
    // Registered so the string-based slot connections below can carry these argument types.
    qRegisterMetaType<QDBusMessage>();
    qRegisterMetaType<QDBusError>();
}

ColorSchemePortal::Scheme ColorSchemePortal::schemeFor(const QVariant& value)
{
    QVariant inner = value;
    // Read answers can wrap the value in one or more QDBusVariant layers, and these are peeled
    // off. Only an integer 1 gives Dark. Values 0 and 2, the string "1" (even though it converts)
    // and unreadable values all give Light.
    while (inner.userType() == qMetaTypeId<QDBusVariant>())
        inner = qvariant_cast<QDBusVariant>(inner).variant();
    bool ok = false;
    const uint number = inner.toUInt(&ok);
    return ok && number == 1 && inner.userType() != QMetaType::QString ? Scheme::Dark : Scheme::Light;
}

void ColorSchemePortal::start()
{
    QPointer<ColorSchemePortal> self(this);
    // The QPointer is checked on both threads because the object can be destroyed before either
    // lambda runs.
    Scheduler::current().background([self, provider = busProvider_] {
        QDBusConnection bus = provider();
        bool subscribed = false;
        if (bus.isConnected() && self) {
            // Matched by path and interface: the portal's own name need not be looked up first.
            subscribed = bus.connect(QString(), portalPath, settingsInterface, QStringLiteral("SettingChanged"), self.data(),
                                     SLOT(onSettingChanged(QDBusMessage)));
        }
        Scheduler::current().mainAsync([self, bus, subscribed]() mutable {
            if (!self)
                return;
            if (!bus.isConnected()) {
                self->settle();
                return;
            }
            if (!subscribed)
                consoleLine(QStringLiteral("Colour scheme: cannot follow the settings portal's changes"));
            QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
            read.setArguments({appearanceNamespace, colorSchemeKey});
            bus.callWithCallback(read, self.data(), SLOT(onRead(QDBusMessage)), SLOT(onReadFailed(QDBusError)));
        });
    });
}

void ColorSchemePortal::onRead(const QDBusMessage& reply)
{
    // A change signal that arrived first carries a newer value, so the read answer is then
    // ignored.
    if (!changeHeard_ && !reply.arguments().isEmpty())
        setScheme(schemeFor(reply.arguments().constFirst()));
    settle();
}

void ColorSchemePortal::onReadFailed(const QDBusError&)
{
    // No portal, or one without this setting: the light appearance.
    settle();
}

void ColorSchemePortal::onSettingChanged(const QDBusMessage& signal)
{
    const QVariantList arguments = signal.arguments();
    if (arguments.size() != 3 || arguments.at(0).toString() != appearanceNamespace || arguments.at(1).toString() != colorSchemeKey)
        return;
    changeHeard_ = true;
    setScheme(schemeFor(arguments.at(2)));
}

void ColorSchemePortal::setScheme(Scheme scheme)
{
    if (scheme == scheme_)
        return;
    scheme_ = scheme;
    emit schemeChanged(scheme);
}

void ColorSchemePortal::settle()
{
    // Emitted only once, whichever path gets here first: the answer, its failure or a missing bus.
    if (settled_)
        return;
    settled_ = true;
    emit settled();
}

} // namespace Platform
