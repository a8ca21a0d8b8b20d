#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVideoSink>

#include <memory>

class PlayerUIView;

// The guide's looping clip for QML: creates one PlayerUIView of the bundled "welcome.mov" for its
// lifetime and sends its frames to `videoSink` (a VideoOutput's sink).
class AmbienceVid : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool hasVideo READ hasVideo CONSTANT)

public:
    explicit AmbienceVid(QObject* parent = nullptr);
    ~AmbienceVid() override;

    QVideoSink* videoSink() const { return videoSink_; }
    void setVideoSink(QVideoSink* sink);
    bool hasVideo() const;
    PlayerUIView& playerView() { return *playerView_; }

signals:
    void videoSinkChanged();

private:
    std::unique_ptr<PlayerUIView> playerView_;
    QPointer<QVideoSink> videoSink_;
};
