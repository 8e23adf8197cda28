// A camera's processing settings: exposure, gain and automatic-exposure
// limits, supported pixel formats, the device settings restored at open, the
// defect table, and the binding to the pipeline engine. Setters store their
// value and reach the device only while the camera is started.
#pragma once
#include "sdk/core/Preset.h"
#include "sdk/pipeline/PlModel.h"
#include <zedracam.h>
#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zedra {

class Cam;
class DefectTable;
class Implcfg;
class PlConfig;
struct ModelEntry;
template <typename T> struct PlEngineT;
using PlEngine8 = PlEngineT<uint8_t>;
using PlEngine16 = PlEngineT<uint16_t>;

struct StillResult;
struct RawPrepSettings;
struct FrontBuffer;
struct PlRect;

class PlBase : public Preset {
public:
    PlBase(const ModelInfoV2* model, Implcfg* store);
    virtual ~PlBase();
    PlBase(const PlBase&) = delete;
    PlBase& operator=(const PlBase&) = delete;

    // Operations the model classes override.
    virtual int32_t OpenDevice() { return ZC_E_NOTIMPL; }
    virtual int32_t SetSpeed(uint16_t level, bool force);
    // Stores the skip mode (non-zero skips, 0 bins); while the stream runs at a
    // reduced resolution the device reprograms the sensor, and its failure is returned.
    int32_t SetBinSkipMode(int32_t mode);
    virtual int32_t GrabOne(void* /*front*/, int32_t /*width*/, int32_t /*height*/, void* /*stop*/) { return -1; }
    virtual void IspInit() {}
    // Bytes one frame read of GrabOne may write (0: just the pixels).
    virtual uint32_t FrontBytes(int32_t /*width*/, int32_t /*height*/) const { return 0; }
    // Fills the frame information from what a successful GrabOne read (a
    // device's frame trailer: sequence number, time stamp).
    virtual void GrabbedInfo(const void* /*front*/, int32_t /*width*/, int32_t /*height*/, ::FrameInfo& /*info*/) {}
    // One frame of resolution r grabbed on the caller's thread, prepared
    // (prep, when given), its defect pixels repaired, and turned into out
    // (bits per pixel; 0 copies the raw samples) and/or a raw copy
    // (PlBaseStill.cpp).
    StillResult* SyncGrabFrame(StillResult* result, void* out, void* raw, bool defectForm, int32_t bits, void* stop,
                               uint32_t r, const RawPrepSettings* prep = nullptr);
    // Frame grab path (PlBaseGrab.cpp). PrepareFrontBuffer and GrabFrame run
    // on the grabbing thread; the rest on the thread that owns the frame.
    using EventHook = std::function<void(uint32_t code, uint32_t length, const void* data)>;
    void PrepareFrontBuffer(FrontBuffer* fb);
    int32_t GrabFrame(FrontBuffer* fb, int32_t width, int32_t height, void* stop);
    void DefectCorrectFrame(FrontBuffer* fb);
    // Repairs the listed defect pixels of a frame of the current resolution
    // (roi: the frame's rectangle in it, else the whole frame of
    // frameWidth x frameHeight; 0 x 0 takes the resolution's size).
    void DefectCorrectSamples(void* data, uint8_t format, const PlRect* roi, uint32_t frameWidth = 0,
                              uint32_t frameHeight = 0);
    // Defect repair (unpacked formats) and one automatic-exposure step.
    void AutoExposureStep(FrontBuffer* fb);
    void LevelRangeFromTrailer8(const uint8_t* data, const PlRect* roi, int32_t width, int32_t height, PlEngine8* e,
                                const EventHook& post);
    void LevelRangeFromTrailer16(const uint8_t* data, const PlRect* roi, int32_t width, int32_t height,
                                 PlEngine16* e, const EventHook& post);
    // The level range of a monochrome frame as the device delivered it
    // (before the region is cut), when its buffer holds the trailer.
    void LevelRangeFromFrame(const FrontBuffer* fb);
    // The defect-list form: the camera's ISP condition.
    bool defectListForm() const;
    // Whether the camera's own image processor works: its ISP setting is 1,
    // or not -1 and the output is not plain raw (read at each use).
    bool IspCondition() const;
    virtual bool get_UsbOption() { return false; }
    virtual void OnLightFrequency() {}
    virtual void GigeHook7(const void* /*data*/, uint32_t /*length*/) {}
    virtual int32_t get_FrameStat(void* record28);
    virtual const char* get_ExtraData();
    virtual int32_t copy_ExtraData(char* out, uint32_t capacity);

