#pragma once
// The canvas of the live and still views: paints the image, the region
// rectangles (live view only), the measurement shapes and the watermark, and
// feeds mouse events to the rectangles and the measurement manager.

#include "app/view/ViewTypes.h"
#include "app/view/ZvWidget.h"

#include <QRect>

class ZvAuxRect;

class ZvPresentWidget : public ZvWidget {
    Q_OBJECT
public:
    explicit ZvPresentWidget(bool auxRectsEnabled, QWidget* parent = nullptr);
    ~ZvPresentWidget() override;

    void setImage(const QImage& img);
    // One 24-bit top-down frame with rows padded to 4 bytes; ignored unless
    // its size is the canvas image size.
    void showFrame(const uchar* data, int width, int height);
    // A grey image of this size; no repaint.
    void resetImage(int width, int height);
    void setWatermark(const QString& text);
    // A line of text over the middle of the canvas (empty: none).
    void setNotice(const QString& text);
    QString notice() const { return m_notice; }
    QRgb pixelAt(int x, int y) const;
    ZvAuxRect* auxRectAt(QPoint p) const;
    // The rectangle of a type (1 white balance, 2 black balance, 3 auto exposure); null otherwise.
    ZvAuxRect* auxRect(int type) const;
    bool auxRectsEnabled() const { return m_auxRectsEnabled; }

signals:
    void auxRectChanged(QRect newRect, eAuxRectType type);
    void auxRectChangedFini(QRect newRect, eAuxRectType type);

protected:
    void takeImageSize(const QSize& size) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPoint eventPoint(QMouseEvent* event) const;
    // The image as painted: a large one reduced to about the pixels the zoom
    // shows (null: the image itself).
    const QImage& shown();

    bool m_auxRectsEnabled;
    bool m_dragging = false;
    ZvAuxRect* m_wbRect = nullptr;
    ZvAuxRect* m_bbRect = nullptr;
    ZvAuxRect* m_aeRect = nullptr;
    ZvAuxRect* m_currentRect = nullptr;
    QString m_notice;
    QImage m_shown;        // the reduced image, in the order of the screen (RGB32)
    int m_shownFactor = 0; // the reduction m_shown has
    qint64 m_shownKey = 0; // the cache key of the image it was made from
};
