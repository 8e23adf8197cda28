#pragma once
// The dock's panel for the camera's processing settings that have no panel of
// their own: sharpness, denoise, low noise, anti-shutter, demosaic, tone
// mapping and shutter mode, with a defaults button.

#include "app/panels/ZvPanel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class ZvCtrlPanel;

class ZvMiscPanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvMiscPanel(ZvCtrlPanel* owner);

    void initHeader() override;
    void initUi() override;

    // A range of (0, 0) keeps the slider's range and only moves it.
    void setSharpness(int pos, int min, int max);
    void setSharpnessEnabled(bool on);
    void setDenoise(int pos, int min, int max);
    void setDenoiseEnabled(bool on);
    void setLowNoiseEnabled(bool on);
    void setAntiShutterEnabled(bool on);
    void setDebayerEnabled(bool on);
    // silent: shown without telling the camera (filling the panel when a camera opens).
    void setDebayerIndex(int index, bool silent);
    void setToneMappingEnabled(bool on);
    void setToneMappingIndex(int index, bool silent);
    void clearShutterItems();
    void addShutterItem(const QString& text);
    void setShutterIndex(int index);

    QSlider* sharpnessSlider = nullptr;
    QLabel* sharpnessValue = nullptr;
    QSlider* denoiseSlider = nullptr;
    QLabel* denoiseValue = nullptr;
    QCheckBox* lowNoiseBox = nullptr;
    QCheckBox* antiShutterBox = nullptr;
    QComboBox* debayerCombo = nullptr;
    QComboBox* toneMappingCombo = nullptr;
    QComboBox* shutterCombo = nullptr;
    QPushButton* defaultsButton = nullptr;

signals:
    void valueSharpnessChanged(int value);
    void valueDenoiseChanged(int value);
    void clickedMiscDefault();
    void enableLowNoise(int on);
    void setAntiShutter(int state);
    void DebayerCbbIndexChanged(int index);
    void ToneMappingCbbIndexChanged(int index);
    void ShutterCbbIndexChanged(int index);

public slots:
    void onValueSharpnessChanged(int value);
    void onValueDenoiseChanged(int value);
    void OnLowNoise(int val);

private:
    ZvCtrlPanel* m_owner;
};
