/*
 * Holds the player state that the MPRIS object serves, and converts it to the bus's forms: seconds
 * to rounded microseconds, the status to its string, and the track to a Metadata map. connectToBus
 * exports the object with both adaptors and then takes a bus name. leaveBus undoes both, and the
 * destructor calls it. applyState swaps in a new state and, only while registered, sends one
 * PropertiesChanged signal that carries just the properties whose bus form changed.
 */
#include "Platform/Desktop/MprisBusObject.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Desktop/MprisPlayerAdaptor.h"
#include "Platform/Desktop/MprisRootAdaptor.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <cmath>

namespace Platform {

namespace {
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
} // namespace

MprisBusObject::MprisBusObject(QString name, QString identity, QString desktopEntry, MprisService::BusProvider bus)
    : name_(std::move(name)), identity_(std::move(identity)), desktopEntry_(std::move(desktopEntry)),
      provider_(std::move(bus))
{
    // The adaptors become children of this object, so they live and die with it. Registering with
    // ExportAdaptors is what puts their properties and slots on the bus.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisBusObject::~MprisBusObject() { leaveBus(); }

qlonglong MprisBusObject::microseconds(double seconds)
{
    // NaN, infinities, zero and negative values all give 0. For example, 2.5 seconds gives
    // 2500000.
    return std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1e6) : 0;
}

QString MprisBusObject::playbackStatus(const MediaPlayerState& state)
{
    switch (state.status) {
    case MediaPlayerState::Status::Playing:
        return QStringLiteral("Playing");
    case MediaPlayerState::Status::Paused:
        return QStringLiteral("Paused");
    case MediaPlayerState::Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap MprisBusObject::metadata(const MediaPlayerState& state)
{
    // Without a track, only mpris:trackid is sent, and it is set to the NoTrack path.
    if (!state.hasTrack())
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(MprisService::noTrack))}};
    return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(state.trackId))},
            {QStringLiteral("mpris:length"), microseconds(state.length)},
            {QStringLiteral("xesam:title"), state.title}};
}

void MprisBusObject::connectToBus()
{
    // Without a provider, the process's session bus is used.
    QDBusConnection bus = provider_ ? provider_() : QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        emit registered(QString());
        return;
    }
    // If registration fails, bus_ stays unset, so applyState, sendSeeked and leaveBus later do
    // nothing on the bus. registered still fires, with an empty name.
    if (!bus.registerObject(QString::fromLatin1(MprisService::objectPath), this, QDBusConnection::ExportAdaptors)) {
        consoleLine(QStringLiteral("Media controls: cannot put the player on the session bus"));
        emit registered(QString());
        return;
    }
    bus_ = bus;
    // Another process of the same name (another user's session bus is not shared) takes the plain
    // name: this one adds its process id, as the media controls expect.
    const QString plain = QStringLiteral("org.mpris.MediaPlayer2.") + name_;
    // Tries the plain name first, then the same name with .instance and the process id. For
    // example, name x and pid 4321 give org.mpris.MediaPlayer2.x.instance4321. The first name
    // taken wins.
    for (const QString& candidate : {plain, plain + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())}) {
        if (bus.registerService(candidate)) {
            busName_ = candidate;
            break;
        }
    }
    // The object stays exported even when no name could be taken, and registered then carries an
    // empty name.
    if (busName_.isEmpty())
        consoleLine(QStringLiteral("Media controls: the bus name %1 is taken").arg(plain));
    emit registered(busName_);
}

void MprisBusObject::leaveBus()
{
    // Only a registered object has anything to undo, so a second call, or one after a failed
    // connect, returns here.
    if (!bus_)
        return;
    if (!busName_.isEmpty())
        bus_->unregisterService(busName_);
    bus_->unregisterObject(QString::fromLatin1(MprisService::objectPath));
    bus_.reset();
    busName_.clear();
}

void MprisBusObject::applyState(const MediaPlayerState& state)
{
    // The new state is stored even while off the bus, so the adaptors' getters and the next diff
    // see it.
    const MediaPlayerState before = std::exchange(state_, state);
    if (!bus_)
        return;
    // Position is read when wanted, never announced; a jump is announced by Seeked.
    QVariantMap changed;
    if (before.status != state.status)
        changed.insert(QStringLiteral("PlaybackStatus"), playbackStatus(state));
    // Lengths are compared as microseconds, so differences lost to rounding do not resend
    // Metadata.
    if (before.trackId != state.trackId || before.title != state.title || microseconds(before.length) != microseconds(state.length))
        changed.insert(QStringLiteral("Metadata"), metadata(state));
    // CanPlay, CanPause and CanSeek all follow hasTrack, so they are resent together only when a
    // track appears or goes away.
    if (before.hasTrack() != state.hasTrack())
        for (const char* name : {"CanPlay", "CanPause", "CanSeek"})
            changed.insert(QString::fromLatin1(name), state.hasTrack());
    if (!changed.isEmpty())
        propertiesChanged(playerInterface, changed);
}

void MprisBusObject::sendSeeked(double position)
{
    // The position is stored even off the bus, so the Position property reads it. Seeked goes out
    // only while registered.
    state_.position = position;
    if (bus_)
        emit seeked(microseconds(position));
}

void MprisBusObject::propertiesChanged(const QString& interface, const QVariantMap& changed)
{
    // Called only while bus_ holds a connection. The signal's arguments are the interface, the
    // changed map and an empty list of invalidated names.
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(MprisService::objectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    bus_->send(signal);
}

} // namespace Platform
