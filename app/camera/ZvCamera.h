#pragma once
// Base of every camera the application drives. Holds what all kinds share:
// the frame buffer, the two parameter records, frame counters and rates, the
// recording, time-lapse, dark-field and processing state; declares the
// signals through which a camera reports and the slots the panels drive.
// Lives on the GUI thread; library threads only emit its signals.

#include "app/camera/CameraParams.h"
#include "app/camera/CameraTypes.h"
#include "app/view/ViewTypes.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;
class ZvDfc;
class ZvFrameProcessor;
struct ZvIoOptions;

// Describes the frame buffer as a Windows bitmap header would.
struct FrameHeader {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t imageSize = 0; // padded row length x height
};

class ZvCamera : public QObject {
    Q_OBJECT
public:
    using HistogramCallback = void (*)(const float* y, const float* r, const float* g, const float* b, void* ctx);

    explicit ZvCamera(QObject* parent = nullptr);
    ~ZvCamera() override;

    // ---- kind, identity, state ------------------------------------------
    virtual int cameraKind() const { return 0; }
    virtual QString displayName() const { return {}; }
    virtual QString statusText() const;
    // 0 when the device is open and streaming; anything else: not open.
    virtual int open() { return 1; }
    virtual bool isColor() const { return false; }
    virtual bool hasWbAuxRect() const { return false; }
    virtual bool hasExpAuxRect() const { return false; }
    virtual void quickSnap(bool /*on*/) {}
    virtual void close() {}
    // Applies the valid entries; takes ownership of the record.
    virtual void applyParams(pCameraParam record) { delete record; }
    virtual void setHistogramCallback(HistogramCallback /*callback*/, void* /*context*/) {}
    virtual void getAuxRects(QRect& /*bb*/, QRect& /*exp*/, QRect& /*wb*/) {}
    virtual double resolutionRatio(int /*index*/) { return 1.0; }
    virtual void applyIoOptions(const ZvIoOptions& /*options*/) {}
    virtual void resetTriggerCounter() {}
    virtual void setLightOn(bool /*on*/) {}
    // Whether the library holds a recorded flat-field (or fixed-pattern) reference.
    virtual bool hasCorrectionData(bool /*fixedPattern*/) const { return false; }

    // Exposure slider: a cube law between the slider and the exposure time.
    virtual int expTimeToSliderPos(int microseconds) const;
    virtual int sliderPosToExpTime(int position) const;
    virtual void setExpTimeRange(int minimum, int maximum, int* sliderMinimum, int* sliderMaximum);
    virtual void refreshResolutions() {}
    // Degrees Celsius; -999 without a sensor.
    virtual float temperature() { return -999.0f; }
    virtual void startRecord(int width, int height);
    virtual void stopRecord();

    // The camera's profile in the settings group `group`: currentParams out, a record in.
    void saveProfile(const char* group) const { ::saveProfile(group, currentParams); }
    static void loadProfile(const char* group, CameraParamRecord& record) { ::loadProfile(group, record); }

    QString autoCaptureInfoText() const;
    QString recordInfoText() const;
    QString temperatureText(bool withLabel);
    // The resolution with the largest width (the first of equals); (0, 0) without any.
    QSize largestResolution() const;
    bool isProcessing() const { return stitchProcessor || edfProcessor; }
    bool isTimeLapseRunning() const { return timeLapseRunning; }
    bool isRecording() const { return recording; }

    // ---- frame steps, stills, time-lapse, recording, processing -----------
    void writeVideoFrame(const uint8_t* data, int width, int height);
    void deliverFrame(const uint8_t* data, int width, int height);
    void feedProcessor(const uint8_t* data, int width, int height, int depth);
    void savePendingFrame(const uint8_t* data, int width, int height);
    void emitPendingSnapshot(const uint8_t* data, int width, int height);
    void saveFrameImage(QImage image);
    void setAutoCapture(bool on);
    void toggleProcess(int mode);
    void stopProcess();
    bool startDfcCapture(int frames);
    ZvDfc* darkField() const { return dfc.get(); }

