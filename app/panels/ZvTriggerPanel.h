#pragma once
// The capture panel of cameras that can be triggered: the capture block with
// the analog gain, a video mode (auto exposure, target, exposure time) and a
// trigger mode (source, trigger time, single / loop / sequence runs, frames
// per trigger, the I/O options button). Times are microseconds in 64 bits.

#include "app/panels/ZvCapturePanel.h"

#include <QtGlobal>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

// The exposure-time button's text: "1.50ms", "01m05s0.00ms", "01h00m00s0.00ms".
QString exposureTimeText(qint64 us);

class ZvTriggerPanel : public ZvCapturePanel {
    Q_OBJECT
public:
    explicit ZvTriggerPanel(ZvCtrlPanel* controlPanel);

    void initUi() override;
    void notifyHideStatusChanged() override;

    void setControlEnabled(int id, bool on) override;
    void setAutoExposure(bool on) override;
    bool isAutoExposure() const override;
    bool isTriggerMode() const override;
    void setExposureTarget(int position, int min, int max) override;
    void setGain(int position, int min, int max) override;
    void setExposureTimePosition(int position, int min, int max) override;
    void setExposureTargetText(int value) override;
    void setExposureTimeText(qint64 us) override;
    void setGainText(int gain) override;
    void setTriggerEnabled(bool on, const CameraParamRecord& rec) override;
    void setVideoMode(bool video) override;
    void resetTrigger() override;
    void setTriggerTime(qulonglong us, qulonglong max) override;
    void setTriggerSources(unsigned flags, bool hasIoLines) override;
    void setTriggerSource(int index, bool enabled) override;
    void setTriggerNumber(int count, bool enabled) override;
    int exposureTimePosition() const override;
    int gainPosition() const override;
    qulonglong triggerTime() const override;

    // Enables the time fields from the largest non-zero unit of max down.
    void limitTimeFields(qint64 max);
    // The source that software triggers use: 5 with I/O lines, else 0.
    int softwareSource() const { return hasIoLines ? 5 : 0; }

    bool running = false;
    bool hasIoLines = false;
    qint64 triggerTimeMax = 0;

    QCheckBox* autoExposureBox = nullptr;
    QSlider* targetSlider = nullptr;
    QLabel* targetValue = nullptr;
    QSlider* expTimeSlider = nullptr;
    QPushButton* expTimeButton = nullptr;
    QSlider* gainSlider = nullptr;
    QLabel* gainValue = nullptr;
    QRadioButton* videoRadio = nullptr;
    QRadioButton* triggerRadio = nullptr;
    QComboBox* sourceList = nullptr;
    // Hours, minutes, seconds, milliseconds, microseconds.
    std::array<QSpinBox*, 5> timeFields{};
    QPushButton* singleButton = nullptr;
    QPushButton* loopButton = nullptr;
    QPushButton* sequenceButton = nullptr;
    QPushButton* optionButton = nullptr;
    QSpinBox* countBox = nullptr;
    QGroupBox* videoGroup = nullptr;
    QGroupBox* triggerGroup = nullptr;

private slots:
    void onExpTgtValueChanged(int value);
    void onExpTimeValueChanged(int value);
    void onExpGainValueChanged(int value);
    void onVideoModeClicked(bool checked);
    void onTriggerModeClicked(bool checked);
    void onTriggerSourceChanged(int source);
    void onTriggerTimeChanged(int);
    void onBtnSingleClicked();
    void onBtnLoopClicked();
    void onBtnSeqClicked();

private:
    // Starts or stops a run from one of the three buttons.
    void toggleRun(QPushButton* button, const char* idleTextId, eTriggerType type);
};
