/*
 * Checks that VideoFramePainter paints the latest frame from its video sink scaled to cover the
 * item, with the aspect ratio kept and the sides cropped. It also checks that the painter draws
 * nothing before a frame arrives or after an empty one. A banded frame gives each column range a
 * known colour. A helper paints the item onto a transparent canvas and collects the distinct
 * colours, so the bands that survive show how the frame was cropped.
 */
#include "Tavrin/Archive/VideoFramePainter.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// A 40 x 20 frame: red, blue and green bands of 10, 20 and 10 columns.
QVideoFrame bandedFrame()
{
    // The bands are drawn on a QImage so setPixel can place them; Format_ARGB32 keeps each pixel
    // as one 32-bit word, whose bytes on a little-endian machine run B, G, R, A, the layout of the
    // BGRA8888 frame below.
    QImage image(40, 20, QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            image.setPixel(x, y, x < 10 ? qRgb(255, 0, 0) : x < 30 ? qRgb(0, 0, 255) : qRgb(0, 255, 0));
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    // If the frame cannot be mapped for writing, an invalid frame is returned, which the test's
    // isValid assertion then catches.
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), std::size_t(image.width() * 4));
    frame.unmap();
    return frame;
}

QSet<QRgb> colours(VideoFramePainter& item)
{
    // The canvas is exactly the item's size and starts transparent, so any area the painter leaves
    // untouched shows up as qRgba(0, 0, 0, 0).
    QImage canvas(int(item.width()), int(item.height()), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    item.paint(&painter);
    // The painter must end before the pixels are read, so the readback sees the finished drawing.
    painter.end();
    QSet<QRgb> seen;
    for (int x = 0; x < canvas.width(); ++x)
        for (int y = 0; y < canvas.height(); ++y)
            seen.insert(canvas.pixel(x, y));
    return seen;
}

} // namespace

// The frame fills the item with its aspect kept: what sticks out at the sides is cut off.
TEST(VideoFramePainterTest, FramesFromTheSinkFillTheItemCropped)
{
    VideoFramePainter item;
    item.setSize({10, 10});
    EXPECT_EQ(colours(item), QSet<QRgb> {qRgba(0, 0, 0, 0)}) << "nothing before the first frame";
    const QVideoFrame frame = bandedFrame();
    ASSERT_TRUE(frame.isValid());
    item.videoSink()->setVideoFrame(frame);
    // The cover scale is the larger of width/40 and height/20; at 10x10 it is 0.5, so the frame
    // becomes 20x10 and the middle 10 columns show source columns 10 to 30, all blue; 20x20 gives
    // scale 1 and the same columns; 5x10 gives 0.5 and source columns 15 to 25.
    for (const QSizeF size : {QSizeF(10, 10), QSizeF(20, 20), QSizeF(5, 10)})  {
        item.setSize(size);
        EXPECT_EQ(colours(item), QSet<QRgb> {qRgb(0, 0, 255)}) << size.width() << "x" << size.height();
    }
    item.setSize({40, 20}); // the frame's own aspect: all of it
    EXPECT_EQ(colours(item), (QSet<QRgb> {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0)}));
    // A default-constructed QVideoFrame is invalid, and setting it must take the painter back to
    // drawing nothing.
    item.videoSink()->setVideoFrame(QVideoFrame());
    EXPECT_EQ(colours(item), QSet<QRgb> {qRgba(0, 0, 0, 0)}) << "an empty frame clears the surface";
}