    // Set by the model class once its device part exists.
    void bindDevice(Cam* device) { device_ = device; }
    Cam* device() const { return device_; }

    // First open.
    void PlbFirstOpen1();
    void PlbFirstOpen2();
    int32_t PlbInitDefect();
    // Creates the engine of the current format (8- or 16-bit).
    bool PlbNew();
    // PlbNew for a new format or geometry, the engine keeping the user's settings.
    bool PlbRebuild();
    void PlbDeleteEngines();
    // Flat-field, dark-field and fixed-pattern data no longer fit a frame of
    // another geometry: discarded.
    void DiscardCorrections();

    // Exposure and gain.
    int32_t SetExpoTime(uint32_t us);
    int32_t SetExpoGain(uint16_t gain);
    int32_t ExpoProcTime(bool force);
    int32_t ExpoProcGain(uint16_t gain, bool force);
    int32_t CallExpoProcTime() { return ExpoProcTime(true); }
    int32_t get_ExpoTime(uint32_t* us) const;
    int32_t get_ExpoGain(uint16_t* gain) const;
    int32_t get_RealExpoTime(uint32_t* us) const;
    uint32_t AntiFlickerExpoTime(uint32_t us) const;

    // Automatic exposure.
    int32_t SetAutoExpoEnable(int32_t mode);
    int32_t get_AutoExpoEnable(int32_t* mode) const;
    int32_t SetAutoExpoTarget(uint8_t target);
    int32_t get_AutoExpoTarget(uint16_t* target) const;
    int32_t SetAutoExpoRange(uint32_t maxTime, uint32_t minTime, uint16_t maxGain, uint16_t minGain);
    int32_t SetMaxAutoExpoTimeGain(uint32_t maxTime, uint16_t maxGain);
    int32_t SetMinAutoExpoTimeGain(uint32_t minTime, uint16_t minGain);
    int32_t put_LightFrequency(int32_t mode);
    int32_t get_LightFrequency(int32_t* mode) const;

    int32_t ExpoProcBoth(uint16_t gain);
    int32_t CallExpoProcGain();
    int32_t CallExpoProcBoth();

    // Colour.
    int32_t SetTempTint(int32_t temperature, int32_t tint);
    int32_t GetTempTint(int32_t* temperature, int32_t* tint) const;
    void PushInitWbGain();
    void ApplyColorMatrix();
    int32_t SetAuxRect(const RECT* rect);
    int32_t GetAuxRect(RECT* rect) const;
    int32_t SetVignetEnable(bool on);
    int32_t GetVignetEnable(int32_t* on) const;
    bool IsRotated() const;
    bool HasHdrFormat() const;

    // Levels.
    int32_t SetLevelRangeV2(uint16_t mode, const RECT* rect, const uint16_t* low, const uint16_t* high);
    int32_t get_LevelRangeV2(uint16_t* mode, RECT* rect, uint16_t* low, uint16_t* high) const;
    int32_t LevelRangeAuto();
    // The automatic level range of four 256-bin normalised histograms.
    static void CalcLevelRangeAuto(const float (&hist)[4][256], uint8_t& low, uint8_t& high);

    // Sensor modes.
    int32_t SetLowNoise(bool on);
    bool GetLowNoise() const;
    int32_t SetLowPower(uint8_t value);
    int32_t SetReadoutMode(uint8_t value);
    int32_t SetTriggerCancelMode(uint8_t value);

    // Presets (PlBasePreset.cpp): the default record, a record of the
    // current settings, a record brought into this camera's ranges, and
    // applying preset index (-1 the defaults) to the engine and the device:
    // 0 with the record's pixel format in *format (the caller switches to
    // it), or -1 without an engine or a usable record.
    void DefaultPreset(PresetRecord& record) const;
    void CapturePreset(PresetRecord& record) const;
    void SanitizePreset(PresetRecord& record, uint32_t resolutionIndex) const;
    int32_t ApplyPresetRecord(int32_t index, uint8_t* format);
    // The record ApplyPresetRecord would apply (taken, its format found,
    // sanitised); false when there is none.
    bool PresetRecordFor(int32_t index, PresetRecord& record) const;
    // The name of the preset applied or saved last (empty before).
    const std::u16string& currentPresetName() const { return presetName_; }
    void setCurrentPresetName(const std::u16string& name) { presetName_ = name; }
    // The model's default resolution (0 when its row names none in range).
    uint8_t defaultResolution() const;
    // The model's default format, else the first supported one, else 0.
    uint8_t defaultPixelFormat() const;
    // Supported, and not among the formats the device excludes at the current resolution.
    bool formatAllowedHere(uint8_t format) const;

