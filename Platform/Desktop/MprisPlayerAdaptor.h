/*
 * Declares the MPRIS Player adaptor. Each Q_PROPERTY maps a bus property to a getter, and each
 * public slot becomes a bus method. Rate, MinimumRate, MaximumRate and Volume always read 1.0, and
 * writes to them are dropped. CanGoNext and CanGoPrevious read false and CanControl reads true,
 * while CanPlay, CanPause and CanSeek follow hasTrack. Next, Previous and OpenUri accept the call
 * and do nothing.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace Platform {

class MprisBusObject;

// org.mpris.MediaPlayer2.Player: the state, the track and the controls of one player; times in
// microseconds. One track at a time: no next or previous, one speed and one volume.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ hasTrack)
    Q_PROPERTY(bool CanPause READ hasTrack)
    Q_PROPERTY(bool CanSeek READ hasTrack)
    Q_PROPERTY(bool CanControl READ yes)

public:
    // The adaptor becomes a child of object and keeps the pointer for every read, so it cannot
    // outlive it.
    explicit MprisPlayerAdaptor(MprisBusObject* object);

    QString playbackStatus() const;
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const;
    double volume() const { return 1.0; }
    void setVolume(double) {}
    qlonglong position() const;
    bool no() const { return false; }
    bool yes() const { return true; }
    bool hasTrack() const;

public slots:
    void Next() {}
    void Previous() {}
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString&) {}

signals:
    // Carries the new position in microseconds.
    void Seeked(qlonglong Position);

private:
    MprisBusObject* object_;
};

} // namespace Platform
