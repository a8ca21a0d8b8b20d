#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <array>

class RecorderModel;

// The speed control of the detail sheet: shows the speed, and each press moves to the next one of
// 1×, 1.25×, 1.5×, 2×, 0.75× and back to 1×. The choice is kept in "playback_rate", applies to the
// recording playing now and to every recording started later, also after a restart.
class PlaybackSpeed : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlaybackSpeedModel)
    QML_UNCREATABLE("made by the app, not in QML")
    Q_PROPERTY(double rate READ rate NOTIFY rateChanged)
    Q_PROPERTY(QString text READ text NOTIFY rateChanged)
    Q_PROPERTY(QString description READ description NOTIFY rateChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)

public:
    static constexpr std::array<double, 5> speeds{1.0, 1.25, 1.5, 2.0, 0.75};

    explicit PlaybackSpeed(RecorderModel& recorderModel, QObject* parent = nullptr);

    double rate() const { return rate_; }
    QString text() const { return label(rate_); }
    QString description() const;
    QString accessibleName() const { return tr("재생 속도"); }

    Q_INVOKABLE void next();

    // The stored speed; anything that is not one of the offered speeds reads 1.
    static double storedRate();
    // "1×", "1.25×", "0.75×".
    static QString label(double rate);

signals:
    void rateChanged();

private:
    void apply();

    RecorderModel& recorderModel_;
    double rate_;
};
