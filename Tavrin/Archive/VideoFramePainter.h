#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVideoSink>

// Draws the frames given to its sink, cropped to fill the item with their aspect kept: the video
// surface of windows drawn by Qt Quick's software renderer, where VideoOutput shows nothing.
class VideoFramePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVideoSink* videoSink READ videoSink CONSTANT)

public:
    explicit VideoFramePainter(QQuickItem* parent = nullptr);

    QVideoSink* videoSink() { return &sink_; }
    void paint(QPainter* painter) override;

private:
    QVideoSink sink_;
    QImage frame_;
};
