#pragma once
// The OEM capture panel that drives time-lapse in place of the time-lapse dialog.

#include "app/panels/ZvCapturePanel.h"

class ZvOemCapturePanel_VOREL : public ZvCapturePanel {
    Q_OBJECT
public:
    explicit ZvOemCapturePanel_VOREL(ZvCtrlPanel* controlPanel);
    void initUi() override;

    int mode = 0;
    int intervalMinutes = 0, intervalSeconds = 5;
    int count = 10;
    int totalHours = 0, totalMinutes = 0;
    int lightCompensation = 0; // 0: switched off

    int intervalTime() const { return intervalMinutes * 60 + intervalSeconds; }
    int imageCount() const { return mode == 1 ? count : 0; }
    int totalTime() const { return mode == 2 ? totalHours * 3600 + totalMinutes * 60 : 0; }
    int lightCompensationTime() const override { return lightCompensation; }
    int timedCaptureInterval() const override { return intervalTime(); }
    int timedCaptureCount() const override { return imageCount(); }
    int timedCaptureTotalTime() const override { return totalTime(); }
};
