#pragma once
// The view that shows the growing stitched image with the live frame on it
// while a stitching run goes on, and the finished mosaic afterwards.

#include "app/view/ZvImageView.h"

#include <memory>

class CZvProcessor;
class ZvStitchWidget;

class ZvStitchView : public ZvProView {
    Q_OBJECT
public:
    explicit ZvStitchView(QWidget* parent = nullptr);
    ~ZvStitchView() override;

    // The running processor; the canvas shares it until the run is finished.
    void setProcessor(std::shared_ptr<CZvProcessor> processor);
    void showStitchImage(void* outData, int outW, int outH, int curW, int curH, int posX, int posY, int quality,
                         float sharpness, int bupdate, int bsize);
    ZvStitchWidget* canvas() const { return m_canvas; }

    void resetCanvas(int width, int height) override;
    void syncImageSize() override;
    ZvMeasureManager* measureManager() const override;
    QPointF imageCenter() const override;
    QString resolutionText() const override;
    // Something to save: a finished mosaic, or shapes drawn on it.
    bool isModified() const override;
    void setProcessing(const bool& on) override;
    double scale() const override;
    void showFrame(const uchar* data, int width, int height) override;
    QImage image() const override;
    void setScale(const double& s) override;
    QSize viewportSize() const override;
    QSize imageSize() const override;
    // While a run is shown: a quarter of the mosaic canvas (about one frame), so fitting fits a frame.
    QSize canvasSize() const override;
    bool saveToFile(const QString& path, const bool& layerMode) override;
    void setVerticalOffset(const int& y) override;
    void setHorizontalOffset(const int& x) override;
    QPoint scrollOffset() const override;

public slots:
    void onCanvasSizeChanged(double scale);
    void onTrackModeChanged(bool bTrack);

private:
    ZvStitchWidget* m_canvas;
};
