/*
 * Paints the last frame that reached the item's sink: each new frame becomes a QImage on arrival
 * and schedules an update, and paint() draws the centred part of that image whose aspect matches
 * the item, scaled to fill it.
 */
#include "Tavrin/Archive/VideoFramePainter.h"

#include <QPainter>
#include <QVideoFrame>

VideoFramePainter::VideoFramePainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        frame_ = frame.isValid() ? frame.toImage() : QImage();
        update();
    });
}

void VideoFramePainter::paint(QPainter* painter)
{
    if (frame_.isNull() || width() <= 0 || height() <= 0)
        return;
    // The part of the frame with the item's aspect, centred.
    const QSizeF item(width(), height());
    const QSizeF shown = item.scaled(frame_.size(), Qt::KeepAspectRatio);
    const QRectF source(QPointF((frame_.width() - shown.width()) / 2, (frame_.height() - shown.height()) / 2), shown);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(0, 0), item), frame_, source);
}
