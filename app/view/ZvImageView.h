#pragma once
// A still image: a snapshot, a triggered image or a file opened by the user.

#include "app/view/ZvView.h"

class QImage;
class ZvPresentWidget;

class ZvImageView : public ZvView {
    Q_OBJECT
public:
    // unsaved: true for a snapshot or triggered image, false for an opened file.
    ZvImageView(bool unsaved, QWidget* parent = nullptr);
    ~ZvImageView() override;

    void resetCanvas(int width, int height) override;
    void syncImageSize() override;
    ZvMeasureManager* measureManager() const override;
    QPointF imageCenter() const override;
    QString resolutionText() const override;
    bool isModified() const override;
    double scale() const override;
    void showFrame(const uchar*, int, int) override {}
    eViewType viewType() const override { return VIEW_STILL; }
    QImage image() const override;
    bool allowsMeasurement() const override;
    bool closeView(bool askSave) override;
    void setWatermark(const QString& text) override;
    QString watermark() const override;
    QString chooseSavePath() override;
    void setScale(const double& s) override;
    QSize viewportSize() const override;
    QSize imageSize() const override;
    bool saveToFile(const QString& path, const bool& layerMode) override;
    void setVerticalOffset(const int& y) override;
    void setHorizontalOffset(const int& x) override;
    QPoint scrollOffset() const override;

    void setImage(const QImage& img);
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& path) { m_filePath = path; }
    ZvPresentWidget* canvas() const { return m_canvas; }

private:
    ZvPresentWidget* m_canvas;
    bool m_unsaved;
    QString m_filePath;
};

// Base of the processing views (extended depth of field, stitching).
class ZvProView : public ZvView {
    Q_OBJECT
public:
    explicit ZvProView(QWidget* parent = nullptr);

    bool isModified() const override { return !m_saved; }
    void showFrame(const uchar*, int, int) override {}
    eViewType viewType() const override { return VIEW_PROCESSING; }
    bool closeView(bool askSave) override;

protected:
    bool m_saved = false;
};
