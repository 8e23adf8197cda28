#pragma once
// Base of every image view shown as a tab: the canvas row with its scroll
// bars, the zoom and scroll arithmetic, and the save flow.

#include "app/measure/MeasureTypes.h"
#include "app/shell/AppGlobals.h"
#include "app/view/ViewTypes.h"

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QWidget>

class QHBoxLayout;
class QScrollBar;
class ZvMeasureManager;

class ZvView : public QWidget {
    Q_OBJECT
public:
    explicit ZvView(QWidget* parent = nullptr);

    virtual void resetCanvas(int width, int height);
    virtual void syncImageSize();
    virtual ZvMeasureManager* measureManager() const;
    virtual QPointF imageCenter() const;
    virtual double visibleImageWidth() const;
    virtual QString imageSizeText() const;
    virtual QString resolutionText() const;
    virtual bool isModified() const;
    virtual bool isLive() const;
    virtual void setProcessing(const bool& on);
    virtual double scale() const;
    // One 24-bit top-down frame; the buffer is valid only during the call.
    virtual void showFrame(const uchar* data, int width, int height) = 0;
    virtual eViewType viewType() const = 0;
    virtual QImage image() const;
    virtual bool allowsMeasurement() const;
    // The tab is being closed; askSave true means the user chose to save
    // first. False when the view must stay open (its save failed or was cancelled).
    virtual bool closeView(bool askSave);
    virtual void setWatermark(const QString& text);
    virtual QString watermark() const;
    virtual QString chooseSavePath();
    // The entries of the save dialog, each a name with its patterns, ";;" between them.
    static QString saveDialogFilter();
    virtual void setScale(const double& s);
    virtual QSize viewportSize() const;
    virtual QSize imageSize() const;
    virtual QSize canvasSize() const;
    virtual bool saveToFile(const QString& path, const bool& layerMode);
    virtual void setVerticalOffset(const int& y);
    virtual void setHorizontalOffset(const int& x);
    virtual QPoint scrollOffset() const;

    void fitToWindow();
    bool isFitted() const { return m_fitted; }
    bool isProcessing() const { return m_processing; }
    int zoomIndex() const;
    void setZoomPercent(const int& percent);
    // Saves through the dialog, or to the next automatic name when quick;
    // askPath opens the dialog also where the view would save in place.
    // Returns the file name (quick: the full path), empty when nothing was saved.
    QString saveImage(bool quick, bool layerMode, bool askPath = false);

    // How many of the camera's full-resolution pixels one image pixel spans
    // across (2 for a frame at half the sensor's width; 1 for opened files).
    // Calibrations are kept for full-resolution pixels and divided by it.
    double sensorBinning() const { return m_sensorBinning; }
    void setSensorBinning(double b) { m_sensorBinning = b > 0 ? b : 1.0; }

    QScrollBar* verticalScrollBar() const { return m_vScrollBar; }
    QScrollBar* horizontalScrollBar() const { return m_hScrollBar; }

signals:
    void customMeasureMsg(eMMsg msg, int value);
    void profileMsg(int* data, int row, bool gray);
    void close(eViewType type);
    void scaleIndexChanged(int index);
    void canvChanged();
    void canUndoChanged(bool bchanged);

public slots:
    void onVerScrollBarChanged(int y);
    void onHorScrollBarChanged(int x);

protected:
    void updateScrollBars(const double& scale);
    void resizeEvent(QResizeEvent* event) override;

    bool m_fitted = false;
    bool m_processing = false;
    double m_sensorBinning = 1.0;
    QHBoxLayout* m_canvasRow = nullptr;
    QScrollBar* m_vScrollBar = nullptr;
    QScrollBar* m_hScrollBar = nullptr;
};
