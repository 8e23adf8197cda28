#pragma once
// The exposure panel: automatic exposure, its target, the exposure time and
// the analog gain. Two variants: ZvNExpPanel with the target slider and
// ZvLLExpPanel with a low-light compensation switch instead. A panel only
// shows values and emits; the control panel wires it to the camera.

#include "app/panels/ZvPanel.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class ZvCtrlPanel;

class ZvExpPanel : public ZvPanel {
    Q_OBJECT
public:
    void initHeader() override;
    void notifyHideStatusChanged() override;

    virtual void setExposureTargetEnabled(bool on);
    virtual void setExposureTimeEnabled(bool on);
    virtual void setGainEnabled(bool on);
    virtual void setLowLightCompEnabled(bool on);
    virtual void setAutoExposureEnabled(bool on);
    virtual void setDefaultEnabled(bool on);
    virtual void setAutoExposure(bool on);
    virtual void setLowLightComp(bool on);
    virtual bool isAutoExposure() const;
    virtual void setExposureTarget(int position, int minimum, int maximum);
    virtual void setGain(int position, int minimum, int maximum);
    // Moves the slider only when it is more than one position away, so a
    // camera's rounded answer does not make the slider jitter under the mouse.
    virtual void setExposureTimePosition(int position, int minimum, int maximum);
    virtual int exposureTimePosition() const;
    virtual int gainPosition() const;
    virtual void setExposureTargetText(int value);
    // value in microseconds.
    virtual void setExposureTimeText(unsigned value);
    virtual void setGainText(int value) = 0;

    // The values handed to setExposureTimeText are milliseconds (ZvNExpPanel only).
    bool exposureInMs = false;
    // The exposure time may be typed in exactly (the time button may be enabled).
    bool timeEditAllowed = false;

    QCheckBox* autoExposureBox() const { return m_autoBox; }
    QCheckBox* lowLightBox() const { return m_lowLightBox; }
    QSlider* targetSlider() const { return m_targetSlider; }
    QSlider* timeSlider() const { return m_timeSlider; }
    QSlider* gainSlider() const { return m_gainSlider; }
    QPushButton* timeButton() const { return m_timeButton; }
    QPushButton* defaultsButton() const { return m_defaultsButton; }
    QLabel* targetValueLabel() const { return m_targetValue; }
    QLabel* gainValueLabel() const { return m_gainValue; }

signals:
    void sliderPressed();
    void sliderReleased();
    void expTimeSliderReleased();
    void stateAEChanged(int state);
    void stateLLCChanged(int state);
    void clickedExpDft(bool checked);
    void valueAETgtChanged(int value);
    void valueExpTimeChanged(int value);
    void valueExpGainChanged(int value);
    void expPanelHideStatusChanged(int type);
    void valueExpTimeEdit();

protected:
    explicit ZvExpPanel(ZvCtrlPanel* owner);
    // Builds the content box; withTarget: the target slider, else the low-light box.
    void buildContent(bool withTarget);

    ZvCtrlPanel* m_owner;
    QCheckBox* m_autoBox = nullptr;
    QCheckBox* m_lowLightBox = nullptr;
    QLabel* m_targetValue = nullptr;
    QSlider* m_targetSlider = nullptr;
    QPushButton* m_timeButton = nullptr;
    QSlider* m_timeSlider = nullptr;
    QLabel* m_gainValue = nullptr;
    QSlider* m_gainSlider = nullptr;
    QPushButton* m_defaultsButton = nullptr;

protected slots:
    void onValueChangedAETgt(int value);
    void onValueChangedExpTime(int value);
    void onValueChangedExpGain(int value);
};

class ZvNExpPanel : public ZvExpPanel {
    Q_OBJECT
public:
    explicit ZvNExpPanel(ZvCtrlPanel* owner);
    void initUi() override;
    void setExposureTimeText(unsigned value) override;
    // The gain in hundredths: "1.50" for 150.
    void setGainText(int value) override;
};

class ZvLLExpPanel : public ZvExpPanel {
    Q_OBJECT
public:
    explicit ZvLLExpPanel(ZvCtrlPanel* owner);
    void initUi() override;
    // The gain as it is: "150.0" for 150.
    void setGainText(int value) override;
};

// "1234.57ms", "01m01s500.00ms", "01h00m00s0.00ms": the exposure-time button's text.
QString exposureTimeText(uint32_t microseconds);
