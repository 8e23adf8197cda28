#include "app/camera/FrameBuffer.h"

#include <utility>

void FrameBuffer::allocate(int width, int height)
{
    m_next = QImage();
    m_current = QImage(width, height, QImage::Format_RGB888);
    if (!m_current.isNull())
        m_current.fill(0);
}

void FrameBuffer::clear()
{
    m_current = QImage();
    m_next = QImage();
}

uint8_t* FrameBuffer::next()
{
    if (m_current.isNull())
        return nullptr;
    // Writing into a buffer another image shares would change the frame it
    // holds (or, through bits(), copy it first): that one is left to its holder.
    if (m_next.size() != m_current.size() || !m_next.isDetached())
        m_next = QImage(m_current.size(), QImage::Format_RGB888);
    return m_next.bits();
}

void FrameBuffer::commit() { std::swap(m_current, m_next); }
