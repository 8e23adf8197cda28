#pragma once
// The capture panel of the "Vorel" brand: the capture block, a focus motor,
// a light source, a timed capture (interval, continuous / by count / by total
// time, light compensation) and an information line of date, time and sensor
// temperature whose chosen parts become the live view's watermark.

#include "app/panels/ZvCapturePanel.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTimer;

class ZvOemCapturePanel_VOREL : public ZvCapturePanel {
    Q_OBJECT
public:
    explicit ZvOemCapturePanel_VOREL(ZvCtrlPanel* controlPanel);
    ~ZvOemCapturePanel_VOREL() override;

    void initUi() override;
    void setControlEnabled(int id, bool on) override;
    void setFocusRange(int position, int min, int max) override;
    void setLightRange(int value, int min, int max) override;
    void setTimedCaptureRunning(const bool& running) override;
    int timedCaptureInterval() const override;
    int timedCaptureCount() const override;
    int timedCaptureTotalTime() const override;
    int lightCompensationTime() const override;

    // 0 continuous, 1 by count, 2 by total time.
    void setCaptureMode(int mode);
    int captureMode() const { return m_mode; }
    void refreshInfo();
    void setInfoTimerActive(bool on);
    void loadSettings();
    void saveSettings();

    const int coarseStep = 10;
    const int fineStep = 2;
    const int defaultInterval = 300;
    const int defaultCount = 10;
    const int defaultTotalTime = 86400;
    const int defaultLightCompensation = 3;

    QPushButton* coarsePlus = nullptr;
    QPushButton* coarseMinus = nullptr;
    QPushButton* finePlus = nullptr;
    QPushButton* fineMinus = nullptr;
    QSlider* focusSlider = nullptr;
    QLabel* lightValueLabel = nullptr;
    QSlider* lightSlider = nullptr;
    QSpinBox* intervalMinutes = nullptr;
    QSpinBox* intervalSeconds = nullptr;
    QRadioButton* continuousRadio = nullptr;
    QRadioButton* countRadio = nullptr;
    QSpinBox* countBox = nullptr;
    QRadioButton* totalTimeRadio = nullptr;
    QSpinBox* totalHours = nullptr;
    QSpinBox* totalMinutes = nullptr;
    QCheckBox* compensationBox = nullptr;
    QSpinBox* compensationSeconds = nullptr;
    QPushButton* startButton = nullptr;
    QLabel* dateValue = nullptr;
    QLabel* timeValue = nullptr;
    QLabel* temperatureValue = nullptr;
    QCheckBox* dateBox = nullptr;
    QCheckBox* timeBox = nullptr;
    QCheckBox* temperatureBox = nullptr;
    QLabel* focusMaxLabel = nullptr;
    QLabel* focusMinLabel = nullptr;
    QTimer* infoTimer = nullptr;
    // The light level stored from the last run; -1: none.
    int savedLightValue = -1;

private slots:
    void onCoarseAddCkbClicked();
    void onCoarseReduceCkbClicked();
    void onFineAddCkbClicked();
    void onFineReduceCkbClicked();
    void onFocusSliderReleased();
    void onLightSliderMoved(int val);
    void onCapModeRadioClicked();
    void onCapCompCkbClicked();
    void onCapBtnClicked();
    void onInfoCkbClicked();
    void onInfoTimeout();

private:
    void stepFocus(int delta);

    int m_mode = 0;
    // A camera gave the light its range, so the slider holds a real level.
    bool m_lightSet = false;
};