    // Vignetting on the engine (radians and fraction).
    int32_t SetVignet(double amount, double midPoint);
    int32_t GetVignet(double* amount, double* midPoint) const;

    // Black level (model flag 0x400000).
    int32_t put_BlackLevel(int32_t value);
    int32_t get_BlackLevel(int32_t* value) const;
    int32_t ApplyBlackLevel();

    // Device settings (PlBaseDevice.cpp). Each traces, checks the model or
    // device capability (E_NOTIMPL) and its range (E_INVALIDARG), answers
    // S_FALSE where nothing changes, stores and, while started, tells the
    // device; a value the device refused is put back and not saved.
    int32_t SetFan(uint16_t level);
    int32_t SetTec(bool on);
    int32_t SetTECTarget(int32_t target);
    int32_t SetHeat(uint16_t level);
    int32_t SetLightSource(uint16_t level);
    int32_t SetCG(int32_t value);
    int32_t GetCG() const;
    int32_t SetCurve(int32_t mode);
    int32_t GetCurve() const;
    int32_t SetUSM(uint32_t packed, bool force);
    int32_t SetDenoise(uint8_t level);
    int32_t SetAntiShutter(int32_t value);
    int32_t SetAePercent(uint32_t percent);
    int32_t SetGlobalReset(bool on);
    int32_t SetOverclock(uint8_t value);
    int32_t SetBitRange(uint8_t value);
    int32_t SetCDS(uint8_t value);
    int32_t PlbSetHdrKb(uint16_t k, uint16_t b);
    int32_t PlbSetHdrThreshold(uint16_t threshold);
    int32_t SetLane(int32_t index);
    int32_t GetLane(int32_t* inOut) const;
    int32_t SetVoltageBias(uint16_t value);
    int32_t SetSelfTrigger(const SelfTrigger& record);
    // Bandwidth and precise frame rate (models with flag bit 38).
    int32_t SetBandwidthLoose(uint8_t percent);
    int32_t PlbSetBandwidth(uint32_t percent);
    int32_t SetPrecise(uint32_t value);
    uint32_t FixPrecise(uint32_t value) const;
    uint32_t PreciseMin() const;
    uint32_t PreciseMax() const;
    int32_t ReadTemperature(int16_t* out);
    // Measurement rectangles in engine pixels, each sent to the camera's
    // processor when it has one.
    int32_t SetAeRect(const RECT* rect);
    int32_t SetAwbRect(const RECT* rect);
    int32_t SetAbbRect(const RECT* rect);
    int32_t GetAeRect(RECT* rect) const;
    int32_t GetAwbRect(RECT* rect) const;
    int32_t GetAbbRect(RECT* rect) const;
    void PushAeRect();
    void PushAwbRect();
    void PushAbbRect();
    void PushIspRects();
    // The camera processor's stages it is not to perform set to pass-through,
    // then the engine's matrix, tone table and gains sent (stream start).
    void PushIspDefaults();
    void PushGammaTable(const void* table);
    // The first step of every start, from the camera's own start operation
    // before it programs the sensor (PlBaseStart.cpp): resolution r and its
    // exposure limits, the stored precise frame rate, the camera's processor,
    // anti-shutter and the camera's defect correction; marks the stream running.
    int32_t InitPipeLineStep1(uint8_t r);
    // The device settings a start applies: ISP, speed or precise frame rate,
    // denoise, sharpening, HDR, global reset, test pattern, cooling, heater,
    // light source, conversion gain and the ISP rectangles; then the stored
    // level range and automatic-exposure maxima (RestoreStartLimits).
    void ApplyDeviceSettings(int32_t testPattern);
    void RestoreStartLimits();
    // The black balance the store keeps per pixel format ("BBR%u", "BBG%u",
    // "BBB%u"; monochrome models only "BBG%u"), in the format's sample units.
    void LoadBlackBalance(uint16_t out[3], uint8_t format);
    void SaveBlackBalance(const uint16_t in[3], uint8_t format);
    void SetEngineBlackBalance(const uint16_t offsets[3]);
    // The device keys of the configuration store and the engine's settings.
    void FlushCfg();
    // The histogram request of GetHistogram, handed to whichever engine exists.
    void setHistogramRequest(void* fn, void* ctx, uint32_t mode);
    void PushHistogramRequest();
    // The caller's linear and curve tables (kept, not copied).
    void setLinear(const uint8_t* lut8, const uint16_t* lut16);
    void setUserCurve(const uint8_t* lut8, const uint16_t* lut16);
    bool hasUserLinear() const { return linear8_ || linear16_; }