    // Report functions for the processing workers (any thread): they only emit.
    static void reportStitchImage(void* camera, void* outData, int outW, int outH, int curW, int curH, int posX,
                                  int posY, int quality, float sharpness, int update, int size);
    static void reportStitchEvent(void* camera, int evt);
    static void reportEdfImage(void* camera, int result, void* outData, int stride, int outW, int outH,
                               int outType);
    static void reportEdfEvent(void* camera, int evt);

    // ---- state (read by the panels and the control panel) ------------------
    std::vector<uint8_t> frameBuffer;
    FrameHeader bmi;
    CameraParamRecord initialParams;
    CameraParamRecord currentParams;
    uint32_t frameCount = 0;
    float frameRate = 25.0f;
    float averageFrameRate = 0.0f;
    bool sameStillSet = false;
    bool captureRequested = false;
    bool timeLapseRunning = false;
    bool recording = false;
    bool quickSaveRequested = false;
    int32_t expTimeMin = 0, expTimeMax = 0;
    int32_t sliderMin = 0, sliderMax = 0;
    int32_t timeLapseCount = 0;
    int32_t timeLapseSeconds = 0;
    QVector<QSize> resolutions;
    void* videoWriter = nullptr;
    QElapsedTimer recordStart; // monotonic: a clock change never bends the record time
    QString recordPath;
    std::mutex recordMutex;
    QString failedSavePath;    // the file of the last image that could not be written
    QElapsedTimer elapsed;

signals:
    void sendEvent(eEvent event, int value);
    void startedRecVideo(int flag);
    void stopedRecVideo(int flag, QString info);
    void histLevelChanged(ushort* low, ushort* high);
    void imageCaptured(QImage img);
    void imageAutoCaptured(QImage img);
    void multiTriggerd(QImage img);
    void dfcCaptureCallback(int step, int total);
    void auxRectChanged();
    void eventOccurred(uint flag, uint param);
    void quickSaveDone(QString path);
    void showStitchImage(void* outData, int outW, int outH, int curW, int curH, int posX, int posY, int quality,
                         float sharpness, int bupdate, int bsize);
    void doStitchEvent(int evt);
    void showEdfImage(int result, void* outData, int stride, int outW, int outH, int outType);
    void doEdfEvent(int evt);

public slots:
    virtual void onAuxRectChanged(QRect, eAuxRectType) {}
    virtual void onAuxRectChangedFini(QRect, eAuxRectType) {}
    virtual void onLevelChanged(ushort*, ushort*) {}
    virtual void onCurHistChanneltIndexChanged(int) {}
    virtual void onHistDftClicked(bool = false) {}
    virtual void onHistAutoClicked(bool = false) {}
    virtual void onExpTimeValueChanged(int) {}
    virtual void onFocusValueChanged(int) {}
    virtual void onLightValueChanged(int) {}
    // The record built from the device and the stored profile; the caller owns it.
    virtual pCameraParam loadParamsCfg() { return nullptr; }
    virtual void saveParamsCfg() {}
    virtual void onSliderPressed() {}
    virtual void onSliderReleased() {}
    virtual void onCurPreviewResIndexChanged(int) {}
    virtual void onCurSnapResIndexChanged(int) {}
    virtual void onRecordVideoClicked(bool = false) {}
    virtual void onCaptureImageClicked(bool = false) {}
    virtual void onAutoExpStateChanged(int) {}
    virtual void onLowLightCompStateChanged(int) {}
    virtual void onExpDftClicked(bool = false) {}
    virtual void onExpTgtValueChanged(int) {}
    virtual void onExpGainValueChanged(int) {}
    virtual void onPanelHideStatusChanged(int) {}
    virtual void onAWBStateChanged(int) {}
    virtual void onWBClicked(bool = false) {}
    virtual void onWBDftClicked(bool = false) {}
    virtual void onWBTempValueChanged(int) {}
    virtual void onWBTintValueChanged(int) {}
    virtual void onWBRValueChanged(int) {}
    virtual void onWBGValueChanged(int) {}
    virtual void onWBBValueChanged(int) {}
    virtual void onBBClicked(bool = false) {}
    virtual void onBBRedValueChanged(int) {}
    virtual void onBBGreenValueChanged(int) {}
    virtual void onBBBlueValueChanged(int) {}
    virtual void onBBGrayValueChanged(int) {}
    virtual void onBlackBlanceValueChanged(int) {}
    virtual void onWBMode(int) {}
    virtual void onColorDftClicked(bool = false) {}
    virtual void onHueValueChanged(int) {}
    virtual void onSatValueChanged(int) {}
    virtual void onBriValueChanged(int) {}
    virtual void onContrastValueChanged(int) {}
    virtual void onGammaValueChanged(int) {}
    virtual void onLightFrequencyClicked(int, bool = false) {}
    virtual void onFrameSpeedLevelChanged(int) {}
    virtual void onBandWidthValueChanged(int) {}
    virtual void onPFRValueChange(int) {}
    virtual void onColorModeClicked(int, bool = false) {}
    virtual void onSubsampleClicked(int, bool = false) {}
    virtual void onBitdepthClicked(int, bool = false) {}
    virtual void onShowPixelFormatName() {}
    virtual void onSetPixelFormat(int) {}
    virtual void onGainClicked(int, bool = false) {}
    virtual void onVFlipClicked(bool = false) {}
    virtual void onHFlipClicked(bool = false) {}
    virtual void onSharpnessValueChanged(int) {}
    virtual void onDenoiseValueChanged(int) {}
    virtual void onMiscDftClicked() {}
    virtual void onEnableLowNoise(int) {}
    virtual void onSetAntiShutter(int) {}
    virtual void onDebayerCbbIndexChanged(int) {}
    virtual void onToneMappingCbbIndexChanged(int) {}
    virtual void onShutterCbbIndexChanged(int) {}
    virtual void onCurTabWidgetIndexChanged(int) {}
    virtual void onImageCaptured(QImage) {}
    virtual void onReceiveFrame(unsigned char*) {}
    virtual void onCaptureModeChanged(bool) {}
    virtual void onTecStatusChanged(bool, int) {}
    virtual void onTecTempChanged(int) {}
    virtual void onFanSpeedLevelChanged(int) {}
    virtual void onHeatLevelChanged(int) {}
    virtual void onEventTrigger(eTriggerType) {}
    virtual void onTriggerTimeChanged(qulonglong) {}
    virtual void onTriggerSourceChanged(int) {}
    virtual void onTriggerNumberChanged(int) {}
    virtual void onEventCome(uint, uint) {}
    virtual void onCaptureFfc(int) {}
    virtual void onFfcEnabled(bool) {}
    virtual void onCaptureFpnc(int) {}
    virtual void onFpncEnabled(bool) {}

