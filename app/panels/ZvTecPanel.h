#pragma once
// The cooler panel: thermo-electric cooling on or off, its target temperature
// (whole degrees Celsius) and the fan speed.

#include "app/panels/ZvPanel.h"

class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class ZvCtrlPanel;

class ZvTecPanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvTecPanel(ZvCtrlPanel* owner);

    void initHeader() override;
    void initUi() override;

    // The setters show the camera's own state; they send nothing back to it.
    void setTecEnabled(bool on);
    void setTecOn(bool on);
    // Tenths of a degree, as the camera reports them; the box shows whole degrees.
    void setTargetTemperature(int value, int min, int max);
    void setFanEnabled(bool on);
    void setFanSpeed(int position, int min, int max);

    QPushButton* applyButton = nullptr;
    QRadioButton* onRadio = nullptr;
    QRadioButton* offRadio = nullptr;
    QSpinBox* targetBox = nullptr;
    QSlider* fanSlider = nullptr;

signals:
    void fanSpeedLevelChanged(int level);
    void tecTempChanged(int degrees);
    void tecStatusChanged(bool enable, int value = 0);

public slots:
    void onTecStatusChanged();
    void onTecTempChanged();
    void onFanSpeedLevelChanged(int level);

private:
    void updateTargetEnabled();

    ZvCtrlPanel* m_owner;
};
