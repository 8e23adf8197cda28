#pragma once
// The conversion-gain panel: HCG, LCG and, by model, MCG or HDR.

#include "app/panels/ZvPanel.h"

class QRadioButton;
class ZvCtrlPanel;

class ZvGainPanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvGainPanel(ZvCtrlPanel* owner);

    void initHeader() override;
    void initUi() override;
    // mode 0: HCG and LCG; 1: with MCG; 2: with HDR. value 0 LCG, 1 HCG, 2 the third mode.
    void setConversionGain(int mode, int value, bool checked);

    QRadioButton* hcgRadio = nullptr;
    QRadioButton* lcgRadio = nullptr;
    QRadioButton* hdrRadio = nullptr;
    QRadioButton* mcgRadio = nullptr;

signals:
    void clickedGain(int value, bool checked);

public slots:
    void onClickedGain(bool checked = false);

private:
    ZvCtrlPanel* m_owner;
};
