#pragma once
// A camera's frame buffer: RGB888 images of the frame size (the RgbFrame
// layout, top-down rows padded to 4 bytes). Each frame goes into a buffer that
// nobody else holds and then becomes the current frame, so a view keeps the
// frame it shows by sharing its image instead of copying 60 MB a frame, and
// the next frame goes into the other buffer. A buffer still held when its turn
// comes (a view that took no newer frame, a kept image) stays with its holder
// and a fresh one takes its place. GUI thread only.

#include <QImage>

#include <cstddef>
#include <cstdint>

class FrameBuffer {
public:
    // A black current frame of this size; the other buffer comes with the first frame.
    void allocate(int width, int height);
    // Lets both buffers go.
    void clear();
    bool empty() const { return m_current.isNull(); }
    // Bytes of one frame.
    std::size_t size() const { return m_current.isNull() ? 0 : std::size_t(m_current.sizeInBytes()); }
    QSize frameSize() const { return m_current.size(); }

    // The current frame. `bits` is for the frame steps that work in place
    // before the frame is handed on: a frame someone shares is copied first.
    const uint8_t* data() const { return m_current.constBits(); }
    uint8_t* bits() { return m_current.bits(); }
    // The current frame as an image; a copy of it shares the pixels.
    const QImage& image() const { return m_current; }

    // Where the next frame goes (null while empty); `commit` makes it current.
    uint8_t* next();
    void commit();

private:
    QImage m_current, m_next;
};