    // Application hooks handed to whichever engine exists.
    void setHistogramV2(void* fn, void* ctx);
    void setDemosaic(void* fn, void* ctx);
    // The processing hook: once this returns, the old hook is never called
    // again (a call in progress on the pipeline thread is waited for).
    void setProcess(processCallback fn, void* ctx);

    bool hasEngine() const { return e8_ || e16_; }
    PlEngine8* engine8() const { return e8_; }
    PlEngine16* engine16() const { return e16_; }
    bool hasGainControl() const { return plModel_.gainMin < plModel_.gainMax; }
    const PlModelInfo& plModel() const { return plModel_; }
    const ModelEntry* modelEntry() const { return entry_; }
    const ModelInfoV2* modelInfo() const { return info_; }
    Implcfg* store() const { return store_; }
    DefectTable& defects() { return *defects_; }

    // Pixel formats.
    bool formatSupported(uint32_t index) const { return index < 20 && supported_[index]; }
    uint32_t supportedCount() const { return supportedCount_; }
    uint8_t pixelFormat() const { return pixelFormat_; }
    bool setPixelFormat(uint8_t index);
    // Makes format current and rebuilds the pipeline for it; apply (the camera
    // runs) tells the device and re-sends the black level in its units.
    void PutPixelFormat(uint8_t format, bool apply);

    // Run state and settings (plain fields, read by the camera object).
    bool started = false;
    bool hwIspActive = false;
    uint8_t resolution = 0;
    uint32_t frameCounter = 0;
    bool ispOffsetListPresent = false;
    bool aeInTrigger = false;
    bool preciseMode = false;

    uint32_t devMinTime = 0, devMaxTime = 0, devDefTime = 0;
    uint32_t expoRange[3] = {};
    // What the device was last given: the automatic exposure (grab thread)
    // and the caller's setters both compare and replace them.
    std::atomic<uint32_t> lastTime{0};
    std::atomic<uint16_t> lastGain{0};
    uint32_t triggerTime = 0, videoTime = 0;
    uint32_t aeMaxTime = 350000, aeMinTime = 0;
    uint16_t aeMaxGain = 500, aeMinGain = 100;

    int32_t initWbGain[3] = {};
    bool useInitWbGain = true;
    double colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool useMatrix = true;
    uint32_t rgbMode = 0;
    uint16_t levelRangeMode = 0;
    uint16_t levelRangeOnce = 0;
    RECT levelRangeRect{};
    bool bgr = true, multithread = true, upsideDown = true;

    uint16_t speed = 0;
    uint8_t skip = 0;
    uint8_t binning = 1; // the device's binning byte: factor, bit 0x80 for the averaging form
    uint16_t fan = 0;
    uint8_t tec = 0;
    int32_t tecTarget = 0;
    uint16_t heat = 0;
    uint16_t lightSource = 0;
    int32_t blackLevel = 0;
    uint8_t bandwidth = 100;
    uint32_t precise = 0;
    uint8_t denoise = 0;
    uint16_t usmStrength = 0;
    uint8_t usmRadius = 2, usmThreshold = 0;
    uint16_t hdrK = 0, hdrB = 0, hdrThreshold = 0;
    uint16_t voltageBias = 0;
    uint16_t tecVoltageMax = 0;
    uint8_t overclock = 0, bitRange = 0, cds = 0, lane = 0, tailLight = 1;
    uint8_t highFullwell = 0, lowPower = 0, readoutMode = 0, triggerCancelMode = 0, globalReset = 0;
    uint32_t lowPowerTime = 0;
    int32_t realTime = 0;

