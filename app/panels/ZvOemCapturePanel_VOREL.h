#pragma once
// The OEM capture panel that drives time-lapse in place of the time-lapse dialog.

#include "app/panels/ZvPanel.h"

class ZvOemCapturePanel_VOREL : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvOemCapturePanel_VOREL(QWidget* parent = nullptr);

    int mode = 0;
    int intervalMinutes = 0, intervalSeconds = 5;
    int count = 10;
    int totalHours = 0, totalMinutes = 0;
    int lightCompensation = 0; // 0: switched off

    int intervalTime() const { return intervalMinutes * 60 + intervalSeconds; }
    int imageCount() const { return mode == 1 ? count : 0; }
    int totalTime() const { return mode == 2 ? totalHours * 3600 + totalMinutes * 60 : 0; }
    int lightCompensationTime() const { return lightCompensation; }
};
