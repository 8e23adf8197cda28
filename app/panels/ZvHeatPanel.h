#pragma once
// The anti-dew heater panel: one level slider.

#include "app/panels/ZvPanel.h"

class QSlider;
class ZvCtrlPanel;

class ZvHeatPanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvHeatPanel(ZvCtrlPanel* owner);

    void initHeader() override;
    void initUi() override;
    // A range of (0, 0) keeps the slider's range.
    void setHeatLevel(int position, int min, int max);

    QSlider* levelSlider = nullptr;

signals:
    void heatvalchanged(int level);

private:
    ZvCtrlPanel* m_owner;
};
