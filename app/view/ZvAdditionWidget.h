#pragma once
// The live picture shown small over the extended-depth view; the user drags
// it to any corner of the canvas. It announces the corner under the mouse
// while dragging and the corner it was dropped in.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

// Overlay corners.
enum ePOS { POS_NONE = -1, POS_TOP_LEFT = 1, POS_TOP_RIGHT = 3, POS_BOTTOM_LEFT = 6, POS_BOTTOM_RIGHT = 8 };

class ZvAdditionWidget : public QWidget {
    Q_OBJECT
public:
    ZvAdditionWidget(QWidget* parent, int position);

    // One 24-bit frame with rows padded to 4 bytes.
    void setImage(const uchar* data, int width, int height);
    int position() const { return m_position; }
    const QImage& image() const { return m_image; }

signals:
    void regionWillChange(QRect rect);
    void regionDidChange(ePOS position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_position;
    QImage m_image;
    QSize m_imageSize{-1, -1};
};
