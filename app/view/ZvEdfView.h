#pragma once
// The view that shows the image of extended depth of field while it is
// fused, with the live picture in a small overlay the user can drag to any
// corner.

#include "app/view/ZvImageView.h"

class ZvEdfWidget;

class ZvEdfView : public ZvProView {
    Q_OBJECT
public:
    // position: the overlay's corner (1 top left, 3 top right, 6 bottom left, 8 bottom right).
    ZvEdfView(QWidget* parent, int position);
    ~ZvEdfView() override;

    // The fused result (24-bit rows padded to 4 bytes); dropped unless its size is the canvas's.
    void showEdfImage(const uchar* data, int width, int height);
    ZvEdfWidget* canvas() const { return m_canvas; }

    void resetCanvas(int width, int height) override;
    void syncImageSize() override;
    ZvMeasureManager* measureManager() const override;
    QPointF imageCenter() const override;
    QString resolutionText() const override;
    // Something to save: a fused image arrived, or shapes were drawn.
    bool isModified() const override;
    void setProcessing(const bool& on) override;
    double scale() const override;
    void showFrame(const uchar* data, int width, int height) override;
    QImage image() const override;
    void setScale(const double& s) override;
    QSize viewportSize() const override;
    QSize imageSize() const override;
    bool saveToFile(const QString& path, const bool& layerMode) override;
    void setVerticalOffset(const int& y) override;
    void setHorizontalOffset(const int& x) override;
    QPoint scrollOffset() const override;

private:
    ZvEdfWidget* m_canvas;
    bool m_hasResult = false;
};
