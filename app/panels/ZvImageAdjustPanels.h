#pragma once
// The small panels that each adjust one group of camera settings: black
// balance, black level, colour, light frequency, frame rate, colour or gray
// mode, flips, binning or skipping, and bit depth or pixel format. They only
// show values and emit; the control panel wires them to the camera and sets
// some of their controls directly (ranges that follow the bit depth).

#include "app/panels/ZvPanel.h"
#include "app/panels/ZvSliderRow.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class ZvCtrlPanel;

class ZvBBPanel : public ZvPanel {
    Q_OBJECT
public:
    enum Channel { Red, Green, Blue, Gray };
    explicit ZvBBPanel(ZvCtrlPanel* controlPanel);
    void initHeader() override;
    void initUi() override;
    void notifyHideStatusChanged() override;

    int channelValue(Channel c) const;
    void setChannelRange(Channel c, int minimum, int maximum);
    void setChannelValue(Channel c, int value);
    void showColorRows();
    void showGrayRow();

    ZvSliderRow rows[4];
    QPushButton* bbButton = nullptr;
    QPushButton* defaultsButton = nullptr;

signals:
    void clickedBB(bool checked);
    void clickedBBDft(bool checked);
    void valueBBRedChanged(int value);
    void valueBBGreenChanged(int value);
    void valueBBBlueChanged(int value);
    void valueBBGrayChanged(int value);
    void bbPanelHideStatusChanged(int type);

private:
    ZvCtrlPanel* m_controlPanel;
};

class ZvBlackLevelPanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvBlackLevelPanel(ZvCtrlPanel* controlPanel);
    void initHeader() override;
    void initUi() override;

    // Set directly by the control panel (the range follows the bit depth).
    QLabel* valueLabel = nullptr;
    QLabel* maximumLabel = nullptr;
    QSlider* slider = nullptr;

signals:
    void sliderValChanged(int value);

private:
    ZvCtrlPanel* m_controlPanel;
};

class ZvColorPanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvColorPanel(ZvCtrlPanel* controlPanel);
    void initHeader() override;
    void initUi() override;

    void setHue(int position, int minimum, int maximum);
    void setSaturation(int position, int minimum, int maximum);
    void setBrightness(int position, int minimum, int maximum);
    void setContrast(int position, int minimum, int maximum);
    void setGamma(int position, int minimum, int maximum);
    void setHueEnabled(bool on);
    void setSaturationEnabled(bool on);
    void setBrightnessEnabled(bool on);
    void setContrastEnabled(bool on);
    void setGammaEnabled(bool on);

    ZvSliderRow hue, saturation, brightness, contrast, gamma;
    QPushButton* defaultsButton = nullptr;

signals:
    void valueHueChanged(int value);
    void valueSatChanged(int value);
    void valueBriChanged(int value);
    void valueConChanged(int value);
    void valueGamChanged(int value);
    void clickedColorDft(bool checked);
    void sliderPressed();
    void sliderReleased();

private:
    ZvCtrlPanel* m_controlPanel;
};

class ZvPowerPanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvPowerPanel(ZvCtrlPanel* controlPanel);
    void initHeader() override;
    void initUi() override;

    // code 0: 60 Hz, 1: 50 Hz, 2: direct current; the panel then reports as after a click.
    void setLightFrequency(int code, bool checked);

    QRadioButton* ac50 = nullptr;
    QRadioButton* ac60 = nullptr;
    QRadioButton* dc = nullptr;

signals:
    void clickedLightFrequency(int code, bool checked);
    // The exposure-time step in milliseconds.
    void expTimeStepChanged(float milliseconds);

private slots:
    void onClickedLightFrequency(bool checked = false);

private:
    ZvCtrlPanel* m_controlPanel;
};

class ZvFramePanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvFramePanel(ZvCtrlPanel* controlPanel);
    void initHeader() override;
    void initUi() override;

    void setSpeedLevel(int position, int minimum, int maximum);
    void showSpeedLevelMode();
    void showBandwidthMode();

    QSlider* speedSlider = nullptr;
    QSlider* bandwidthSlider = nullptr;
    QSlider* frameRateSlider = nullptr;
    QLabel* bandwidthValueLabel = nullptr;
    QLabel* frameRateValueLabel = nullptr;
    QLabel* frameRateRangeLabel = nullptr;

signals:
    void valueFrameSpeedChanged(int value);
    void valueBandWidthChanged(int value);

private:
    ZvCtrlPanel* m_controlPanel;
    QList<QWidget*> m_speedWidgets;
    QList<QWidget*> m_bandwidthWidgets;
};

class ZvChromaPanel : public ZvPanel {
    Q_OBJECT
public:
    ZvChromaPanel(ZvCtrlPanel* controlPanel, bool withNegative);
    void initHeader() override;
    void initUi() override;

    void setColorMode(bool color);

    QButtonGroup* group = nullptr;
    QRadioButton* colorRadio = nullptr;
    QRadioButton* grayRadio = nullptr;
    QRadioButton* negativeRadio = nullptr;

signals:
    void clickedColorMode(int mode, bool color);

private:
    ZvCtrlPanel* m_controlPanel;
    bool m_withNegative;
};

class ZvFlipPanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvFlipPanel(ZvCtrlPanel* controlPanel);
    void initHeader() override;
    void initUi() override;

    void setHFlipEnabled(bool on);
    void setVFlipEnabled(bool on);
    void setHFlip(bool on);
    void setVFlip(bool on);

    QCheckBox* hBox = nullptr;
    QCheckBox* vBox = nullptr;

signals:
    void clickedHFlip(bool checked);
    void clickedVFlip(bool checked);

private:
    ZvCtrlPanel* m_controlPanel;
};

class ZvSamplePanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvSamplePanel(ZvCtrlPanel* controlPanel);
    void initHeader() override;
    void initUi() override;

    // mode 0 binning, 1 skipping; another mode disables the content.
    void setSampling(int mode, bool checked);

    QRadioButton* binRadio = nullptr;
    QRadioButton* skipRadio = nullptr;

signals:
    void clickedSubSample(int mode, bool checked);

private slots:
    void onClickedSubsample(bool checked = false);

private:
    ZvCtrlPanel* m_controlPanel;
};

class ZvBitdepthPanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvBitdepthPanel(ZvCtrlPanel* controlPanel);
    void initHeader() override;
    void initUi() override;

    // which 0: 8 bits, 1: the high depth; another value disables the content.
    void setBitDepth(int maxDepth, int which, bool checked);
    void showBitDepthMode();
    void showPixelFormatMode();

    QRadioButton* lowRadio = nullptr;
    QRadioButton* highRadio = nullptr;
    // Filled and selected directly by the control panel.
    QComboBox* pixelFormatList = nullptr;

signals:
    void clickedBitdepth(int value, bool checked);
    void showPixelFormatName();
    void pixelFormatChanged(int index);

private slots:
    void onClickedBitdepth(bool checked = false);

private:
    ZvCtrlPanel* m_controlPanel;
};

// The text of a bit-depth radio: "ids_bits" with the depth in its number place.
QString bitDepthText(int bits);
