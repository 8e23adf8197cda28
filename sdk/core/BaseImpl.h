// The camera object behind every handle: the camera interface and its
// secondary interfaces, the camera's run-time state and its first open. A
// model class joins it with a device part (Cam) and processing settings
// (PlBase) and tells it where they are.
#pragma once
#include "sdk/core/IAF.h"
#include "sdk/core/IInternal.h"
#include "sdk/core/IPreset.h"
#include "sdk/core/IST4.h"
#include "sdk/core/ISerialNumber.h"
#include "sdk/core/IStillImage.h"
#include "sdk/core/IUpdate.h"
#include "sdk/core/IVersion.h"
#include "sdk/core/ImplBase.h"
#include "sdk/core/ImplCallback.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zedra {

struct StreamState;
struct FrontBuffer;
struct BackRecord;
struct StillResult;
struct StillRequest;
struct RawPrepSettings;
struct PlSetting;

class Cam;
class CIo;
class ILFC;
class LensControl;
class IFILTERWHEEL;
class CUsb;
class Implcfg;
class PlBase;
enum class Correction : uint8_t;

// Most stills one snap request may ask for. Each still of a request at a
// still resolution holds the video stream, and in pull mode a buffer of its
// own until it is pulled, so a count near 2^32 would never end.
inline constexpr uint32_t kMaxSnapCount = 0xFFFF;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class BaseImpl : public ImplBase,
                 public IStillImage,
                 public ISerialNumber,
                 public IInternal,
                 public IPreset,
                 public ImplCallback,
                 public IVersion,
                 public IST4,
                 public IUpdate,
                 public IAF {
public:
    BaseImpl(const ModelInfoV2* model, Implcfg* store);
    virtual ~BaseImpl();
    BaseImpl(const BaseImpl&) = delete;
    BaseImpl& operator=(const BaseImpl&) = delete;

    // Own operations the model classes supply.
    virtual int32_t StartCamera(uint32_t resolution) = 0;
    virtual int32_t StopCamera() = 0;
    virtual void StillCapture(uint32_t /*resolution*/, bool /*enter*/, bool /*raw*/) {}
    // One frame of a still at resolution r into out (bits 0: raw samples)
    // (BaseImplStill.cpp).
    virtual StillResult* ProcessStillFrame(StillResult* result, bool isp, void* out, int32_t bits, void* stop,
                                           uint32_t r);

    // IUnknown
    HRESULT QueryInterface(const Guid& iid, void** out) override;
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 2; }

    // Sizes and resolutions.
    HRESULT put_Size(int32_t width, int32_t height) override;
    HRESULT get_Size(int32_t* width, int32_t* height) override;
    HRESULT put_eSize(uint32_t index) override;
    HRESULT get_eSize(uint32_t* index) override;
    int32_t get_ResolutionNumber() override;
    HRESULT get_Resolution(uint32_t index, int32_t* width, int32_t* height) override;
    HRESULT get_ResolutionRatio(uint32_t index, int32_t* numerator, int32_t* denominator) override;
    HRESULT get_FinalSize(int32_t* width, int32_t* height) override;
    // Region of interest, several regions, the device's offset and the named
    // binning of the device tables (BaseImplGeometry.cpp).
    HRESULT put_Roi(uint32_t xOffset, uint32_t yOffset, uint32_t width, uint32_t height) override;
    HRESULT get_Roi(uint32_t* xOffset, uint32_t* yOffset, uint32_t* width, uint32_t* height) override;
    HRESULT put_RoiN(uint32_t xOffset[], uint32_t yOffset[], uint32_t width[], uint32_t height[], uint32_t count) override;
    HRESULT put_XY(int32_t x, int32_t y) override;
    int32_t get_BinningNumber() override;
    HRESULT get_BinningValue(uint32_t index, const char** value) override;
    HRESULT get_BinningMethod(uint32_t index, const char** method) override;
    HRESULT get_Binning(const char** value, const char** method) override;
    HRESULT put_Binning(const char* value, const char* method) override;

    // Exposure, gain and automatic exposure (kept by the processing settings).
    HRESULT get_ExpoTime(uint32_t* timeUs) override;
    HRESULT put_ExpoTime(uint32_t timeUs) override;
    HRESULT get_ExpoAGain(uint16_t* gain) override;
    HRESULT put_ExpoAGain(uint16_t gain) override;
    HRESULT get_AutoExpoEnable(int32_t* mode) override;
    HRESULT put_AutoExpoEnable(int32_t mode) override;
    HRESULT get_AutoExpoTarget(uint16_t* target) override;
    HRESULT put_AutoExpoTarget(uint16_t target) override;
    HRESULT get_ExpTimeRange(uint32_t* minimum, uint32_t* maximum, uint32_t* def) override;
    HRESULT get_ExpoAGainRange(uint16_t* minimum, uint16_t* maximum, uint16_t* def) override;
    HRESULT put_MaxAutoExpoTimeAGain(uint32_t maxTime, uint16_t maxGain) override;
    HRESULT get_MaxAutoExpoTimeAGain(uint32_t* maxTime, uint16_t* maxGain) override;
    HRESULT put_MinAutoExpoTimeAGain(uint32_t minTime, uint16_t minGain) override;
    HRESULT get_MinAutoExpoTimeAGain(uint32_t* minTime, uint16_t* minGain) override;
    HRESULT put_AutoExpoRange(uint32_t maxTime, uint32_t minTime, uint16_t maxGain, uint16_t minGain) override;
    HRESULT get_AutoExpoRange(uint32_t* maxTime, uint32_t* minTime, uint16_t* maxGain, uint16_t* minGain) override;
    HRESULT get_RealExpoTime(uint32_t* timeUs) override;
    HRESULT put_HZ(int32_t lightFrequency) override;
    HRESULT get_HZ(int32_t* lightFrequency) override;
    HRESULT put_Speed(uint16_t speed) override;
    HRESULT get_Speed(uint16_t* speed) override;
    HRESULT put_Mode(int32_t skip) override;
    HRESULT get_Mode(int32_t* skip) override;

    // Colour and levels (kept by the processing settings).
    HRESULT put_TempTint(int32_t temperature, int32_t tint) override;
    HRESULT get_TempTint(int32_t* temperature, int32_t* tint) override;
    HRESULT put_VignetEnable(int32_t enable) override;
    HRESULT get_VignetEnable(int32_t* enable) override;
    HRESULT put_AuxRect(const RECT* rect) override;
    HRESULT get_AuxRect(RECT* rect) override;
    HRESULT put_LevelRange(uint16_t low[4], uint16_t high[4]) override;
    HRESULT get_LevelRange(uint16_t low[4], uint16_t high[4]) override;
    HRESULT put_LevelRangeV2(uint16_t mode, const RECT* roi, uint16_t low[4], uint16_t high[4]) override;
    HRESULT get_LevelRangeV2(uint16_t* mode, RECT* roi, uint16_t low[4], uint16_t high[4]) override;
    HRESULT LevelRangeAuto() override;

    // Image properties (BaseImplProperties.cpp): engine values, balances,
    // rectangles, the caller's tables, one-shot balances, cooling mirrors and
    // the device's memory, pipes and serial port.
    HRESULT put_Hue(int32_t hue) override;
    HRESULT get_Hue(int32_t* hue) override;
    HRESULT put_Saturation(int32_t saturation) override;
    HRESULT get_Saturation(int32_t* saturation) override;
    HRESULT put_Brightness(int32_t brightness) override;
    HRESULT get_Brightness(int32_t* brightness) override;
    HRESULT put_Contrast(int32_t contrast) override;
    HRESULT get_Contrast(int32_t* contrast) override;
    HRESULT put_Gamma(int32_t gamma) override;
    HRESULT get_Gamma(int32_t* gamma) override;
    HRESULT put_Chrome(int32_t monochrome) override;
    HRESULT get_Chrome(int32_t* monochrome) override;
    HRESULT put_Negative(int32_t negative) override;
    HRESULT get_Negative(int32_t* negative) override;
    HRESULT put_VFlip(int32_t flip) override;
    HRESULT get_VFlip(int32_t* flip) override;
    HRESULT put_HFlip(int32_t flip) override;
    HRESULT get_HFlip(int32_t* flip) override;
    HRESULT put_WhiteBalanceGain(int32_t gain[3]) override;
    HRESULT get_WhiteBalanceGain(int32_t gain[3]) override;
    HRESULT put_BlackBalance(uint16_t offset[3]) override;
    HRESULT get_BlackBalance(uint16_t offset[3]) override;
    HRESULT put_VignetAmount(double amount) override;
    HRESULT get_VignetAmount(double* amount) override;
    HRESULT put_VignetMidPoint(double midPoint) override;
    HRESULT get_VignetMidPoint(double* midPoint) override;
    HRESULT put_AuxRectShow(int32_t show) override;
    HRESULT get_AuxRectShow(int32_t* show) override;
    HRESULT put_AWBAuxRect(const RECT* rect) override;
    HRESULT get_AWBAuxRect(RECT* rect) override;
    HRESULT put_AEAuxRect(const RECT* rect) override;
    HRESULT get_AEAuxRect(RECT* rect) override;
    HRESULT put_ABBAuxRect(const RECT* rect) override;
    HRESULT get_ABBAuxRect(RECT* rect) override;
    HRESULT put_Linear(const uint8_t* values8, const uint16_t* values16) override;
    HRESULT put_Curve(const uint8_t* values8, const uint16_t* values16) override;
    HRESULT put_ColorMatrix(const double matrix[9]) override;
    HRESULT put_InitWBGain(const uint16_t gain[3]) override;
    HRESULT AwbOnce(tempTintCallback fn, void* ctx) override;
    HRESULT AwbInit(whiteBalanceCallback fn, void* ctx) override;
    HRESULT AbbOnce(blackBalanceCallback fn, void* ctx) override;
    HRESULT GetHistogram(histogramCallback fn, void* ctx) override;
    HRESULT put_Fan(int32_t level) override;
    HRESULT put_Tec(int32_t on) override;
    HRESULT put_LEDState(uint16_t led, uint16_t state, uint16_t period) override;
    HRESULT RdEEPROM(uint32_t address, void* buffer, uint32_t length) override;
    HRESULT WrEEPROM(uint32_t address, const void* buffer, uint32_t length) override;
    int32_t get_DeviceSize() override;
    HRESULT rwc_Flash(uint32_t action, uint32_t address, uint32_t length, void* buffer) override;
    HRESULT read_Pipe(uint32_t pipe, void* buffer, uint32_t length) override;
    HRESULT write_Pipe(uint32_t pipe, const void* buffer, uint32_t length) override;
    HRESULT feed_Pipe(uint32_t pipe) override;
    HRESULT read_UART(uint8_t* buffer, uint32_t length) override;
    HRESULT write_UART(const uint8_t* buffer, uint32_t length) override;

    // Named properties, feature queries and device slots (BaseImplNamed.cpp).
    HRESULT ReadPtr(const char* name, void* out, uint32_t value) override;
    HRESULT WritePtr(const char* name, const void* data, uint32_t value) override;
    int32_t query_Feature(const char* name) override;
    HRESULT get_RawFormat(uint32_t* fourCC, uint32_t* bitsPerPixel) override;
    HRESULT get_DeviceByteList(int8_t index, uint32_t* out) override;
    HRESULT put_SelfTrigger(const SelfTrigger* settings) override;
    HRESULT get_SelfTrigger(SelfTrigger* settings) override;
    HRESULT ResetDefect() override;
    HRESULT SetHwEvent(uint32_t event, int32_t enable) override;
    HRESULT VenReq(int32_t maskFlag, uint8_t request, uint8_t direction, uint16_t index, uint16_t value, void* data,
                   uint32_t length, uint32_t* transferred) override;
    HRESULT get_FocusMotor(FocusMotor* motor) override;
    HRESULT LFC(int32_t action, int32_t value, void* out) override;
    // The lens controller's slots (BaseImplLens.cpp).
    HRESULT get_LensInfo(LensInfo* info) override;
    HRESULT get_AFState(AFState* state) override;
    HRESULT put_AFMode(uint32_t mode, int32_t fixWd, uint32_t nearLimit, uint32_t farLimit) override;
    HRESULT put_AFRoi(uint32_t x, uint32_t y, uint32_t w, uint32_t h) override;
    HRESULT get_AFRoi(uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h) override;
    HRESULT put_AFAperture(int32_t value) override;
    HRESULT put_AFFMPos(int32_t position) override;
    // The lens controller of a camera with an electronic lens; null without.
    LensControl* lensControl() const { return lens_.get(); }
    // A motor or focus-value report (kind byte first) for the lens controller.
    void LensEvent(const uint8_t* data, uint32_t length);
    // The raw frames' four-character code for a frame cut at (x, y); 0 for none.
    uint32_t RawFourCC(int32_t x, int32_t y) const;

    // Properties answered by the camera object itself.
    int32_t get_MaxSpeed() override;
    HRESULT put_VignetAmountInt(int32_t amount) override;
    HRESULT get_VignetAmountInt(int32_t* amount) override;
    HRESULT put_VignetMidPointInt(int32_t midPoint) override;
    HRESULT get_VignetMidPointInt(int32_t* midPoint) override;
    HRESULT get_MonoMode() override;
    int32_t get_MaxBitDepth() override;
    HRESULT get_BitDepthHigh(int32_t* high) override;
    HRESULT put_BitDepthHigh(int32_t high) override;
    HRESULT get_Temperature(int16_t* temperature) override;
    HRESULT put_Temperature(int16_t target) override;
    HRESULT get_Fan(int16_t* level) override;
    HRESULT get_Tec(int32_t* on) override;
    HRESULT get_TECTarget(int32_t* target) override;
    HRESULT put_TECTarget(int32_t target) override;
    int32_t get_Field() override;
    HRESULT get_PixelSize(uint32_t index, float* xMicrons, float* yMicrons) override;
    int32_t get_FanMaxSpeed() override;
    HRESULT get_PixelFormat(int32_t* format) override;
    HRESULT put_PixelFormat(uint32_t format) override;
    HRESULT get_PixelFormatSupport(int8_t index, int32_t* pixelFormat) override;
    HRESULT get_RealTime(int32_t* mode) override;
    HRESULT get_ModelFlags(uint64_t* flags) override;
    const ModelInfoV2* query_Model() override { return model_; }
    HRESULT GetHistogramV2(histogramCallback fn, void* ctx) override;
    HRESULT put_Demosaic(demosaicCallback fn, void* ctx) override;
    HRESULT put_Process(processCallback fn, void* ctx) override;
    HRESULT IoControl(uint32_t ioLine, uint32_t type, int32_t inValue, int32_t* outValue) override;
    // Flat-field, dark-field and fixed-pattern-noise corrections (BaseImplCorrection.cpp).
    HRESULT FfcOnce() override;
    HRESULT DfcOnce() override;
    HRESULT FpncOnce() override;
    HRESULT put_FfcStatus(int32_t status) override;
    HRESULT put_DfcStatus(int32_t status) override;
    HRESULT put_FpncStatus(int32_t status) override;
    HRESULT get_FfcStatus(int32_t* status) override;
    HRESULT get_DfcStatus(int32_t* status) override;
    HRESULT get_FpncStatus(int32_t* status) override;
    HRESULT FfcExport(const zwchar* path) override;
    HRESULT DfcExport(const zwchar* path) override;
    HRESULT FpncExport(const zwchar* path) override;
    HRESULT FfcImport(const zwchar* path) override;
    HRESULT DfcImport(const zwchar* path) override;
    HRESULT FpncImport(const zwchar* path) override;
    HRESULT read_EEPROM(uint32_t address, uint8_t* buffer, uint32_t length) override;
    HRESULT write_EEPROM(uint32_t address, const uint8_t* buffer, uint32_t length) override;
    HRESULT export_Cfg(const char* name) override;

    // Life.
    HRESULT stop() override;
    void close() override;

    // Streaming (BaseImplStream.cpp).
    HRESULT start(dataCallbackV1 dataV1, dataCallbackV2 dataV2, dataCallbackV4 dataV4, void* dataCtx, eventCallback evt,
                  eventCallbackExt evtExt, void* evtCtx, HWND window, uint32_t message) override;
    HRESULT pause(int32_t pause) override;
    HRESULT WaitImage(uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, FrameInfo* info) override;
    HRESULT WaitStillImage(uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, FrameInfo* info) override;
    HRESULT snap(uint32_t resolutionIndex, uint32_t count, int32_t raw) override;
    HRESULT trigger(uint16_t count) override;
    HRESULT triggersync(uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, FrameInfo* info) override;
    HRESULT Flush() override;
    HRESULT put_FrameHook(frameHookCallback fn, void* ctx) override;
    HRESULT get_FrameRate(uint32_t* frames, uint32_t* timeMs, uint32_t* totalFrames) override;
    HRESULT get_FrameRateEx(uint32_t* frames, uint32_t* timeMs, uint32_t* totalFrames, uint32_t* deliveredFrames,
                            uint32_t* deliveredTotal) override;
    HRESULT put_ExpoCallback(exposureCallback fn, void* ctx) override;
    HRESULT put_ChromeCallback(chromeCallback fn, void* ctx) override;
    // Every event of the camera passes here.
    void EvtCallback(uint32_t code, uint32_t length = 0, const void* data = nullptr);
    // On one of this camera's own threads (where waiting for them would hang).
    bool CheckWrongThread() const;
    // Applies a change that needs the threads and buffers renewed while the
    // camera runs: stopStep, the change, startStep without a sensor restart.
    HRESULT RestartInPlace(const std::function<HRESULT()>& change);
    // Events through the camera's own callback thread (option 48); only
    // while stopped.
    HRESULT setCallbackThread(bool on);
    // Frames per second at most (0 no limit).
    void setFrameRateLimit(uint32_t fps);
    // Options (OptionTable.cpp).
    HRESULT put_Option(uint32_t option, int32_t value) override;
    HRESULT get_Option(uint32_t option, int32_t* value) override;
    // Run-state hand-over: between enter and leave the grab (pipeline) thread
    // idles; false when the thread did not acknowledge (BaseImplGrab.cpp).
    bool interrupt_grab(bool enter);
    void interrupt_pipeline(bool enter);
    // Frame-memory real-time mode of models with on-camera frame memory.
    HRESULT SetDdrRealtime();
    HRESULT put_RealTime(int32_t mode) override;
    // Resolution, binning and processing choices into the configuration store.
    void SaveSettings();
    // Applies the thread-priority option to the running grab and pipeline threads.
    void ApplyThreadPriority();
    // Bit 0 empties the camera's frame memory, bit 1 drops queued frames.
    HRESULT flush(int32_t value, bool interrupt);

    // Delivery (BaseImplStream.cpp). Network and frame-grabber transports
    // take front buffers and hand frames back through these two: a buffer
    // given is taken off its list as it is, none takes the first free one.
    FrontBuffer* get_front(FrontBuffer* buffer);
    void put_front(FrontBuffer* buffer, bool good);
    // Grabbed frames waiting for the pipeline; finished frames waiting to be pulled.
    uint32_t framesWaitingForPipeline() const;
    uint32_t framesWaitingForPull() const;
    // Real-time mode outside trigger mode: only the newest frame counts.
    bool realTimeDrop() const;

    // IStillImage
    HRESULT put_StillSize(int32_t width, int32_t height) override;
    HRESULT get_StillSize(int32_t* width, int32_t* height) override;
    HRESULT put_eStillSize(uint32_t index) override;
    HRESULT get_eStillSize(uint32_t* index) override;
    int32_t get_StillResolutionNumber() override;
    HRESULT get_StillResolution(uint32_t index, int32_t* width, int32_t* height) override;

    // ISerialNumber
    HRESULT get_SerialNumber(char* out) override;
    HRESULT get_DisplayName(char* out) override;

    // IInternal, IST4 and IAF (BaseImplServices.cpp); the histogram with a
    // mode is the image properties'.
    int32_t get_ResFrameValue() override;
    int32_t get_ResFrameValueAt(uint32_t index) override;
    HRESULT GetHistogramMode(histogramCallback fn, void* ctx, int32_t mode) override;
    HRESULT put_ModeTime(int32_t trigger, uint32_t timeUs) override;
    HRESULT get_ModeTime(int32_t trigger, int32_t* timeUs) override;
    HRESULT put_EngineMode(int32_t mode) override;
    HRESULT get_EngineMode(int32_t* mode) override;
    HRESULT ST4PlusGuide(uint32_t direction, uint32_t durationMs) override;
    HRESULT ST4PlusGuideState() override;
    // IUpdate (BaseImplUpdate.cpp).
    HRESULT FlashWrite(uint32_t bank, const void* data, uint32_t length, uint32_t address) override;
    HRESULT FlashBusy(uint32_t bank) override;
    HRESULT SetUpdateMode(uint32_t value) override;
    HRESULT DeviceReset(uint32_t a, uint32_t b, uint32_t c) override;
    HRESULT RequestFE() override;
    int32_t FlashRead(uint32_t bank, void* data, uint32_t length, uint32_t address) override;
    HRESULT FlashErase(uint32_t bank, uint32_t sectors) override;
    int32_t bFWWrite(uint32_t length, const void* data) override;
    int32_t bFWRead(uint32_t length, void* data) override;
    HRESULT ProgramFpga(int32_t action, const void* image, uint32_t length, progressCallback fn, void* ctx) override;

    // IPreset (BaseImplPreset.cpp).
    int32_t get_Count() override;
    HRESULT get_CurrentName(zwchar* out) override;
    HRESULT get_Preset(int32_t index, void* entry) override;
    HRESULT SavePreset(const zwchar* name) override;
    HRESULT ApplyPreset(int32_t index) override;
    HRESULT UpdatePreset(int32_t index) override;
    HRESULT SetAll(const void* entries, uint32_t count) override;
    // After the default record was applied: default resolution, no region,
    // binning 1, no correction data, video mode unless keepTrigger; event 0x8001.
    void ResetToDefaults(bool keepTrigger);

    // IVersion
    HRESULT get_FwVersion(char* out) override;
    HRESULT get_HwVersion(char* out) override;
    HRESULT get_ProductionDate(char* out) override;
    HRESULT get_FpgaVersion(char* out) override;
    HRESULT get_Revision(uint16_t* out) override;

    // ImplCallback: reports from the pipeline, delivered with the threads.
    void onExposure() override;
    void onTempTint(int32_t temperature, int32_t tint) override;
    void onWhiteBalance(const int32_t gains[3]) override;
    void onChrome() override;
    void onBlackBalance(const uint16_t offsets[3]) override;
    void onEvent9() override { EvtCallback(9); }
    void onEvent10() override { EvtCallback(10); }
    void onEvent15() override { EvtCallback(15); }

    // IAF: register and EEPROM block access of the lens controller.
    HRESULT WriteReg(uint16_t reg, uint16_t value, uint32_t flags) override;
    HRESULT ReadReg(uint16_t reg, uint16_t* value, uint32_t flags) override;
    HRESULT WriteBlock(uint32_t address, const void* data, uint32_t length) override;
    HRESULT ReadBlock(uint32_t address, void* data, uint32_t length) override;

    // First open.
    void FirstOpen();
    // Creates the lens controller once for a model with an electronic lens;
    // the close ends it.
    void CreateLensControl();
    void EndLensControl();
    int32_t EnsureOpen();
    int32_t ApplyHeartbeatTimeout();
    void LogCapabilities();
    void RestoreRoi();

    // Device helpers.
    // The current resolution's size over the device's binning, even (W x H).
    uint32_t FrameWidth() const;
    uint32_t FrameHeight() const;
    // The size of the frames the device sends: the sensor window when the
    // model's window hook took one, else W x H.
    void SensorFrameSize(uint32_t& width, uint32_t& height) const;

    bool started() const { return started_; }
    Implcfg* store() const { return store_; }
    uint8_t stillResolution() const { return still_; }
    Cam* devicePart() const { return dev_; }
    PlBase* settingsPart() const { return pl_; }

