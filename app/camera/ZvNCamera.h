#pragma once
// A camera of the second camera library: opens one device, takes its frames
// and parameter changes as library events (relayed by the control panel),
// and reads its parameter record from the device's descriptors. The library
// records by itself, so recording needs no frames from here.

#include "app/camera/ZvCamera.h"

#include "app/shell/SdkTypes.h"

#include <QRect>

class ZvNCamera : public ZvCamera {
    Q_OBJECT
public:
    explicit ZvNCamera(const ZnDevice& device, QObject* parent = nullptr);
    ~ZvNCamera() override;

    int cameraKind() const override { return 2; }
    QString displayName() const override;
    int open() override;
    void close() override;
    bool isColor() const override;
    bool hasWbAuxRect() const override { return device.flags & ZN_FLAG_WB_RECT; }
    void getAuxRects(QRect& bb, QRect& exp, QRect& wb) override;
    void quickSnap(bool on) override;
    void refreshResolutions() override;
    void startRecord(int width, int height) override;
    void stopRecord() override;
    pCameraParam loadParamsCfg() override;
    void saveParamsCfg() override;

    // The device's own name: display name and settings group.
    QString deviceName() const;
    bool isOpen() const { return handle != nullptr; }

    void* handle = nullptr;
    ZnDevice device{};
    bool sliderHeld = false;
    QRect wbRect; // as the user sees the frame
    // The pause between closing the device for a new resolution and opening
    // it again, in milliseconds; the window stays responsive meanwhile.
    int reopenPauseMs = 5000;

public slots:
    void onEventCome(uint event, uint param) override;
    void onCaptureImageClicked(bool = false) override;
    void onCurPreviewResIndexChanged(int index) override;
    void onRecordVideoClicked(bool = false) override;
    void onSliderPressed() override { sliderHeld = true; }
    void onSliderReleased() override { sliderHeld = false; }
    void onAuxRectChanged(QRect rect, eAuxRectType type) override;
    void onExpTimeValueChanged(int value) override;
    void onExpGainValueChanged(int value) override;
    void onExpTgtValueChanged(int value) override;
    void onAutoExpStateChanged(int state) override;
    void onLowLightCompStateChanged(int state) override;
    void onExpDftClicked(bool = false) override;
    void onWBTempValueChanged(int value) override;
    void onWBTintValueChanged(int value) override;
    void onWBRValueChanged(int value) override;
    void onWBGValueChanged(int value) override;
    void onWBBValueChanged(int value) override;
    void onAWBStateChanged(int state) override;
    void onWBClicked(bool = false) override;
    void onWBDftClicked(bool = false) override;
    void onHueValueChanged(int value) override;
    void onSatValueChanged(int value) override;
    void onBriValueChanged(int value) override;
    void onContrastValueChanged(int value) override;
    void onGammaValueChanged(int value) override;
    void onColorDftClicked(bool = false) override;
    void onSharpnessValueChanged(int value) override;
    void onDenoiseValueChanged(int value) override;
    void onMiscDftClicked() override;
    void onLightFrequencyClicked(int index, bool = false) override;
    void onColorModeClicked(int mode, bool = false) override;
    void onVFlipClicked(bool checked = false) override;
    void onHFlipClicked(bool checked = false) override;
    void onPanelHideStatusChanged(int type) override;

private:
    void onFrame();
    // Opens the device again at the resolution chosen before the pause.
    void reopen();
    void onParameterChanged(uint param);
    bool readSize(int* width, int* height);
    int flipParameter(bool vertical) const;
    // put_Para; false without a handle or when the library refuses.
    bool put(int param, int value);
    bool get(int param, int32_t* value) const;
    // The white-balance rectangle: from the settings at open, read back from the library.
    void loadWbRect();
    void readCurrentValues(CameraParamRecord& record) const;
    void readBackWbRect();
    // A rectangle between the user's and the device's orientation (the same both ways).
    QRect mirrored(const QRect& rect) const;

    bool m_reopenPending = false;
};
