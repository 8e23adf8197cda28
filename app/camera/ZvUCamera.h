#pragma once
// A camera of the camera library: opens one device, receives its events on
// the GUI thread, pulls its frames and stills, and maps every panel control
// onto a library call through SdkApi.

#include "app/camera/ZvCamera.h"

#include "app/shell/SdkTypes.h"

#include <QList>
#include <QRect>

class QTimerEvent;

class ZvUCamera : public ZvCamera {
    Q_OBJECT
public:
    explicit ZvUCamera(const DeviceRecordV2& device, QObject* parent = nullptr);
    ~ZvUCamera() override;

    int cameraKind() const override { return 1; }
    QString displayName() const override;
    QString statusText() const override;
    int open() override;
    bool isColor() const override;
    bool hasWbAuxRect() const override { return true; }
    bool hasExpAuxRect() const override { return true; }
    void quickSnap(bool on) override;
    void close() override;
    void applyParams(pCameraParam record) override;
    void setHistogramCallback(HistogramCallback callback, void* context) override;
    void getAuxRects(QRect& bb, QRect& exp, QRect& wb) override;
    double resolutionRatio(int index) override;
    void applyIoOptions(const ZvIoOptions& options) override;
    void resetTriggerCounter() override;
    void setLightOn(bool on) override;
    void refreshResolutions() override;
    float temperature() override;

    // Called by the library on its own threads: they only emit or queue.
    static void cameraEventCallback(unsigned event, void* context);
    static void whiteBalanceDone(int temperature, int tint, void* context);

    // Frame-rate limit (option 17) for a frame of width x height.
    static int frameRateLimit(int width, int height);
    // Bytes of a 24-bit frame with rows padded to 4 bytes; 0 for a size no
    // buffer should be made for (not positive, or beyond what a frame can be).
    static std::size_t frameBytes(int width, int height);

    bool isOpen() const { return handle != nullptr; }
    const ModelInfoV2& model() const;

    HZedracam handle = nullptr;
    DeviceRecordV2 device{};
    QRect bbRect, wbRect, expRect;
    uint32_t framesSinceStart = 0;
    bool triggerMode = false;
    eTriggerType triggerType = TRIGGER_STOP;
    // The last trigger run ended by itself (single frame, software sequence
    // counted out) or was stopped: later frames end no run.
    bool triggerRunDone = false;
    // The library delivers rows top first and red first (options 35 and 42),
    // so a frame needs no turning over on the GUI thread; else it comes as a
    // bottom-up blue-first bitmap.
    bool pullsTopDown = false;
    bool pullsRgb = false;
    // A frame turned into the bitmap the video writer takes, while recording.
    std::vector<uint8_t> videoFrame;
    int32_t sequenceCount = 0;
    int32_t triggerTimerId = 0;
    unsigned short blackBalance[3] = {0, 0, 0};
    QList<int32_t> pixelFormats;

signals:
    void ffcCapture(int step, int total);
    void fpncCapture(int step, int total);
    void setBbVal(unsigned short* asub);
    void getBitdepth(int maximum, int value, bool pixelFormat);
    void preciseFramerate(int minimum, int maximum, int current);
    void setPixelFormatName(const char* name);
    void setPrePixelFormat(int format);

public slots:
    void onAuxRectChanged(QRect rect, eAuxRectType type) override;
    void onLevelChanged(ushort* low, ushort* high) override;
    void onCurHistChanneltIndexChanged(int index) override;
    void onHistDftClicked(bool = false) override;
    void onHistAutoClicked(bool = false) override;
    void onExpTimeValueChanged(int v) override;
    void onFocusValueChanged(int v) override;
    void onLightValueChanged(int v) override;
    pCameraParam loadParamsCfg() override;
    void saveParamsCfg() override;
    void onCurPreviewResIndexChanged(int index) override;
    void onCurSnapResIndexChanged(int index) override;
    void onRecordVideoClicked(bool = false) override;
    void onCaptureImageClicked(bool = false) override;
    void onAutoExpStateChanged(int state) override;
    void onExpTgtValueChanged(int v) override;
    void onExpGainValueChanged(int v) override;
    void onPanelHideStatusChanged(int type) override;
    void onWBClicked(bool = false) override;
    void onWBDftClicked(bool = false) override;
    void onWBTempValueChanged(int v) override;
    void onWBTintValueChanged(int v) override;
    void onBBClicked(bool = false) override;
    void onBBRedValueChanged(int v) override;
    void onBBGreenValueChanged(int v) override;
    void onBBBlueValueChanged(int v) override;
    void onBBGrayValueChanged(int v) override;
    void onBlackBlanceValueChanged(int v) override;
    void onColorDftClicked(bool = false) override;
    void onHueValueChanged(int v) override;
    void onSatValueChanged(int v) override;
    void onBriValueChanged(int v) override;
    void onContrastValueChanged(int v) override;
    void onGammaValueChanged(int v) override;
    void onLightFrequencyClicked(int index, bool = false) override;
    void onFrameSpeedLevelChanged(int v) override;
    void onBandWidthValueChanged(int v) override;
    void onPFRValueChange(int v) override;
    void onColorModeClicked(int mode, bool = false) override;
    void onSubsampleClicked(int mode, bool = false) override;
    void onBitdepthClicked(int mode, bool = false) override;
    void onShowPixelFormatName() override;
    void onSetPixelFormat(int index) override;
    void onGainClicked(int mode, bool = false) override;
    void onVFlipClicked(bool on = false) override;
    void onHFlipClicked(bool on = false) override;
    void onSharpnessValueChanged(int v) override;
    void onDenoiseValueChanged(int v) override;
    void onMiscDftClicked() override;
    void onEnableLowNoise(int v) override;
    void onSetAntiShutter(int v) override;
    void onDebayerCbbIndexChanged(int v) override;
    void onToneMappingCbbIndexChanged(int v) override;
    void onShutterCbbIndexChanged(int v) override;
    void onCaptureModeChanged(bool videoMode) override;
    void onTecStatusChanged(bool on, int t) override;
    void onTecTempChanged(int t) override;
    void onFanSpeedLevelChanged(int v) override;
    void onHeatLevelChanged(int v) override;
    void onEventTrigger(eTriggerType type) override;
    void onTriggerTimeChanged(qulonglong us) override;
    void onTriggerSourceChanged(int source) override;
    void onTriggerNumberChanged(int n) override;
    void onEventCome(uint flag, uint param) override;
    void onCaptureFfc(int n) override;
    void onFfcEnabled(bool on) override;
    void onCaptureFpnc(int n) override;
    void onFpncEnabled(bool on) override;
    bool hasCorrectionData(bool fixedPattern) const override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QByteArray profileGroup() const;
    bool hasIoLines() const { return model().ioctrol > 0; }
    uint64_t flags() const { return model().flag; }
    int softwareSource() const { return hasIoLines() ? 5 : 0; }
    int getOption(unsigned id, int fallback) const;
    void putOption(unsigned id, int value);
    bool frameSize(int* width, int* height) const;
    void allocateFrame(int width, int height);
    void loadAuxRects();
    void refreshAuxRects();
    RECT toDeviceRect(const QRect& rect) const;
    QRect fromDeviceRect(const RECT& rect) const;
    void emitPreciseFrameRate();
    void putSharpness(int v);
    void storeWhiteBalance(int temperature, int tint);
    void onFrameReady();
    void toTopDownRgb(uint8_t* data, int width, int height) const;
    const uint8_t* videoBitmap(const uint8_t* data, int width, int height);
    void onStillReady();
    void stopTriggerTimer();
    void startTriggerTimer();
};