protected:
    // Called by the model class's constructor once its parts exist.
    void bindParts(Cam* device, CUsb* usb, PlBase* settings, CIo* io);
    bool isAccessory() const;
    bool isRemote() const;
    HRESULT CorrectionOnce(Correction c);
    HRESULT CorrectionPutStatus(Correction c, int32_t status);
    HRESULT CorrectionGetStatus(Correction c, int32_t* status);
    HRESULT CorrectionFile(Correction c, const zwchar* path, bool import);
    int32_t resolutionOf(int32_t width, int32_t height, uint32_t count) const;

    // Streaming internals (BaseImplStream.cpp).
    HRESULT startStep(bool startCamera);
    void stopStep();
    void stopThread();
    void threadGrab();
    void threadPipeline();
    void threadCallback();
    // The hardware-event thread and one packet of its pipe (BaseImplEventThread.cpp).
    void threadEvent();
    void hwEventPacket(const uint8_t* packet, uint32_t length);
    bool wantsEventThread() const;
    HRESULT resendRegion();
    // The device's window, or its list of regions, to the sensor; the model's
    // failure is returned.
    HRESULT writeWindow();
    // Precise-frame-rate models: the stored rate (the option's, else the
    // device's largest) to the device again.
    void reapplyPrecise();
    HRESULT checkExcludedFormat();
    // One grab into the front buffer, classified (BaseImplGrab.cpp): >0 a
    // frame, 0 none yet, <0 an error that ends the grab.
    int32_t PriPreviewFrame(FrontBuffer* fb, void* abort);
    // The checks after a good frame: raw sample bounds and sequence gaps.
    void checkGoodFrame(const FrontBuffer& fb);
    // The no-frame timeout in ms (0 off).
    uint32_t noFrameTimeoutMs() const;
    bool pipelineOne(FrontBuffer* fb, bool still, bool rawStill);
    // A raw still taken from the video stream (the frame is prepared).
    bool rawStillFromStream(FrontBuffer* fb, uint32_t width, uint32_t height);
    // What the raw-frame preparation does to the frames of this start (BaseImplRawPrep.cpp).
    RawPrepSettings rawPrepSettings() const;
    HRESULT pullBuffer(bool still, void* buffer, int32_t bits, int32_t rowPitch, FrameInfo* info);
    HRESULT pullOnce(bool still, void* buffer, int32_t bits, int32_t rowPitch, FrameInfo* info);
    void allocBackBuffers();
    // Front buffers for a start: the front length, plus the back length in
    // raw mode (raw records keep their front buffer until pulled).
    uint32_t frontBufferCount() const;
    // A frame arrived (frame-rate window).
    void countGrabbed();
    void freeBackBuffers();
    bool pullMode() const;
    // Stills at another resolution (BaseImplStill.cpp).
    HRESULT queueStill(uint32_t resolution, uint32_t count, bool raw);
    bool takeStill(StillRequest* req);
    void stillGrab(const StillRequest& req);
    // Back to the preview resolution after a still.
    void leaveStill(uint32_t preview, bool flushMemory = false);
    // The camera's image processor a still needs, and whether a request can
    // be served from the video stream (the preview resolution, with the
    // processor in the state the still needs).
    bool stillNeedsIsp(bool raw) const;
    bool stillFromStream(const StillRequest& req) const;
    // A buffer of the still pool (allocated on first use), null without memory.
    BackRecord* takeStillRecord();
    size_t stillBytes() const;
    bool holdGrab();
    void releaseGrab();
    friend struct BaseImplTestAccess; // tests reach the run-time state

    std::unique_ptr<StreamState> st_;
    std::unique_ptr<LensControl> lens_;
    const ModelInfoV2* model_;
    Implcfg* store_;
    Cam* dev_ = nullptr;
    CUsb* usb_ = nullptr;
    PlBase* pl_ = nullptr;
    CIo* io_ = nullptr;

    bool started_ = false;
    bool running_ = false;
    bool paused_ = false;
    bool deviceFailed_ = false;
    bool callbackThread_ = false;
    bool hwEvents_ = false;
    bool saveOnStop_ = true;
    bool zeroPadding_ = false;
    bool bitDepthHigh_ = false;
    uint32_t noFrameTimeout_ = 0;
    int32_t heartbeatMode_ = 0;
    uint8_t still_ = 0;
    int32_t grabStatus_ = 1;
    int32_t threadPriority_ = 1;
    uint32_t frontLength_ = 4, backLength_ = 3;
    int16_t tempCache_ = 1001;
    uint64_t tempTime_ = 0;
    // Property helpers (BaseImplProperties.cpp).
    bool monochrome() const;
    HRESULT putHsb(int which, int32_t v, const char* name, int32_t lo, int32_t hi);
    HRESULT getSetting(int32_t* out, int32_t PlSetting::*field, bool colour);
    HRESULT putMirror(uint8_t bit, int32_t v);
    HRESULT getMirror(uint8_t bit, int32_t* v);
    // User area (read_/write_EEPROM) and the area below it (RdEEPROM/WrEEPROM).
    HRESULT userEeprom(bool write, uint32_t address, uint8_t* buffer, uint32_t length);
    HRESULT configEeprom(bool write, uint32_t address, uint8_t* buffer, uint32_t length);
    // The AD-offset record in EEPROM (BaseImplNamed.cpp).
    HRESULT writeAdOffset(const uint8_t* payload, uint32_t length);
    HRESULT readAdOffset(uint8_t* payload, uint32_t length);
    bool ispSwitchable() const;
    // The auto-focuser accessory's lens-focus commands; null on every other object.
    ILFC* lensFocus() const;
    // The filter wheel's operations (model flag bit 44); null on every other object.
    IFILTERWHEEL* wheel_ = nullptr;

    // Geometry helpers (BaseImplGeometry.cpp).
    // The saved-region keys' suffix: the resolution, and the binning factors
    // when the device offers named binning.
    std::string roiKeySuffix() const;
    // Forgets every region (a resolution or binning change).
    void dropRegions();
    // Started, or a grab, pipeline or callback thread still exists.
    bool threadsExist() const;
    // RPC_E_WRONG_THREAD (traced) on one of the camera's own threads while
    // started, else S_OK.
    HRESULT refuseOwnThread() const;
    // The last binning tables read from the device: the names handed to the
    // host point into them.
    std::vector<char> binValueNames_, binMethodNames_;

    // ---- Options (OptionTable.cpp; the rows in the Options*.cpp groups) ----
    friend struct CameraOptions;
    friend struct FormatOptions;
    friend struct EngineOptions;
    friend struct DeviceOptions;
    friend struct ListOptions;
    // Stops the threads around a change of format or trigger mode while started.
    HRESULT changePaused(const std::function<HRESULT()>& change);
    bool histogramMode_ = false;  // option 5: what GetHistogram asks for
    int32_t ddrDepth_ = 0;        // option 28: frame-memory depth, -1..1
    int32_t testPattern_ = 0;     // option 40
    uint32_t expoPreDelay_ = 0, expoPostDelay_ = 0, linePreDelay_ = 0, linePostDelay_ = 0; // 78, 79, 82, 83
    uint8_t mechanicalShutter_ = 0; // option 118
    uint8_t seqTimestampMode_ = 0;  // option 123
    bool zeroOffsetWanted_ = false, zeroOffsetApplied_ = false; // option 112
};
#pragma GCC diagnostic pop

} // namespace zedra
