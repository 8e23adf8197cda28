#pragma once
// A camera of the second camera library: opens one device, takes its frames
// and parameter changes as library events (relayed by the control panel),
// and reads its parameter record from the device's descriptors. The library
// records by itself, so recording needs no frames from here.

#include "app/camera/ZvCamera.h"

#include "app/shell/SdkTypes.h"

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
    void quickSnap(bool on) override;
    void refreshResolutions() override;
    void startRecord(int width, int height) override;
    void stopRecord() override;
    pCameraParam loadParamsCfg() override;

    // The device's own name: display name and settings group.
    QString deviceName() const;
    bool isOpen() const { return handle != nullptr; }

    void* handle = nullptr;
    ZnDevice device{};
    bool sliderHeld = false;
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

private:
    void onFrame();
    // Opens the device again at the resolution chosen before the pause.
    void reopen();
    void onParameterChanged(uint param);
    bool readSize(int* width, int* height);
    int flipParameter(bool vertical) const;

    bool m_reopenPending = false;
};
