// The device interface behind every camera object: one table of virtual
// operations through which the device core reaches the hardware. Defaults
// answer E_NOTIMPL (or a neutral value); operations every device must supply
// are pure.
#pragma once
#include "platform/usb/UsbBus.h"
#include "sdk/core/IDefectMemory.h"
#include "sdk/core/IEeprom.h"
#include "sdk/usb/ModelTable.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zedra {

struct FrontBuffer;

struct CamRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const CamRect&) const = default;
    bool empty() const { return !left && !top && !right && !bottom; }
};

// A list answer: up to 8 byte values and a count.
struct CamByteList {
    uint8_t values[8] = {};
    uint16_t count = 0;
};

// A table answer: 512 bytes and a count.
struct CamTable {
    uint8_t data[512] = {};
    uint16_t count = 0;
};

inline constexpr int32_t kHrNotImpl = int32_t(0x80004001);
inline constexpr int32_t kHrUnexpected = int32_t(0x8000FFFF);

// The configuration records and the defect table reach device memory through
// the two small interfaces.
class Cam : public IEeprom, public IDefectMemory {
public:
    using EventCallback = std::function<void(uint32_t code, uint32_t length, const void* data)>;
    // What a network or frame-grabber device is given at open: the device
    // core's front-buffer function (the buffer named, or any free one with a
    // null hint; null when none is free) and its frame-done function (good
    // frames to the pipeline, others back to the free list).
    using FrontFn = std::function<FrontBuffer*(FrontBuffer* hint)>;
    using FrameDoneFn = std::function<void(FrontBuffer* buffer, bool good)>;

    Cam();
    virtual ~Cam();
    Cam(const Cam&) = delete;
    Cam& operator=(const Cam&) = delete;

    // Raises a device event to the owner's callback.
    void EvtCallback(uint32_t code);
    void EvtCallback(uint32_t code, uint32_t length, const void* data);

