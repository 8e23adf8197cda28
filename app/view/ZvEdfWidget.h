#pragma once
// The canvas of the extended-depth view: the fused image, with the live
// picture in a small overlay that the user drags to any corner; the corner
// under the mouse is shaded while dragging.

#include "app/view/ZvAdditionWidget.h"
#include "app/view/ZvPresentWidget.h"

class QHBoxLayout;

class ZvEdfWidget : public ZvPresentWidget {
    Q_OBJECT
public:
    ZvEdfWidget(QWidget* parent, int position);

    // The live frame in the overlay, keeping the frame's aspect ratio.
    void showLiveFrame(const uchar* data, int width, int height);
    void setProcessing(const bool& on);
    ZvAdditionWidget* overlay() const { return m_overlay; }
    QRect dropRegion() const { return m_dropRegion; }

public slots:
    void onAdditionRegionWillChange(QRect rect);
    void onAdditionRegionDidChange(ePOS position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void alignOverlay(int position);

    QHBoxLayout* m_overlayLayout;
    QRect m_dropRegion;
    ZvAdditionWidget* m_overlay;
};
