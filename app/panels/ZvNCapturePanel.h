#pragma once
// The plain capture panel: the capture block alone.

#include "app/panels/ZvCapturePanel.h"

class ZvNCapturePanel : public ZvCapturePanel {
    Q_OBJECT
public:
    explicit ZvNCapturePanel(ZvCtrlPanel* controlPanel);
    void initUi() override;
};
