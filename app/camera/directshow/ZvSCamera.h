#pragma once
// A UVC camera driven without the camera library: opens its device through
// the device list, builds and applies its parameter record from the device's
// controls, takes each frame on the streaming thread only to copy it to the
// GUI thread (where the frame steps run), polls the device every 500 ms for
// what the camera changes by itself, and keeps its white-balance and
// exposure rectangles as parts per thousand of the frame.

#include "app/camera/ZvCamera.h"

#include <QByteArray>
#include <QPair>
#include <QRect>
#include <QString>

#include <atomic>
#include <mutex>

class QTimer;
class ZvSCMOS;

class ZvSCamera : public ZvCamera {
    Q_OBJECT
public:
    // The device pair: (device path, display name).
    explicit ZvSCamera(const QPair<QString, QString>& device, QObject* parent = nullptr);
    ~ZvSCamera() override;

    int cameraKind() const override;
    QString displayName() const override;
    int open() override;
    bool isColor() const override;
    bool hasWbAuxRect() const override { return cameraKind() == 6; }
    bool hasExpAuxRect() const override;
    void quickSnap(bool on) override;
    void close() override;
    void applyParams(pCameraParam record) override;
    void getAuxRects(QRect& bb, QRect& exp, QRect& wb) override;
    void refreshResolutions() override;
    int expTimeToSliderPos(int microseconds) const override;
    int sliderPosToExpTime(int position) const override;
    void setExpTimeRange(int minimum, int maximum, int* sliderMinimum, int* sliderMaximum) override;

    ZvSCMOS* device = nullptr;
    QString devicePath;
    QString deviceName;
    QRect expRect, wbRect;
    QTimer* monitorTimer = nullptr;
    bool softVFlip = false, softHFlip = false;

public slots:
    pCameraParam loadParamsCfg() override;
    void saveParamsCfg() override;
    void onAuxRectChanged(QRect rect, eAuxRectType type) override;
    void onCurPreviewResIndexChanged(int index) override;
    void onCaptureImageClicked(bool checked = false) override;
    void onRecordVideoClicked(bool checked = false) override;
    void onAutoExpStateChanged(int state) override;
    void onExpDftClicked(bool checked = false) override;
    void onExpTimeValueChanged(int value) override;
    void onExpGainValueChanged(int value) override;
    void onExpTgtValueChanged(int value) override;
    void onAWBStateChanged(int state) override;
    void onWBClicked(bool checked = false) override;
    void onWBDftClicked(bool checked = false) override;
    void onWBTempValueChanged(int value) override;
    void onWBRValueChanged(int value) override;
    void onWBGValueChanged(int value) override;
    void onWBBValueChanged(int value) override;
    void onWBMode(int mode) override;
    void onColorDftClicked(bool checked = false) override;
    void onHueValueChanged(int value) override;
    void onSatValueChanged(int value) override;
    void onBriValueChanged(int value) override;
    void onContrastValueChanged(int value) override;
    void onGammaValueChanged(int value) override;
    void onSharpnessValueChanged(int value) override;
    void onDenoiseValueChanged(int value) override;
    void onLightFrequencyClicked(int index, bool checked = false) override;
    void onColorModeClicked(int mode, bool checked = false) override;
    void onVFlipClicked(bool checked = false) override;
    void onHFlipClicked(bool checked = false) override;
    void onPanelHideStatusChanged(int type) override;
    void onMiscDftClicked() override;

private slots:
    void onImageCome(void* data, int w, int h);
    void onMonitor();

private:
    // The frame steps on the GUI thread, with a copy made on the streaming thread.
    void processFrame(const QByteArray& frame, int w, int h);
    // bmi and frameBuffer from the device's current size.
    void makeFrameBuffer();
    void loadRects();
    void refreshRectsAfterFlip();
    // Stores value into currentParams when the entry is valid; false when it is not.
    bool store(int entry, int value);
    bool valid(int entry) const { return currentParams[entry].valid; }
    // The slider's unit: whole base-2 exponents of seconds for a plain camera, else the device's.
    int toDeviceUnit(int microseconds) const;
    int fromDeviceUnit(int value) const;
    bool logExposure() const;

    // What the streaming thread checks a frame against; set on the GUI thread
    // while the stream is stopped or before it starts.
    std::mutex m_gateMutex;
    int m_gateWidth = 0, m_gateHeight = 0; // guarded by m_gateMutex
    size_t m_gateBytes = 0;                // guarded by m_gateMutex
    // A frame waits for the GUI thread: later ones are dropped until it is taken.
    std::atomic<bool> m_framePending{false};
};
