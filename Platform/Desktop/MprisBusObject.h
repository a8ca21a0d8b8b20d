#pragma once

#include "Platform/Desktop/MediaPlayerState.h"
#include "Platform/Desktop/MprisService.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <optional>

namespace Platform {

// The object that MprisService puts on the bus, with its two interfaces; it lives on the
// service's thread, where every bus call is made and answered.
class MprisBusObject : public QObject {
    Q_OBJECT

public:
    MprisBusObject(QString name, QString identity, QString desktopEntry, MprisService::BusProvider bus);
    ~MprisBusObject() override;

    const MediaPlayerState& state() const { return state_; }
    const QString& identity() const { return identity_; }
    const QString& desktopEntry() const { return desktopEntry_; }

    // Connects, puts the object on the bus and takes the name; emits registered().
    void connectToBus();
    void leaveBus();
    void applyState(const MediaPlayerState& state);
    void sendSeeked(double position);

    // The Metadata property of a state.
    static QVariantMap metadata(const MediaPlayerState& state);
    static QString playbackStatus(const MediaPlayerState& state);
    static qlonglong microseconds(double seconds);

signals:
    void registered(const QString& busName);
    void playRequested();
    void pauseRequested();
    void playPauseRequested();
    void stopRequested();
    void seekRequested(double offset);
    void setPositionRequested(double position);
    void raiseRequested();
    void quitRequested();
    void seeked(qlonglong position);

private:
    void propertiesChanged(const QString& interface, const QVariantMap& changed);

    QString name_;
    QString identity_;
    QString desktopEntry_;
    MprisService::BusProvider provider_;
    std::optional<QDBusConnection> bus_;
    QString busName_;
    MediaPlayerState state_;
};

} // namespace Platform
