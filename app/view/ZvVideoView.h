#pragma once
// The live view of the open camera: shows every frame and carries the
// white-balance, black-balance and auto-exposure rectangles.

#include "app/view/ZvView.h"

#include <QRect>

class QImage;
class ZvPresentWidget;

class ZvVideoView : public ZvView {
    Q_OBJECT
public:
    explicit ZvVideoView(QWidget* parent = nullptr);
    ~ZvVideoView() override;

    void resetCanvas(int width, int height) override;
    void syncImageSize() override;
    ZvMeasureManager* measureManager() const override;
    QPointF imageCenter() const override;
    // False once its camera went away.
    bool isLive() const override { return !m_detached; }
    double scale() const override;
    void showFrame(const uchar* data, int width, int height) override;
    // Keeps the frame itself: no copy of a 60 MB frame per frame.
    void showFrameImage(const QImage& frame) override;
    eViewType viewType() const override { return VIEW_LIVE; }
    bool closeView(bool askSave) override;
    void setWatermark(const QString& text) override;
    QString watermark() const override;
    void setScale(const double& s) override;
    QSize viewportSize() const override;
    QSize imageSize() const override;
    void setVerticalOffset(const int& y) override;
    void setHorizontalOffset(const int& x) override;
    QPoint scrollOffset() const override;

    void setImage(const QImage& img);
    void setAuxRect(int type, const QRect& rect);
    void setAuxRectHidden(int type, const bool& hidden);
    // The camera of this view went away while the tab stays: the last frame
    // gives way to a grey canvas with the notice, and the view stops being live.
    void detachCamera(const QString& notice);
    ZvPresentWidget* canvas() const { return m_canvas; }

signals:
    // The rectangle in live-image pixels, while dragged and at the release.
    void auxRectChanged(QRect, eAuxRectType);
    void auxRectChangedFini(QRect, eAuxRectType);

private:
    ZvPresentWidget* m_canvas;
    bool m_detached = false;
};