    virtual int32_t bWriteRoiN(const CamRect* /*rects*/, uint32_t /*count*/, const CamRect& /*window*/) { return kHrNotImpl; }
    virtual int32_t bWriteRoi(const CamRect& /*window*/) { return kHrNotImpl; }
    // The model's sensor window write (left, top, right, bottom in output
    // pixels of the current resolution; all 0 = the whole frame); E_NOTIMPL
    // from a model without one, whose sensor then sends the whole frame.
    virtual int32_t ModelHook160(const CamRect& /*window*/) { return kHrNotImpl; }
    virtual uint32_t GetCaps() const;
    virtual bool IsOpened() const = 0;
    virtual int32_t OpenCam(FrontFn /*front*/, FrameDoneFn /*done*/) { return kHrNotImpl; }
    virtual int32_t put_CLCameraType(int32_t) { return 0; }
    virtual void release() {}
    // Network and frame-grabber devices: start (count 0: stop) the stream
    // into the front buffers; 1 asks for every buffer back through
    // AnnounceBuffers once the core is done with it.
    virtual int32_t StartAcquisition(FrontBuffer* const* /*buffers*/, uint32_t /*count*/) { return 0; }
    virtual int32_t AnnounceBuffers(FrontBuffer* const* /*buffers*/, uint32_t /*count*/) { return kHrNotImpl; }
    // Holds (enter) or resumes the device's own receive loop.
    virtual bool QueryStream(bool /*enter*/) { return false; }
    virtual int32_t DeviceReset() = 0;
    virtual int32_t IspEn(bool on) = 0;
    virtual int32_t put_ExpoTime(uint32_t) { return kHrNotImpl; }
    virtual int32_t put_ExpoAGain(uint16_t) { return kHrNotImpl; }
    virtual int32_t put_ExpoBoth(uint32_t, uint16_t) { return kHrNotImpl; }
    virtual int32_t put_Speed(uint16_t) { return kHrNotImpl; }
    virtual int32_t ReadDefectData(uint32_t /*size*/, uint8_t* /*buffer*/) { return kHrNotImpl; }
    virtual uint32_t ReadDefect(std::vector<uint8_t>& out) = 0;
    virtual int32_t PreStart() { return 1; }
    virtual void put_HighBitDepth(bool) {}
    virtual void put_PixelFormat(int32_t) {}
    virtual void put_TriggerMode(int32_t) {}
    virtual int32_t SoftwareTrigger(uint16_t) { return kHrNotImpl; }
    // Checks n regions and merges them into the one frame they make (merged).
    virtual int32_t put_RoiN(const CamRect* /*rects*/, uint32_t /*n*/, CamRect& /*merged*/) { return kHrNotImpl; }
    virtual int32_t AlignIspRect(CamRect& rect) = 0;
    virtual int32_t put_LEDState(uint16_t led, uint16_t state, uint16_t period) = 0;
    virtual int32_t ReadEEPROM(uint32_t addr, uint8_t* buf, uint32_t len) = 0;
    virtual int32_t WriteEEPROM(uint32_t addr, const uint8_t* data, uint32_t len) = 0;
    virtual int32_t get_EEPROMSize() = 0;
    virtual int32_t RwcFlash(uint32_t, uint32_t, uint32_t, void*) { return kHrNotImpl; }
    virtual int32_t put_BinSkipMode(int32_t) { return kHrNotImpl; }
    virtual int32_t put_Heat(uint16_t) { return kHrNotImpl; }
    virtual int32_t put_TECEnable(bool) { return kHrNotImpl; }
    virtual int32_t put_TECTarget(int16_t) { return kHrNotImpl; }
    virtual int32_t put_Fan(uint16_t) { return kHrNotImpl; }
    virtual int32_t put_ConversionGain(int32_t) { return kHrNotImpl; }
    virtual int32_t put_BlackLevel(uint16_t) { return kHrNotImpl; }
    virtual int32_t get_Temperature(int16_t*) { return kHrNotImpl; }
    virtual int32_t put_LowNoise(bool) { return kHrNotImpl; }
    virtual int32_t put_HighFullwell(bool) { return kHrNotImpl; }
    virtual int32_t IspSetWB(const int32_t* gains) = 0;
    virtual int32_t IspSetBB(const uint16_t* levels) = 0;
    virtual int32_t IspSetMatrix(const double* matrix) = 0;
    // The statistics rectangles carry (x, width, y counted from the bottom,
    // height) in (left, top, right, bottom).
    virtual int32_t IspSetAWBRect(const CamRect&) = 0;
    virtual int32_t IspSetAERect(const CamRect&) = 0;
    virtual int32_t IspSetABBRect(const CamRect&) = 0;
    // A table of 2^bitDepth 16-bit entries.
    virtual int32_t IspSetGamma(const uint8_t* table, uint32_t bitDepth) = 0;
    virtual int32_t Pause(bool on) = 0;
    virtual int32_t DdrFlush() = 0;
    virtual int32_t put_Realtime(int32_t mode) = 0;
    virtual uint32_t get_MaxFrameRate() { return 0; }
    virtual uint32_t get_MinFrameRate() { return 1; }
    virtual int32_t put_FrameRate(uint32_t) { return kHrNotImpl; }
    // apply: the settings' precise frame rate goes out again (the line length changed).
    virtual int32_t put_Bandwidth(uint32_t, bool /*apply*/) { return kHrNotImpl; }
    virtual int32_t put_Sharpen(uint16_t) { return kHrNotImpl; }
    virtual int32_t put_Denoise(uint16_t) { return kHrNotImpl; }
    virtual int32_t Reload() { return kHrNotImpl; }
    virtual int32_t put_HwPercent(uint32_t) { return kHrNotImpl; }
    virtual int32_t put_AntiShutter(int32_t) { return kHrNotImpl; }
    virtual int32_t put_ExposurePostDelay(uint32_t) { return kHrNotImpl; }
    virtual int32_t put_ExposurePreDelay(uint32_t) { return kHrNotImpl; }
    virtual int32_t put_LinePostDelay(uint32_t) { return kHrNotImpl; }
    virtual int32_t put_LinePreDelay(uint32_t) { return kHrNotImpl; }
    virtual void get_IspOffsets(std::vector<int32_t>& list) { list.clear(); }
    virtual int32_t get_Power(uint32_t*) { return kHrNotImpl; }
    virtual int32_t put_GlobalReset(bool) { return kHrNotImpl; }
    virtual int32_t get_SequencerMode(int32_t*) { return kHrNotImpl; }
    virtual int32_t put_SequencerMode2(int32_t) { return kHrNotImpl; }
    virtual int32_t put_SequencerNumber(uint32_t n) = 0;
    virtual int32_t put_SequencerExpoTime(uint32_t, uint32_t) { return kHrNotImpl; }
    virtual int32_t put_SequencerGain(uint32_t, uint16_t) { return kHrNotImpl; }
    virtual int32_t get_Heartbeat(uint16_t*) { return kHrNotImpl; }
    virtual int32_t put_Heartbeat(uint16_t) { return kHrNotImpl; }
    virtual int32_t get_HwEventState(uint16_t event) = 0;
    virtual int32_t put_HwEventEnable(uint16_t event, uint8_t value) = 0;
    virtual int32_t put_TestPattern(int32_t pattern) = 0;
    virtual int32_t bEnableLevelRange(bool) { return kHrNotImpl; }
    virtual void unnamed0() {}
    virtual int32_t get_LevelRangeChannels() { return 4; }
    // The level-range record: mode word, window (none: levelRangeWindow),
    // four lows and four highs (none: zeros).
    virtual int32_t bWriteLevelRange(uint16_t /*mode*/, const CamRect* /*window*/, const uint16_t* /*low*/,
                                     const uint16_t* /*high*/) { return kHrNotImpl; }
    virtual int32_t get_ChamberHT(int16_t*, int16_t*) { return kHrNotImpl; }
    virtual int32_t get_EnvHT(int16_t*, int16_t*) { return kHrNotImpl; }
    virtual int32_t get_TecVoltage(uint16_t*) { return kHrNotImpl; }
    virtual int32_t put_TecVoltageMax(uint16_t) { return kHrNotImpl; }
    virtual int32_t put_LightSource(uint16_t) { return kHrNotImpl; }
    virtual int32_t FeedPipe(uint16_t) { return kHrNotImpl; }
    virtual int32_t ReadPipe(uint8_t, uint8_t*, uint32_t, plat::Event* /*abort*/) { return kHrNotImpl; }
    virtual int32_t WritePipe(uint8_t, const uint8_t*, uint32_t) { return kHrNotImpl; }
    virtual int32_t write_UART(const uint8_t*, uint32_t) { return kHrNotImpl; }
    virtual int32_t read_UART(uint8_t*, uint32_t) { return kHrNotImpl; }
    virtual int32_t ST4PlusGuide(uint32_t, uint32_t) { return kHrNotImpl; }
    virtual int32_t ST4PlusGuideState() { return 0; }
    virtual int32_t put_FocusPosition(int32_t) { return kHrNotImpl; }
    virtual int32_t get_FocusPosition(int32_t*) { return kHrNotImpl; }
    virtual int32_t get_FocusPos() { return 0; }
    virtual int32_t get_DigitalGain(uint32_t*) { return kHrNotImpl; }
    virtual int32_t put_DigitalGain(uint32_t) { return kHrNotImpl; }
    virtual int32_t put_HdrKB(uint16_t, uint16_t) { return kHrNotImpl; }
    virtual int32_t put_HdrThreshold(uint16_t) { return kHrNotImpl; }
    virtual int32_t put_HdrGain(uint16_t /*high*/, uint16_t /*low*/) { return kHrNotImpl; }
    virtual int32_t put_AdOffset(int32_t) { return kHrNotImpl; }
    virtual int32_t WriteDefect(uint32_t, const uint8_t*) { return kHrNotImpl; }
    virtual int32_t put_OverClock(uint32_t) { return kHrNotImpl; }
    virtual int32_t put_BitRange(uint32_t) { return kHrNotImpl; }
    virtual int32_t put_SeqTimestampMode(uint32_t) { return kHrNotImpl; }
    virtual bool get_OverClockMax(uint32_t*) { return false; }
    virtual int32_t ResetSensor() { return kHrNotImpl; }
    virtual int32_t ResetSeqTimestamp() { return kHrNotImpl; }
    virtual void get_ExcludedFormats(CamByteList& list) { list = {}; }
    // The list of another resolution; a device answers only its current one
    // unless it knows them all.
    virtual void get_ExcludedFormatsAt(uint8_t resolution, CamByteList& list)
    {
        if (!resolutionIndex || *resolutionIndex == resolution) get_ExcludedFormats(list);
        else list = {};
    }
    virtual void get_DeviceInfoBlock(CamByteList& list) { list = {}; }
    virtual int32_t get_MotorCount(uint32_t /*n*/) { return kHrNotImpl; } // sets the number of motors
    virtual int32_t put_MotorPos(uint32_t, int32_t) { return kHrNotImpl; }
    virtual int32_t put_SelfTrigger(const void*) { return kHrNotImpl; }
    virtual int32_t put_Offset(int32_t /*x*/, int32_t /*y*/) { return kHrNotImpl; }
    virtual int32_t ResetDefect() { return kHrNotImpl; }
    virtual int32_t put_LowPower(int32_t) { return kHrNotImpl; }
    virtual int32_t put_Reg(uint16_t, uint16_t) { return kHrNotImpl; }
    virtual int32_t get_Reg(uint16_t, uint16_t*) { return kHrNotImpl; }
    virtual int32_t put_HwDefect(int32_t) { return kHrNotImpl; }
    virtual int32_t put_ReadoutMode(int32_t) { return kHrNotImpl; }
    virtual int32_t put_TailLight(int32_t) { return kHrNotImpl; }
    virtual int32_t reserved0() { return kHrNotImpl; }
    virtual int32_t reserved1() { return kHrNotImpl; }
    virtual int32_t put_HwFpnc(int32_t) { return kHrNotImpl; }
    virtual int32_t GetProperty(const char*, void*, int32_t) { return kHrNotImpl; }
    virtual int32_t PutProperty(const char*, const void*, int32_t) { return kHrNotImpl; }
    virtual int32_t put_CDS(int32_t) { return kHrNotImpl; }
    virtual int32_t put_ZeroOffset(int32_t) { return kHrNotImpl; }
    virtual int32_t put_TriggerCancelMode(int32_t) { return kHrNotImpl; }
    virtual int32_t put_MechanicalShutter(int32_t) { return kHrNotImpl; }
    virtual int32_t reservedGetter0() { return 0; }
    virtual int32_t get_Uptime(uint32_t*) { return kHrNotImpl; }
    virtual uint32_t get_ActualExpoTime(uint32_t us) { return us; }
    virtual void get_ResTable(CamTable& t) { t = {}; }
    virtual void get_BinTable(CamTable& t) { t = {}; }
    virtual int32_t put_Binning(int32_t) { return kHrNotImpl; }
    virtual int32_t put_TimedTriggerNum(uint32_t) { return kHrNotImpl; }
    // Entry i of the timed-trigger list as a calendar record (year less 2000).
    virtual int32_t put_TimedTriggerHigh(uint32_t /*i*/, const uint16_t (&/*record*/)[9]) { return kHrNotImpl; }
    virtual void get_LaneTable(std::vector<uint32_t>& list) { list.clear(); }
    virtual int32_t put_Lane(uint32_t) { return kHrNotImpl; }
    virtual int32_t put_VoltageBias(uint16_t) { return kHrNotImpl; }
    virtual int32_t reservedGetter1() { return -1; }
    virtual int32_t reservedGetter2() { return -1; }
    virtual int32_t reservedGetter3() { return -1; }
    virtual int32_t GigeSlot145() { return 0; }

