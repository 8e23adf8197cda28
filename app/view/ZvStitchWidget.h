#pragma once
// The canvas of the stitching view. During a run it shows the part of the
// growing mosaic around the camera's place, rendered by the processor at
// screen size, with the live frame on top, framed in the colour of its
// registration quality, and a sharpness bar. In track mode the visible part
// follows the frame and drives the view's scroll bars. When the run ends it
// copies the finished mosaic out as an ordinary image. GUI thread only: the
// processor's threads never call it.

#include "app/view/ZvWidget.h"

#include <QColor>
#include <QFont>
#include <QRect>

#include <memory>

class CZvProcessor;

class ZvStitchWidget : public ZvWidget {
    Q_OBJECT
public:
    explicit ZvStitchWidget(QWidget* parent = nullptr);
    ~ZvStitchWidget() override;

    void resetCanvas(int width, int height);
    void setTrackMode(const bool& on);
    bool trackMode() const { return m_trackMode; }
    void setProcessor(std::shared_ptr<CZvProcessor> processor);
    bool hasProcessor() const { return m_processor != nullptr; }
    // The processor reported that the mosaic grows (events 3 to 5).
    void setExpanding(bool on);
    bool isExpanding() const { return m_expand; }
    // One 24-bit frame (rows padded to 4 bytes); only while a run is shown.
    void showLiveFrame(const uchar* data, int width, int height);
    void showStitchImage(const void* data, int outW, int outH, int curW, int curH, int posX, int posY, int quality,
                         float sharpness, int bupdate, int bsize);
    void finishRun();
    // Zoom and scroll: at once when idle, with the next result during a run.
    void setZoom(double s);
    void setOffsetX(int x);
    void setOffsetY(int y);

    bool isRunning() const { return m_running; }
    QRect visibleRegion() const { return m_visibleRegion; }
    QColor frameColour() const { return m_frameColour; }
    float sharpness() const { return m_sharpness; }
    QPoint framePos() const { return m_framePos; }
    const QImage& viewImage() const { return m_viewImage; }

signals:
    void canvasSizeChanged(double scale);
    void trackModeChanged(bool);
    void changeVerScrollValue(int);
    void changeHorScrollValue(int);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void updateVisibleRegion();
    QPoint eventPoint(QMouseEvent* event) const;

    QImage m_liveImage;
    QPoint m_framePos{0, 0};
    QSize m_frameSize{-1, -1};
    QImage m_viewImage;
    QRect m_visibleRegion;
    bool m_trackMode = false;
    bool m_repaintPending = false;
    bool m_running = false;
    QColor m_frameColour{0, 255, 0};
    float m_sharpness = 0;
    std::shared_ptr<CZvProcessor> m_processor;
    bool m_expand = false;
    QFont m_font;
};
