/*
 * Drives two cameras whose exposure, gain and window settings go out as bulk lists. In CModel25
 * setSensorMode sets the readout and the full window, and setBandwidth derives the line length
 * from the share of the link to use. The exposure code works from that line length and from the
 * frame length the precise frame rate asks for, so a change of window or depth runs setBandwidth
 * again. Its trigger code stops and flushes the stream before frames are counted. CModel27 takes
 * line lengths from tables and stretches the line itself for exposures its frame counter cannot
 * hold.
 */
#include "sdk/usb/models/CModel25.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/SensorRegisters.h"
#include <algorithm>
#include <cmath>

namespace zedra {

namespace {
constexpr uint16_t kPause = sensorreg::kPause;
constexpr int32_t kHrInvalidArg = int32_t(0x80070057);
constexpr int32_t kHrFail = int32_t(0x80004005);
constexpr uint32_t kTickRate = 490050000; // frame-time ticks a second, times ten (precise is in tenths)

// Device registers of the second control-logic map.
enum : uint16_t {
    kRun = 0x0100,
    kHighBits = 0x0200,
    kSensorMode = 0x0400,
    kFrameLengthHigh = 0x0500,
    kFrameLengthLow = 0x0600,
    kLineLength = 0x0700,
    kWinWidth = 0x0800,
    kWinHeight = 0x0900,
    kWinX = 0x0A00,
    kWinY = 0x0B00,
    kTemperature = 0x4000,
    kTecOn = 0x4200,
    kTecTarget = 0x4300,
    kHeatOn = 0x4D00,
    kHeatLevel = 0x4E00,
    kLineLayout = 0x5A00,
    kBlocks = 0x5C00,
    kFlushing = 0xB200,
    kSlots = 0xB600,
    kFrameSizeLow = 0xB800,
    kFrameSizeHigh = 0xBA00,
    kMemoryLow = 0xBC00,
    kMemoryHigh = 0xBE00,
    kTriggerOn = 0xEC00,
    kTriggerSource = 0xEC01,
    kTriggerCount = 0xEC03,
    kExposureHigh = 0xEC06,
    kPulse = 0xEC0A,
    kFrameTime1 = 0xEC0C,
    kExposureLow = 0xEC10,
    kFrameTime2 = 0xEC24,
    kFrameTime0 = 0xEC25,
    kTriggerMix = 0xEC29,
    kShutterHigh = 0xEC30,
    kShutterLow = 0xEC31,
    kTriggerLeave = 0xEC50,
    kStarted = 0xEE00,
};
constexpr uint16_t kFree = 0xFFFF;
constexpr uint16_t kShutterOffset[3] = {209, 157, 135};

// Frame length and shutter line: an exposure too long for the frame stretches it.
void shutterOf(uint64_t n, uint64_t vmax, uint64_t margin, uint32_t* frame, uint32_t* shutter, uint32_t minShutter) {
    // With vmax 3728 and margin 14, n = 3713 leaves shutter 15; one line more moves the frame to
    // 3729 with the shutter held at 15, so the two branches meet.
    if (n + margin < vmax) {
        *frame = uint32_t(vmax);
        *shutter = uint32_t(vmax - n);
    } else {
        *frame = n >= 0xFFFFFFF0u ? 0xFFFFFFFFu : uint32_t(n + 15);
        *shutter = minShutter;
    }
}
} // namespace

// ---- CModel25 ----------------------------------------------------------------

CModel25::CModel25(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CSonyModel(resolutionIndex, model, cfg, path), io_(std::make_unique<CIoUsb>(*this, kTicksPerUs, true)) {}

// Example: a precise rate of 100, meaning 10.0 frames a second, with a line of 690 gives 490050000
// / 69000 = 7102 lines against a base of 3728. A rate faster than the base allows falls back to
// vmaxBase.
uint32_t CModel25::frameLength() const {
    // The precise frame rate lengthens the frame; without one (0) the shortest frame.
    const uint32_t precise = host_ ? host_->preciseFrameRate() : 0;
    const uint64_t per = uint64_t(precise) * lineLength;
    const uint32_t v = per ? uint32_t(std::min<uint64_t>(kTickRate / per, 0xFFFFFFFFu)) : 0;
    if (traceDebugOn())
        trace_printf("%s: vmax = %u, precise = %u, initlength = %u", "SetExpoTimeInternal", std::max(vmaxBase, v), precise,
                     lineLength);
    return std::max(vmaxBase, v);
}

int32_t CModel25::put_ExpoTime(uint32_t t) {
    const uint8_t r = std::min<uint8_t>(res(), 2);
    const uint64_t T = uint64_t(double(t) * kTicksPerUs);
    // Floating point, because a time shorter than the offset goes negative here; it then becomes 1
    // line instead of wrapping.
    const double lines = lineLength ? (double(t) * kTicksPerUs - kShutterOffset[r]) / lineLength : 1.0;
    const uint64_t n = lines < 1.0 ? 1 : uint64_t(std::min(lines, double(0xFFFFFFFFu)));
    uint32_t V, S;
    shutterOf(n, frameLength(), 14, &V, &S, 15);
    const uint32_t shutterTicks = lineLength * S;
    // Spread over three 16-bit registers: 3728 lines of 690 ticks are 2572320, sent as 0, 0x27 and
    // 0x4020. The stretched length V plays no part in it.
    const uint64_t frameTicks = uint64_t(vmaxBase) * lineLength;
    HwBulkList l;
    l.port0(0x0B, uint8_t(S)).port0(0x0C, uint8_t(S >> 8));
    l.dev(kFrameLengthHigh, uint16_t(V >> 16)).dev(kFrameLengthLow, uint16_t(V));
    l.dev(kExposureHigh, uint16_t(T >> 16)).dev(kExposureLow, uint16_t(T));
    l.dev(kShutterHigh, uint16_t(shutterTicks >> 16)).dev(kShutterLow, uint16_t(shutterTicks));
    l.dev(kFrameTime2, uint16_t(frameTicks >> 32)).dev(kFrameTime1, uint16_t(frameTicks >> 16)).dev(kFrameTime0, uint16_t(frameTicks));
    return bulk(l);
}

int32_t CModel25::put_ExpoAGain(uint16_t g) {
    const uint16_t c = gainCode(g);
    return bulk(HwBulkList().port0(0x09, uint8_t(c)).port0(0x0A, uint8_t((c >> 8) & 7)));
}

// Derives the line length from the share of the link to use; half the bandwidth doubles the line,
// 690 becoming 1380. The reapply flag is false from setSensorMode, which calls the host itself
// afterwards, and true where a window or depth change has to refit the precise frame rate.
int32_t CModel25::setBandwidth(uint32_t p, bool reapply) {
    p = std::clamp<uint32_t>(p, 1, 100); // 0 would divide by zero
    const uint8_t r = res();
    vmaxBase = r == 1 ? 3713 : r == 2 ? 3744 : 3728;
    setFrameBlocks(formatWidth, formatHeight);
    const bool hb = high();
    if (usb3()) lineLengthBase = r == 0 ? (hb ? 1380 : 690) : r == 1 ? (hb ? 367 : 270) : 220;
    else lineLengthBase = (r == 0 ? 8193 : r == 1 ? 2066 : 909) * (hb ? 2 : 1);
    uint32_t L = std::clamp<uint32_t>(lineLengthBase * 100 / p, 1, 65534);
    // An odd length is rounded up, 985 to 986. The clamp stops at 65534, an even number, so this
    // cannot pass 16 bits.
    L += L & 1;
    lineLength = L;
    WriteReg(kLineLength, uint16_t(L));
    if (reapply && host_) host_->setPrecise(host_->preciseFrameRate());
    return 0;
}

// In tenths of a frame: 490050000 / (3728 x 690) = 190, so 19.0 frames a second.
uint32_t CModel25::get_MaxFrameRate() {
    const uint64_t per = uint64_t(vmaxBase) * lineLength;
    return per ? uint32_t(kTickRate / per) : 0;
}

// The slowest rate is that of a 65520-line frame, moved up by the + 1: a base of 690 gives 10 + 1
// = 11, or 1.1 frames a second.
uint32_t CModel25::get_MinFrameRate() { return kTickRate / (std::max<uint32_t>(lineLengthBase, 1) * 65520u) + 1; }

// Works out how many frames fit 512000000 bytes, each with 4096 bytes added, and keeps one back:
// 5440 x 3648 at 8 bits is 19849216 a frame, 25 fit and frameSlots is 24. In realtime the count
// written is 0, while frameSlots keeps the real one for put_Realtime to switch back to.
void CModel25::setFrameBlocks(uint32_t w, uint32_t h) {
    const bool hb = high();
    const uint32_t F = w * h * (hb ? 2 : 1), S = F + 4096;
    frameSlots = uint16_t(512000000u / S - 1);
    const uint32_t memory = uint32_t(frameSlots) * S;
    HwBulkList l;
    l.dev(kSlots, realtime ? 0 : frameSlots).dev(kFrameSizeLow, uint16_t(S & 0xFFF8)).dev(kFrameSizeHigh, uint16_t(S >> 16));
    l.dev(kMemoryLow, uint16_t(memory)).dev(kMemoryHigh, uint16_t(memory >> 16));
    bulk(l);
    // 5440 bytes are 5 blocks of 1024 and 320 over, which is 20 sixteens: kLineLayout is 5125 and
    // blocks 6.
    const uint32_t B = hb ? 2 * w : w, rest = (B % 1024) / 16, blocks = B / 1024 + (rest ? 1 : 0);
    WriteReg(kLineLayout, uint16_t(rest * 256 + B / 1024));
    WriteReg(kBlocks, uint16_t(blocks * h));
}

int32_t CModel25::setFrameFormat(uint16_t w, uint16_t h, uint16_t x, uint16_t y) {
    formatWidth = w;
    formatHeight = h;
    const uint8_t r = res();
    // Window positions count in units of four pixels from an offset of each mode: x = 0 is written
    // as 23, 12 or 8.
    const uint16_t X = uint16_t(r == 0 ? (x + 92) / 4 : r == 1 ? (x + 48) / 4 : (x + 32) / 4);
    const uint16_t Y = uint16_t(r == 0 ? y + 40 : y + 14);
    bulk(HwBulkList().dev(kWinWidth, uint16_t(w >> 2)).dev(kWinHeight, h).dev(kWinX, X).dev(kWinY, Y));
    setFrameBlocks(w, h);
    return usbFlush();
}

void CModel25::setSensorMode() {
    static constexpr uint8_t kMode[3][5] = {{0x00, 0x00, 0x03, 0x10, 0x00}, {0x22, 0x19, 0x11, 0x50, 0x00}, {0x33, 0x2E, 0x18, 0x10, 0x00}};
    const uint8_t r = std::min<uint8_t>(res(), 2);
    HwBulkList l;
    for (uint8_t i = 0; i < 5; ++i) l.port0(uint8_t(0x03 + i), kMode[r][i]);
    bulk(l.dev(kSensorMode, r));
    // The window must be set before setBandwidth, which lays out blocks from formatWidth and
    // formatHeight; the host call comes last because an exposure needs the new line length and
    // vmaxBase.
    setFrameFormat(uint16_t(resWidth(r)), uint16_t(resHeight(r)), 0, 0);
    setBandwidth(host_ ? host_->bandwidthPercent() : 100, false);
    if (host_) host_->callExpoProcBoth();
}

int32_t CModel25::ModelHook160(const CamRect& window) {
    const uint8_t r = res();
    const int32_t W = int32_t(resWidth(r)), H = int32_t(resHeight(r));
    CamRect w = window;
    if (w.empty()) w = {0, 0, W, H};
    w.left = std::clamp(w.left, 0, W);
    // The left edge is already inside 0 to W, so the right one cannot end up below it and the
    // width cannot wrap. A window fully outside shrinks to nothing and the full frame is used.
    w.right = std::clamp(w.right, w.left, W);
    w.top = std::clamp(w.top, 0, H);
    w.bottom = std::clamp(w.bottom, w.top, H);
    if (w.right == w.left || w.bottom == w.top) w = {0, 0, W, H};
    const int32_t hr = setFrameFormat(uint16_t(w.right - w.left), uint16_t(w.bottom - w.top), uint16_t(w.left), uint16_t(w.top));
    setBandwidth(host_ ? host_->bandwidthPercent() : 100, true);
    return hr;
}

int32_t CModel25::startSensor() {
    HwBulkList l;
    // One list takes the sensor through its setup with kRun at 0; it is set to kFree once mode,
    // line length and a precise rate are in place.
    l.dev(kSensorMode, 3).dev(kRun, 0).devList(kSonySetup, 54);
    l.port0(0x02, 0).dev(kHighBits, high());
    for (uint8_t reg : {0x08, 0x0D, 0x0E, 0x0F, 0x10, 0x11}) l.port0(reg, 0);
    l.port0(0x1A, 1).port0(0x45, 1);
    for (uint8_t reg : {0x6F, 0x70, 0x71, 0x72}) l.port0(reg, 0);
    l.port0(0x00, 0x02).pause(5).port0(0x00, 0x00).pause(25).port0(0x01, 0x11);
    if (int32_t hr = bulk(l); hr < 0) return hr;
    setSensorMode();
    // A precise frame rate kept for this start is applied now, within the
    // limits of the bandwidth just set.
    if (host_ && host_->preciseFrameRate()) host_->setPrecise(host_->preciseFrameRate());
    if (int32_t hr = WriteReg(kRun, kFree); hr < 0) return hr;
    if (int32_t hr = IspSetup(4, 2); hr < 0) return hr;
    if (int32_t hr = WriteReg(kStarted, 1); hr < 0) return hr;
    if (triggerMode) {
        setTriggerEnable(true);
        setTriggerSource(io_->triggerSource());
        pause(5);
        usbFlush();
    }
    return 0;
}

int32_t CModel25::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    return startSensor();
}

void CModel25::stopCamera() {
    WriteReg(kRun, 0);
    pause(10);
}

void CModel25::stillCapture(uint8_t resolution, bool, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    WriteReg(kRun, 0);
    // Register 0x00 is set to 0x03 before the mode changes, and the list below puts kRun last, so
    // frames begin after the sensor has been brought back.
    WriteReg(sonyPort(0), sonyPortValue(0x00, 0x03));
    setSensorMode();
    if (host_) host_->callExpoProcGain();
    const uint16_t run[] = {sonyPort(0), sonyPortValue(0x00, 0x02), kPause, 10, sonyPort(0), sonyPortValue(0x00, 0),
                            kPause, 30, sonyPort(0), sonyPortValue(0x01, 0x11), kRun, kFree};
    WriteRegList(run);
}

// Order matters: switching on stops the stream before the flush, so no free-running frame is left
// to pass for a triggered one; switching off flushes before the stream restarts. A failure returns
// before kTriggerOn is touched.
int32_t CModel25::setTriggerEnable(bool on) {
    if (on) {
        if (int32_t hr = WriteReg(kRun, 0); hr < 0) return hr;
        if (int32_t hr = usbFlush(); hr < 0) return hr;
    } else {
        if (int32_t hr = usbFlush(); hr < 0) return hr;
        if (int32_t hr = WriteReg(kRun, kFree); hr < 0) return hr;
    }
    return WriteReg(kTriggerOn, on);
}

// Works between Pause(true) and Pause(false). Mode 0 goes back to free run, mode 1 takes source 5,
// the software trigger, and other modes leave the source as it is and set kTriggerMix from
// triggerSubMode.
void CModel25::put_TriggerMode(int32_t) {
    Pause(true);
    pause(10);
    if (triggerMode == 0) {
        if (DdrFlush() >= 0 && WriteReg(kRun, kFree) >= 0) WriteReg(kTriggerOn, 0);
        WriteReg(kTriggerMix, 0);
        WriteReg(kTriggerLeave, 0);
        if (host_) host_->callExpoProcBoth();
    } else if (triggerMode == 1) {
        setTriggerEnable(true);
        setTriggerSource(5);
    } else {
        setTriggerEnable(true);
        WriteReg(kTriggerMix, triggerSubMode ? 1 : 0);
    }
    DdrFlush();
    Pause(false);
    pause(10);
}

// The value kFree leaves trigger mode for free run. 0 leaves trigger mode and enters it again,
// paused and flushed on the way. Another n is set as a count, followed by a pulse.
int32_t CModel25::SoftwareTrigger(uint16_t n) {
    if (n == kFree) {
        if (int32_t hr = DdrFlush(); hr < 0) return hr;
        if (int32_t hr = WriteReg(kRun, kFree); hr < 0) return hr;
        return WriteReg(kTriggerOn, 0);
    }
    if (n == 0) {
        if (int32_t hr = Pause(true); hr < 0) return hr;
        pause(10);
        if (int32_t hr = DdrFlush(); hr < 0) return hr;
        if (int32_t hr = WriteReg(kRun, kFree); hr < 0) return hr;
        if (int32_t hr = WriteReg(kTriggerOn, 0); hr < 0) return hr;
        pause(1);
        if (int32_t hr = setTriggerEnable(true); hr < 0) return hr;
        pause(1);
        if (int32_t hr = DdrFlush(); hr < 0) return hr;
        if (int32_t hr = Pause(false); hr < 0) return hr;
        pause(10);
        return 0;
    }
    if (int32_t hr = setTriggerCount(n); hr < 0) return hr;
    // The pulse only counts when software triggers are taken.
    if (io_->triggerSource() == 5 || triggerSubMode) return bulk(HwBulkList().dev(kPulse, 0).dev(kPulse, 1).dev(kPulse, 0));
    return 0;
}

int32_t CModel25::put_Realtime(int32_t on) {
    realtime = on != 0;
    return WriteReg(kSlots, realtime ? 0 : frameSlots);
}

void CModel25::put_HighBitDepth(bool hb) {
    // kFlushing stays 1 over the whole change. setBandwidth recomputes blocks and line length, as
    // both depend on the bytes a pixel takes.
    WriteReg(kFlushing, 1);
    pause(1);
    flushRequest();
    pause(1);
    WriteReg(kHighBits, hb);
    setBandwidth(host_ ? host_->bandwidthPercent() : 100, true);
    WriteReg(kFlushing, 0);
}

int32_t CModel25::put_TECTarget(int16_t target) {
    pause(20);
    return WriteReg(kTecTarget, uint16_t(target));
}

int32_t CModel25::put_TECEnable(bool on) {
    // Every step's failure is returned (the switch used to answer S_OK whatever happened).
    tecOn_ = false;
    if (int32_t hr = WriteReg(kTecOn, 0); hr < 0) return hr;
    if (!on) return WriteReg(0x4500, 0);
    const uint16_t list[] = {0x4900, 0, 0x4400, 0, 0x4800, 0x30};
    if (int32_t hr = WriteRegList(list); hr < 0) return hr;
    tecOn_ = true;
    return WriteReg(kTecOn, 1);
}

int32_t CModel25::put_Fan(uint16_t level) {
    // Every non-zero level has the same effect. Level 0 also ends cooling, so tecOn_ has to fall
    // with it or get_Temperature would go on without requesting measurements.
    if (level) return WriteReg(0x4900, 0);
    tecOn_ = false;
    WriteReg(kTecOn, 0);
    WriteReg(0x4A00, 0);
    return WriteReg(0x4500, 0);
}

int32_t CModel25::put_Heat(uint16_t level) {
    if (level == 0) return WriteReg(kHeatOn, 0);
    // Higher levels write lower values: 1 is 350, 2 is 250, 3 is 150 and 4 is 0; anything above 4
    // is treated as 1.
    const uint16_t value = level == 2 ? 250 : level == 3 ? 150 : level == 4 ? 0 : 350;
    if (int32_t hr = WriteReg(kHeatLevel, value); hr < 0) return hr;
    return WriteReg(kHeatOn, 1);
}

int32_t CModel25::get_Temperature(int16_t* out) {
    if (!out) return int32_t(0x80004003);
    if (!tecOn_) {
        const uint16_t measure[] = {kTemperature, 0, kPause, 1, kTemperature, 0, kPause, 1};
        WriteRegList(measure); // a failed measurement request still leaves the last reading
    }
    uint16_t raw = 0;
    if (bReadReg(kTemperature, &raw) < 0) return kHrFail;
    const int16_t t = int16_t(raw);
    if (t <= -27300) return kHrFail;
    *out = t;
    return 0;
}

// ---- CModel27 ----------------------------------------------------------------

namespace {
// kHold is written 1 before and 0 after a group of sensor registers, so that values split over
// several bytes are not used half written.
constexpr uint16_t kStandby = 0x3000, kHold = 0x303F;
constexpr uint16_t kLine27Usb3[4][3] = {{2400, 724, 568}, {1560, 482, 378}, {1200, 362, 284}, {740, 740, 740}};
constexpr uint16_t kLine27Usb3High[4][3] = {{4800, 1040, 568}, {3120, 692, 378}, {2400, 520, 284}, {740, 740, 740}};
constexpr uint16_t kLine27Usb2[4][3] = {{20000, 7240, 5680}, {13300, 4820, 3780}, {10000, 3620, 2840}, {740, 740, 740}};
} // namespace

CModel27::CModel27(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CSonyModel(resolutionIndex, model, cfg, path) {}

// Counts lines at 72 ticks a microsecond: 10000 us over a line of 2400 is 300 lines, and with 3648
// rows at resolution 0 V is 3793 and the shutter S is 3493. V follows formatHeight, so a window
// change has to be followed by a new exposure.
int32_t CModel27::put_ExpoTime(uint32_t t) {
    const uint8_t r = std::min<uint8_t>(res(), 2);
    uint64_t L = std::max<uint32_t>(lineLength, 1);
    uint64_t n = std::max<uint64_t>(uint64_t(t) * 72 / L, 4);
    uint64_t V = r == 1 ? 2 * uint64_t(formatHeight) + 192 : r == 2 ? 3 * (uint64_t(formatHeight) + 184) : formatHeight + 145;
    // Long exposures: half the lines of twice the length, until the count fits.
    while (n >= 0xFFFEF) {
        // V has 20 bits in its registers, and n below 0xFFFEF keeps n + 4 within them. 60 seconds
        // at 2400 is 1800000 lines, so n becomes 900000 and L 4800. Just the local L doubles;
        // lineLength keeps the normal value.
        n /= 2;
        L *= 2;
    }
    uint64_t S;
    if (n + 4 < V) {
        S = V - n;
    } else {
        V = n + 4;
        S = 11;
    }
    HwBulkList l;
    l.sensor(kHold, 1).sensor(0x3008, 0).sensor(0x3009, 0).sensor(0x300A, 0);
    l.sensor(0x303B, uint16_t(S & 0xFF)).sensor(0x303C, uint16_t((S >> 8) & 0xFF));
    l.sensor(0x3038, uint16_t(V & 0xFF)).sensor(0x3039, uint16_t((V >> 8) & 0xFF)).sensor(0x303A, uint16_t((V >> 16) & 0x0F));
    // Written every time, since an earlier long exposure may have left a doubled line in the
    // sensor.
    l.sensor(0x3036, uint16_t(L & 0xFF)).sensor(0x3037, uint16_t((L >> 8) & 0xFF)).sensor(kHold, 0);
    return bulk(l);
}

int32_t CModel27::put_ExpoAGain(uint16_t g) {
    const uint16_t c = gainCode(g);
    HwBulkList l;
    l.sensor(kHold, 1).sensor(0x3042, uint16_t(c & 0xFF)).sensor(0x3043, uint16_t((c >> 8) & 7)).sensor(0x3044, 0).sensor(kHold, 0);
    return bulk(l);
}

int32_t CModel27::put_Speed(uint16_t level) {
    const uint8_t r = std::min<uint8_t>(res(), 2);
    const uint16_t l = std::min<uint16_t>(level, 3);
    uint32_t L;
    if (usb3()) L = high() ? kLine27Usb3High[l][r] : kLine27Usb3[l][r];
    else L = kLine27Usb2[l][r] * (high() && l < 3 ? 2u : 1u);
    lineLength = L;
    return bulk(HwBulkList().sensor(kHold, 1).sensor(0x3036, uint16_t(L & 0xFF)).sensor(0x3037, uint16_t(L >> 8)).sensor(kHold, 0));
}

// Loads the readout for the resolution. setFrameFormat then writes 0x3006, 0x3007 and 0x302F to
// 0x3033 once more for the full window, so the order of the two cannot be swapped.
void CModel27::setSensorMode() {
    struct Mode {
        uint8_t r3004, r3005, r3006, r302F, r3030, r3031, r3032, r3033;
    };
    static constexpr Mode kModes[3] = {{0x04, 0x03, 0x10, 0x6E, 0x0E, 0x7E, 0x0E, 0x10},
                                       {0x0D, 0x11, 0x50, 0x32, 0x07, 0x36, 0x07, 0x04},
                                       {0x1E, 0x18, 0x10, 0xD2, 0x04, 0xD6, 0x04, 0x04}};
    const uint8_t r = std::min<uint8_t>(res(), 2);
    const Mode& m = kModes[r];
    WriteReg(0x0400, r);
    HwBulkList l;
    l.sensor(kHold, 1).sensor(0x3004, m.r3004).sensor(0x3005, m.r3005).sensor(0x3006, m.r3006).sensor(0x3007, 0);
    l.sensor(0x3013, 0).sensor(0x3014, 0).sensor(0x302F, m.r302F).sensor(0x3030, m.r3030).sensor(0x3031, m.r3031);
    l.sensor(0x3032, m.r3032).sensor(0x3033, m.r3033).sensor(kHold, 0);
    bulk(l);
    setFrameFormat(uint16_t(resWidth(r)), uint16_t(resHeight(r)), 0, 0);
}

int32_t CModel27::setFrameFormat(uint16_t w, uint16_t h, uint16_t x, uint16_t y) {
    formatHeight = h;
    const uint8_t r = std::min<uint8_t>(res(), 2);
    // Horizontal start in sensor pixels: the reduced modes are scaled back up by 2 and 3, so x =
    // 100 gives 220, 320 and 420.
    const int32_t X = r == 0 ? x + 120 : r == 1 ? (x + 60) * 2 : (x + 40) * 3;
    const int32_t R = ((r == 0 ? 3694 : r == 1 ? 1824 : 1234) - int32_t(h)) / 8;
    // F - E is 16, 4 and 4 by resolution, the same number that is written to 0x3033 below; change
    // them together.
    const int32_t E = h + (r == 2 ? 32 : 16), F = h + (r == 0 ? 32 : r == 1 ? 20 : 36);
    const int32_t Y = y / 2;
    HwBulkList l;
    l.sensor(kHold, 1).sensor(0x3006, r == 1 ? 0x70 : 0x30).sensor(0x3007, 0x50).sensor(0x300B, 0x10);
    l.sensor(0x3058, uint16_t(X & 0xFF)).sensor(0x3059, uint16_t((X >> 8) & 0x1F)).sensor(0x305A, 0xF1).sensor(0x305B, 0x15);
    l.sensor(0x300F, uint16_t(Y & 0xFF)).sensor(0x3010, uint16_t((Y >> 8) & 0x0F));
    l.sensor(0x3011, uint16_t(R & 0xFF)).sensor(0x3012, uint16_t((R >> 8) & 7));
    l.sensor(0x302F, uint16_t(E & 0xFF)).sensor(0x3030, uint16_t((E >> 8) & 0x1F));
    l.sensor(0x3031, uint16_t(F & 0xFF)).sensor(0x3032, uint16_t((F >> 8) & 0x1F));
    l.sensor(0x3033, r == 0 ? 0x10 : 0x04).sensor(kHold, 0);
    l.dev(0x0800, uint16_t(w >> 2)).dev(0x0900, h).dev(0x0A00, r == 0 ? 4 : r == 1 ? 2 : 1).dev(0x0B00, r == 0 ? 16 : r == 1 ? 8 : 4);
    const int32_t hr = bulk(l);
    if (host_) host_->setSpeed(speed(), true);
    return hr;
}

int32_t CModel27::ModelHook160(const CamRect& window) {
    const uint8_t r = res();
    const int32_t W = int32_t(resWidth(r)), H = int32_t(resHeight(r));
    CamRect w = window;
    if (w.empty()) w = {0, 0, W, H};
    w.left = std::clamp(w.left, 0, W);
    w.right = std::clamp(w.right, w.left, W);
    w.top = std::clamp(w.top, 0, H);
    w.bottom = std::clamp(w.bottom, w.top, H);
    if (w.right == w.left || w.bottom == w.top) w = {0, 0, W, H};
    return setFrameFormat(uint16_t(w.right - w.left), uint16_t(w.bottom - w.top), uint16_t(w.left), uint16_t(w.top));
}

int32_t CModel27::startSensor() {
    // The first two lists go in while standby holds 0x0A; writing 0 and waiting 20 brings the
    // sensor out of it before the mode is set.
    bWriteBank2(kStandby, 0x0A);
    if (int32_t hr = bulk(HwBulkList().sensor(0x36C1, 0x02).sensor(0x36C2, 0xF0).sensor(0x36C3, 0x00).sensor(0x36F7, 0x02).sensor(0x36F8, 0xC0));
        hr < 0)
        return hr;
    bulk(HwBulkList().sensor(0x3003, 0x77).sensor(0x36AA, 0x00).sensor(0x320B, 0x00));
    pause(5);
    bWriteBank2(kStandby, 0);
    pause(20);
    bulk(HwBulkList().sensor(0x3001, 0x10).sensor(0x3105, 0x00).sensor(0x3107, 0x02).sensor(0x3047, 0x04));
    WriteReg(0x0200, high());
    setSensorMode();
    if (int32_t hr = IspSetup(4, 1); hr < 0) return hr;
    return WriteReg(0xEE00, 1);
}

int32_t CModel27::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    return startSensor();
}

void CModel27::stopCamera() {
    bWriteBank2(kStandby, 1);
    pause(20);
}

void CModel27::stillCapture(uint8_t resolution, bool, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    // Standby is held while the mode registers change, with a wait on either side, and the sensor
    // wakes in the new mode.
    bWriteBank2(kStandby, 1);
    pause(20);
    setSensorMode();
    pause(25);
    bWriteBank2(kStandby, 0);
    pause(20);
}

void CModel27::put_HighBitDepth(bool hb) {
    WriteReg(0x0200, hb);
    if (host_) host_->setSpeed(speed(), true);
}

} // namespace zedra