    // Status kept for the device core.
    uint8_t statusOne = 1;
    uint8_t flagA = 0, flagB = 0;
    uint8_t binH = 1, binV = 1;
    uint8_t triggerMode = 0;
    uint8_t statusC = 0;
    uint8_t triggerSubMode = 0;
    uint32_t noPacketTimeoutMs = 0;
    int32_t openStatus = kHrUnexpected;
    // Set by any thread that wants the sensor window written again (a new
    // region, or on some models a speed or skip change, or the end of a
    // still); the grab thread clears it and writes `window` before its next
    // preview frame, a restart writes it before the threads go on. A change
    // made meanwhile sets it again for the frame after.
    std::atomic<uint8_t> windowPending{0};
    int32_t coreValues[4] = {};
    // Geometry the device core keeps, in pixels of the current binned frame:
    // the requested region (frameRoi; all zero: the full frame) and the
    // window the sensor is to read (window: AlignIspRect of the region, all
    // zero for the whole frame). windowInSensor says whether the model's
    // window hook took the window, so that the sensor sends frames of the
    // window's size rather than the whole frame.
    CamRect window;
    CamRect frameRoi;
    bool windowInSensor = false;
    // The rectangle the camera measures its level range over (all zero: the
    // whole frame of the current resolution).
    CamRect levelRangeWindow;
    // Whether the camera's own image processor is to work, asked of the
    // device core at each use (its ISP setting and raw output can change);
    // unset, the device decides from the settings it was created with.
    std::function<bool()> ispCondition;
    std::vector<CamRect> roiList;                 // the regions of put_RoiN
    std::vector<std::pair<int32_t, int32_t>> roiColumns, roiRows; // their grid (frame-grabber models)
    uint8_t binValue = 0, binMethod = 0;          // current entries of the named binning tables
    std::vector<uint8_t> transportA, transportB, transportC;
    EventCallback eventCallback;
    const uint8_t* resolutionIndex = nullptr;
    const ModelInfoV2* model = nullptr;
};

} // namespace zedra