    // The lists the indexed option families address (OptionsLists.cpp):
    // sequencer steps 1..n-1 (step 0 is the ordinary exposure and gain),
    // motor positions, and timed triggers in ns since 1970-01-01 UTC.
    std::vector<uint32_t> seqExpoTimes;
    std::vector<uint16_t> seqGains;
    std::vector<uint32_t> motorPositions;
    std::vector<uint64_t> timedTriggers;

    bool userPrecise = false; // bandwidth or precise frame rate set by the user
    SelfTrigger selfTrigger{};
    // One-shot balance results, installed by the camera object per request.
    std::function<void(int32_t temperature, int32_t tint)> tempTintResult;
    std::function<void(const int32_t* gains)> whiteBalanceResult;
    std::function<void(const uint16_t* offsets)> blackBalanceResult;

    // Six notification hooks the camera object installs.
    std::function<void(uint32_t code, uint32_t length, const void* data)> postEvent;
    std::function<void()> exposureChanged, chromeChanged, ffcChanged, dfcChanged, fpncChanged;

    // Makes r the preview resolution, with its exposure limits.
    void SetRes(uint8_t r);
    // Per-resolution exposure table of the model, when it has one.
    bool exposureTableFor(uint32_t resolution, uint32_t out[3]) const;

protected:
    template <typename F> auto withEngine(F&& f) const;
    int32_t writeExpoTime(uint32_t us);
    int32_t writeExpoGain(uint16_t gain);
    void runExposureHook();
    // The current resolution's size divided by the device's binning (even).
    void fullSize(int32_t& w, int32_t& h) const;
    int32_t grabInto(void* data, ::FrameInfo& info, int32_t width, int32_t height, void* stop);
    template <typename E>
    void levelRangeFromTrailer(const uint8_t* data, const PlRect* roi, int32_t width, int32_t height, E* e,
                               const EventHook& post, size_t sampleBytes);
    void SaveLevelRange(const uint16_t* low, const uint16_t* high);

    const ModelInfoV2* info_;
    const ModelEntry* entry_;
    const ModelEntry* model_; // same as entry_, never null (a zero row for run-time models)
    Implcfg* store_;
    Cam* device_ = nullptr;
    PlModelInfo plModel_;
    std::unique_ptr<PlConfig> config_;
    std::unique_ptr<DefectTable> defects_;
    PlEngine8* e8_ = nullptr;
    PlEngine16* e16_ = nullptr;
    bool supported_[20] = {};
    uint32_t supportedCount_ = 0;
    uint8_t pixelFormat_ = 0;
    void* histV2Fn_ = nullptr;
    void* histV2Ctx_ = nullptr;
    void* demosaicFn_ = nullptr;
    void* demosaicCtx_ = nullptr;
    // The processing hook, called through callProcess: every engine gets
    // that one function, so a new hook never touches an engine in use.
    static void callProcess(int32_t stage, int32_t still, uint32_t fourCC, int32_t width, int32_t height, void* data,
                            int32_t pixelFormat, void* self);
    std::atomic<processCallback> processFn_{nullptr};
    void* processCtx_ = nullptr;                       // guarded by processLock_
    std::recursive_mutex processLock_;                 // held while the hook runs; recursive: the hook may replace itself
    std::unique_ptr<ModelEntry> ownRow_;
    // The cooler switch and the temperature read take turns on the device.
    std::atomic<bool> coolerBusy_{false};
    const uint8_t* linear8_ = nullptr;
    const uint16_t* linear16_ = nullptr;
    const uint8_t* curve8_ = nullptr;
    const uint16_t* curve16_ = nullptr;
    void* histFn_ = nullptr;
    void* histCtx_ = nullptr;
    uint32_t histMode_ = 0;
    // Stores through set and puts back on a refusal: the device call runs
    // only while started (open, for the cooling settings).
    template <typename T, typename Call> int32_t deviceSetting(T& field, T value, bool reach, Call&& call);
    int32_t pushRect(int which);
    std::u16string presetName_;
    // Work buffer of the synchronous grab, kept between stills.
    std::unique_ptr<uint8_t, void (*)(void*)> stillWork_{nullptr, nullptr};
    size_t stillWorkBytes_ = 0;
};

} // namespace zedra