    void onShowStitchImage(void* outData, int outW, int outH, int curW, int curH, int posX, int posY, int quality,
                           float sharpness, int bupdate, int bsize);
    void onDoStitchEvent(int evt);
    void onShowEdfImage(int result, void* outData, int stride, int outW, int outH, int outType);
    void onDoEdfEvent(int evt);

protected:
    // One time-lapse tick; the interval timer calls it, or every frame without a timer.
    void onAutoCaptureTimeout();
    bool timeLapseHasTimer() const { return timeLapseTimer != nullptr; }
    // Updates averageFrameRate after a frame; no rate before the first millisecond.
    void updateAverageFrameRate(uint32_t framesSinceStart);
    // A QImage copy (RGB888, rows padded to 4 bytes) of width x height pixels.
    static QImage copyFrame(const uint8_t* data, int width, int height);

    std::unique_ptr<ZvDfc> dfc;
    // The frames the dark field sees come red first (the library camera pulls them so).
    bool framesRedFirst = false;
    std::shared_ptr<ZvFrameProcessor> stitchProcessor;
    std::shared_ptr<ZvFrameProcessor> edfProcessor;
    std::vector<uint8_t> edfBuffer;
    QTimer* timeLapseTimer = nullptr;
    QTimer* lightTimer = nullptr;
    // Single shots of the light cycle: the first switch-on, and each switch-off.
    QTimer* lightStartTimer = nullptr;
    QTimer* lightOffTimer = nullptr;

private:
    QString recordFileName();
    void processingFailed();
    void onLightCycleStart();
    void lightCycleStep();
    static void onDfcProgress(void* camera, int step, int total, const uint8_t* darkFrame);
    bool saveImageFile(const QImage& image, const QString& path);
};

Q_DECLARE_METATYPE(eEvent)
