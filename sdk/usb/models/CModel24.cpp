/*
 * Drives two 20-megapixel cameras by turning times, gains and windows into pairs of register and
 * value. A start loads the common setup table, then setSensorMode picks the readout for the
 * current resolution, and put_Speed stores the line length that the exposure code divides by, so
 * an exposure holds just for the line length it was computed with. In CModel24 setFrameFormat
 * stops the frames before it writes window and block layout, while SoftwareTrigger chooses between
 * free run, counted frames and the long-exposure mode. CModel26 keeps to full frames and has no
 * window or trigger handling here.
 */
#include "sdk/usb/models/CModel24.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/SensorRegisters.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace zedra {

namespace {
constexpr uint16_t kPause = sensorreg::kPause;
constexpr int32_t kHrInvalidArg = int32_t(0x80070057);
constexpr int32_t kHrFail = int32_t(0x80004005);
// Page 0 of the sensor port; the register goes in the value (v).
constexpr uint16_t p0(uint8_t) { return sonyPort(0); }
// A sensor write is the pair p0(reg), v(reg, value): p0 ignores its argument, so the register that
// counts is the one given to v.
constexpr uint16_t v(uint8_t reg, uint8_t value) { return sonyPortValue(reg, value); }

// Device registers of the first control-logic map.
enum : uint16_t {
    kHighBits = 0x0200,
    kFrameCount = 0x0A00,
    kSensorMode = 0x2000,
    kTecTarget = 0x2600,
    kFrameLengthHigh = 0x4000,
    kFrameLengthLow = 0x5000,
    kLineLayout = 0x5A00,
    kBlocksLow = 0x5C00,
    kBlocksHigh = 0x5E00,
    kTemperature = 0x6000,
    kLineLength = 0x8000,
    kWinWidth = 0xA200,
    kWinHeight = 0xA400,
    kWinX = 0xA600,
    kWinY = 0xA800,
    kLongExposure = 0xB600,
    kLongPulse = 0xE600,
    kGate = 0xE800,
};
constexpr uint16_t kFreeRun = 0xFFFF;

// Frame length of an exposure n lines long in a frame of v lines: the shutter
// line is where integration starts before the frame's end.
void shutterOf(uint64_t n, uint64_t vmax, uint32_t* frame, uint32_t* shutter) {
    // With vmax 3728, n = 1000 gives frame 3728 and shutter 2728. At n = 3713 the frame is still
    // 3728 and the shutter 15; from there on each extra line lengthens the frame, so 5000 lines
    // give 5015. Close to the top of 32 bits the frame length is pinned instead of wrapping.
    if (n + 15 < vmax) {
        *frame = uint32_t(vmax);
        *shutter = uint32_t(vmax - n);
    } else {
        *frame = n >= 0xFFFFFFF0u ? 0xFFFFFFFFu : uint32_t(n + 15);
        *shutter = 15;
    }
}

// Base line lengths of CModel24: [level 0-3][resolution], per link.
constexpr uint16_t kLine24Usb3[4][4] = {{6400, 5300, 1600, 840}, {4260, 3530, 1278, 640}, {3200, 2650, 1068, 508}, {2560, 2120, 852, 420}};
constexpr uint16_t kLine24Usb2[4][4] = {{21600, 15600, 6000, 2400}, {14400, 10400, 4000, 1600}, {10800, 6900, 3000, 1200}, {7200, 5200, 2000, 800}};
constexpr uint16_t kLine24Usb2High[4][4] = {{43200, 31500, 12000, 4800}, {28800, 21000, 8000, 3200}, {21600, 14000, 6000, 2400}, {14400, 10500, 4000, 1600}};

// Values for sensor registers 0x03 to 0x07, one row a resolution; setSensorMode replaces r5 and r6
// of row 0 by bit depth.
struct Readout {
    uint8_t r3, r4, r5, r6, r7;
};
constexpr Readout kReadout24[4] = {{0x00, 0x00, 0x01, 0x20, 0x50}, {0x00, 0x54, 0x41, 0x00, 0x00},
                                   {0x22, 0x19, 0x11, 0x50, 0x00}, {0x33, 0x2E, 0x18, 0x10, 0x00}};
} // namespace

// ---- CModel24 ----------------------------------------------------------------

CModel24::CModel24(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CSonyModel(resolutionIndex, model, cfg, path) {}

// Turns a time into lines at 48 clocks a microsecond, rounded to nearest: 10000 us with a line of
// 2320 clocks is 481160 / 2320 = 207 lines. The limits below keep at least 4 lines, 8 in the last
// mode, and a line length of 0 leaves 4 rather than dividing by zero.
CModel24::Shutter CModel24::shutter(uint32_t t) const {
    const uint64_t L = lineLength;
    uint64_t n = 4;
    if (L) {
        const uint64_t q = (uint64_t(t) * 48 + L / 2) / L;
        if (q <= 0xFFFFFFFFu) n = q;
    }
    n = std::max<uint64_t>(n, 4);
    uint64_t vmax;
    switch (res()) {
    // At resolution 0 the frame shrinks with the window, 1000 rows giving 1080 lines, so
    // setFrameFormat must have stored vmaxHeight before an exposure is computed.
    case 0: vmax = uint64_t(vmaxHeight) + 80; break;
    case 1: vmax = 2240; break;
    case 2: vmax = 3713; break;
    default: vmax = 3744; n = std::max<uint64_t>(n, 8); break;
    }
    Shutter s;
    shutterOf(n, vmax, &s.frameLength, &s.shutter);
    return s;
}

int32_t CModel24::put_ExpoTime(uint32_t us) {
    const Shutter s = shutter(us);
    const uint16_t list[] = {p0(0x0B), v(0x0B, uint8_t(s.shutter)), p0(0x0C), v(0x0C, uint8_t(s.shutter >> 8)),
                             kFrameLengthHigh, uint16_t(s.frameLength >> 16), kFrameLengthLow, uint16_t(s.frameLength)};
    return WriteRegList(list);
}

int32_t CModel24::put_ExpoAGain(uint16_t g) {
    // The code is sent as 11 bits: low byte in 0x09, top three bits in 0x0A.
    const uint16_t c = gainCode(g);
    WriteReg(p0(0x09), v(0x09, uint8_t(c)));
    return WriteReg(p0(0x0A), v(0x0A, uint8_t((c >> 8) & 7)));
}

int32_t CModel24::put_Speed(uint16_t level) {
    const uint8_t r = std::min<uint8_t>(res(), 3);
    uint32_t base = 2160;
    if (level < 4) base = usb3() ? kLine24Usb3[level][r] : high() ? kLine24Usb2High[level][r] : kLine24Usb2[level][r];
    uint32_t L = base;
    if (r == 0) {
        // The line follows the window's width, with a floor per link.
        const int32_t scaled = int32_t(32 - std::trunc(formatWidth / -5440.0 * base));
        // At the full 5440 width a base of 6400 gives 6432. A 1360 wide window on base 2560 gives
        // 672, which the USB 3.0 floor lifts to 720.
        L = uint32_t(std::max<int32_t>(scaled, usb3() ? 720 : 7200));
    }
    lineLength = L;
    return WriteReg(kLineLength, uint16_t(L));
}

void CModel24::setSensorMode() {
    const uint8_t r = std::min<uint8_t>(res(), 3);
    const bool hb = high();
    Readout m = kReadout24[r];
    if (r == 0) {
        // Bit depth changes the readout at resolution 0 alone; put_HighBitDepth writes the same
        // pairs, so keep the two in step.
        m.r5 = hb ? 0x03 : 0x01;
        m.r6 = hb ? 0x30 : 0x20;
    }
    const uint16_t list[] = {p0(0x03), v(0x03, m.r3), p0(0x04), v(0x04, m.r4), p0(0x05), v(0x05, m.r5),
                             p0(0x06), v(0x06, m.r6), p0(0x07), v(0x07, m.r7), kSensorMode, r};
    WriteRegList(list);
    WriteReg(kHighBits, hb);
    setFrameFormat(uint16_t(resWidth(r)), uint16_t(resHeight(r)), 0, 0);
    if (host_) host_->setSpeed(speed(), true);
}

// Stops the frames, writes the window, recomputes the line's block layout with the gate at 0, and
// resumes free run if no trigger mode is set. The format fields are stored first because put_Speed
// scales the line by formatWidth and put_HighBitDepth writes the window again from them.
int32_t CModel24::setFrameFormat(uint16_t w, uint16_t h, uint16_t x, uint16_t y) {
    formatWidth = w;
    formatHeight = h;
    formatX = x;
    formatY = y;
    const int32_t H = (3648 - int32_t(h)) / 2;
    SoftwareTrigger(0); // no frames while the window changes
    pause(1);
    flushRequest();
    pause(1);
    const uint8_t r = res();
    if (r == 0) {
        // At resolution 0 the sensor itself does the vertical cut, with y in 0x6F and 0x70 and
        // half the rows left over in 0x71 and 0x72, so kWinY stays at 41. A height of 1824 leaves
        // (3648 - 1824) / 2 = 912.
        const uint16_t list[] = {p0(0x6F), v(0x6F, uint8_t(y)), p0(0x70), v(0x70, uint8_t((y >> 8) & 0x0F)),
                                 p0(0x71), v(0x71, uint8_t(H)), p0(0x72), v(0x72, uint8_t((H >> 8) & 7)),
                                 kWinWidth, uint16_t(w >> 2), kWinHeight, h, kWinX, uint16_t((x >> 2) + 30), kWinY, 41};
        WriteRegList(list);
        vmaxHeight = h;
    } else {
        // In the other modes y goes into kWinY instead, on top of the mode's own offset.
        const uint16_t dx = r == 1 ? 20 : r == 2 ? 17 : 11, dy = r == 1 ? 17 : 15;
        const uint16_t list[] = {kWinWidth, uint16_t(w >> 2), kWinHeight, h, kWinX, uint16_t((x >> 2) + dx),
                                 kWinY, uint16_t(y + dy)};
        WriteRegList(list);
    }
    if (host_) host_->setSpeed(speed(), true);
    WriteReg(kGate, 0);
    // A line in 512-byte blocks and eighths of the rest; blocks per frame.
    const uint32_t B = high() ? 2u * w : w;
    // Example: 5440 bytes are 10 blocks and 320 bytes over, so rest is 40, kLineLayout 10250 and
    // blocks 11; 3648 rows make 40128. With high bit depth it is 22 blocks a line and 80256 in
    // all, which is why the count needs two registers.
    const uint32_t rest = (B % 512) / 8, blocks = B / 512 + (rest ? 1 : 0);
    WriteReg(kLineLayout, uint16_t(rest * 256 + B / 512));
    WriteReg(kBlocksLow, uint16_t(blocks * h));
    WriteReg(kBlocksHigh, uint16_t((blocks * h) >> 16));
    int32_t hr = WriteReg(kGate, 1);
    // SoftwareTrigger(0) above left the frame count at 0, so free run has to be asked for again;
    // in a trigger mode the camera stays idle until a trigger.
    if (triggerMode == 0) hr = SoftwareTrigger(kFreeRun);
    return hr;
}

int32_t CModel24::ModelHook160(const CamRect& window) {
    const uint8_t r = res();
    const int32_t W = int32_t(resWidth(r)), H = int32_t(resHeight(r));
    CamRect w = window;
    if (w.empty()) w = {0, 0, W, H};
    // Inside the frame, so no edge arithmetic can wrap.
    w.left = std::clamp(w.left, 0, W);
    // Clamped against the left edge already corrected, so the width cannot go negative and wrap in
    // the uint16_t casts.
    w.right = std::clamp(w.right, w.left, W);
    w.top = std::clamp(w.top, 0, H);
    w.bottom = std::clamp(w.bottom, w.top, H);
    // A window wholly outside the frame collapses here: on a 5440 wide frame left 6000 and right
    // 7000 both become 5440, and the full frame is used.
    if (w.right == w.left || w.bottom == w.top) w = {0, 0, W, H};
    return setFrameFormat(uint16_t(w.right - w.left), uint16_t(w.bottom - w.top), uint16_t(w.left), uint16_t(w.top));
}

// Clears the long-exposure registers and sets the count to 0 before the flush, so no newly counted
// frame follows what is flushed; the gate is then cycled.
int32_t CModel24::stopFrames() {
    const uint16_t a[] = {kLongExposure, 0, p0(0x08), v(0x08, 0), p0(0x00), v(0x00, 0), kFrameCount, 0, kPause, 1};
    if (int32_t hr = WriteRegList(a); hr < 0) return hr;
    if (int32_t hr = flushRequest(); hr < 0) return hr;
    const uint16_t b[] = {kPause, 1, kGate, 0, kPause, 1, kGate, 1, kPause, 1};
    return WriteRegList(b);
}

// A count of 0 stops, kFreeRun runs on, and another value asks for that many frames. Every failed
// write ends the call with its error, so longExposure changes just after the registers it stands
// for.
int32_t CModel24::SoftwareTrigger(uint16_t n) {
    uint32_t E = 0;
    if (host_ && !host_->engineExpoTime(false, &E)) host_->engineExpoTime(true, &E);
    if (n == 0 || n == kFreeRun) {
        if (int32_t hr = stopFrames(); hr < 0) return hr;
        if (n == kFreeRun)
            if (int32_t hr = WriteReg(kFrameCount, kFreeRun); hr < 0) return hr;
        longExposure = false;
    }
    if (E > 5000000) {
        if (n == 0 || n == kFreeRun) return 0;
        // The long-exposure mode takes one frame a trigger: another count is
        // refused rather than silently dropped.
        if (n != 1) return kHrInvalidArg;
        const uint16_t a[] = {p0(0x08), v(0x08, 0), kLongPulse, 0, kFrameCount, 0, kFrameCount, 1, kPause, 10,
                              kFrameCount, 0, kPause, 1, kLongPulse, 1};
        if (int32_t hr = WriteRegList(a); hr < 0) return hr;
        if (int32_t hr = flushRequest(); hr < 0) return hr;
        const uint16_t b[] = {kPause, 1, p0(0x08), v(0x08, 1), kLongExposure, 1, kGate, 0, kPause, 1, kGate, 1,
                              kPause, 1, kFrameCount, 1, kPause, 10, p0(0x00), v(0x00, 0x10), kLongExposure, 1};
        if (int32_t hr = WriteRegList(b); hr < 0) return hr;
        longExposure = true;
        return 0;
    }
    // Reached with the flag set when a counted trigger follows a long exposure; for 0 and kFreeRun
    // stopFrames has cleared these registers already.
    if (longExposure) {
        const uint16_t a[] = {kLongExposure, 0, p0(0x08), v(0x08, 0), p0(0x00), v(0x00, 0)};
        if (int32_t hr = WriteRegList(a); hr < 0) return hr;
    }
    if (int32_t hr = WriteReg(kFrameCount, 0); hr < 0) return hr;
    pause(1);
    if (int32_t hr = flushRequest(); hr < 0) return hr;
    const uint16_t b[] = {kPause, 1, kGate, 0, kPause, 1, kGate, 1, kPause, 1};
    if (int32_t hr = WriteRegList(b); hr < 0) return hr;
    if (int32_t hr = WriteReg(kFrameCount, n); hr < 0) return hr;
    longExposure = false;
    return 0;
}

void CModel24::put_TriggerMode(int32_t) {
    SoftwareTrigger(triggerMode == 0 ? kFreeRun : 0);
    pause(20);
    flushRequest();
    pause(30);
}

int32_t CModel24::startSensor() {
    {
        std::vector<uint16_t> list = {kPause, 100, p0(0x00), v(0x00, 0x03), kPause, 10};
        list.insert(list.end(), std::begin(kSonySetup), std::end(kSonySetup));
        if (int32_t hr = WriteRegList(list.data(), uint32_t(list.size())); hr < 0) return hr;
    }
    const uint16_t init[] = {kHighBits, high(), p0(0x02), v(0x02, 0), p0(0x08), v(0x08, 0), p0(0x1A), v(0x1A, 0),
                             p0(0x45), v(0x45, 0)};
    if (int32_t hr = WriteRegList(init); hr < 0) return hr;
    // Through setFrameFormat this ends up in stopFrames, which writes sensor register 0x00, so the
    // run list has to follow it.
    setSensorMode();
    const uint16_t run[] = {p0(0x00), v(0x00, 0x02), kPause, 10, p0(0x00), v(0x00, 0x00), kPause, 30, p0(0x01), v(0x01, 0x11)};
    if (int32_t hr = WriteRegList(run); hr < 0) return hr;
    if (triggerMode == 0)
        if (int32_t hr = SoftwareTrigger(kFreeRun); hr < 0) return hr;
    return 0;
}

int32_t CModel24::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    return startSensor();
}

void CModel24::stopCamera() {
    SoftwareTrigger(0);
    put_Fan(0);
}

int32_t CModel24::gatedFlush() {
    const uint16_t a[] = {kGate, 0, kPause, 1};
    if (int32_t hr = WriteRegList(a); hr < 0) return hr;
    if (int32_t hr = flushRequest(); hr < 0) return hr;
    const uint16_t b[] = {kPause, 30, kGate, 1, kPause, 1};
    return WriteRegList(b);
}

int32_t CModel24::DdrFlush() { return gatedFlush(); }

void CModel24::stillCapture(uint8_t resolution, bool, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    WriteReg(kFrameCount, 0);
    gatedFlush();
    setSensorMode();
    WriteReg(kFrameCount, kFreeRun);
}

void CModel24::put_HighBitDepth(bool hb) {
    if (res() == 0) {
        const uint8_t b = high() ? 1 : 0;
        const uint16_t list[] = {p0(0x05), v(0x05, uint8_t(0x01 + 2 * b)), p0(0x06), v(0x06, uint8_t(0x20 + 16 * b)),
                                 p0(0x07), v(0x07, 0x50)};
        WriteRegList(list);
    }
    WriteReg(kHighBits, hb);
    // The bytes in a line change with the depth, so the block layout must be computed again for
    // the unchanged window.
    setFrameFormat(formatWidth, formatHeight, formatX, formatY);
}

int32_t CModel24::put_TECTarget(int16_t target) {
    pause(20);
    return WriteReg(kTecTarget, uint16_t(target));
}

int32_t CModel24::put_TECEnable(bool on) {
    // Every step's failure is returned (the switch used to answer S_OK whatever happened).
    const int32_t off = EnableTec(false);
    if (!on) {
        pause(20);
        const int32_t hr = WriteReg(0xF000, 0);
        // The 0xF000 write is made even when EnableTec(false) failed, and the earlier error is the
        // one returned.
        return off < 0 ? off : hr;
    }
    const uint16_t list[] = {kPause, 20, 0xB000, 0, kPause, 20, 0xD000, 0, kPause, 20, 0xA000, 0x30, kPause, 20};
    if (int32_t hr = WriteRegList(list); hr < 0) return hr;
    return EnableTec(true);
}

// With cooling on the register is read as it stands; otherwise a measurement is requested first.
// The reading is signed, in hundredths of a degree going by the -27300 limit, so 0xFF38 is -200 or
// -2.00 degrees. The output is left untouched on failure.
int32_t CModel24::get_Temperature(int16_t* out) {
    if (!out) return int32_t(0x80004003);
    if (!tecOn_) {
        const uint16_t measure[] = {kTemperature, 0, kPause, 1, kTemperature, 0, kPause, 1};
        if (WriteRegList(measure) < 0) return kHrFail;
    }
    uint16_t raw = 0;
    if (bReadReg(kTemperature, &raw) < 0) return kHrFail;
    const int16_t t = int16_t(raw);
    if (t <= -27300) return kHrFail; // below absolute zero: no sensor reading
    *out = t;
    return 0;
}

// ---- CModel26 ----------------------------------------------------------------

namespace {
// [level 0-3][resolution]: 8-bit and high-bit-depth line lengths on USB 3.0,
// USB 2.0 (doubled with high bit depth up to level 2).
constexpr uint16_t kLine26Usb3[4][3] = {{1480, 520, 400}, {1000, 340, 300}, {850, 254, 210}, {740, 740, 740}};
constexpr uint16_t kLine26Usb3High[4][3] = {{2960, 860, 400}, {2000, 580, 300}, {1700, 500, 260}, {740, 740, 740}};
constexpr uint16_t kLine26Usb2[4][3] = {{14716, 3696, 1632}, {9934, 2494, 1100}, {7358, 1848, 816}, {740, 740, 740}};
constexpr uint16_t kShutterOffset26[3] = {209, 157, 135};
constexpr uint16_t kVmax26[3] = {3728, 3713, 3744};
} // namespace

CModel26::CModel26(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CSonyModel(resolutionIndex, model, cfg, path) {}

uint32_t CModel26::GetCaps() const {
    return CUsb::GetCaps() | (fpgaVersion_ >= 0x600 ? 0x8u : 0u); // hardware sharpening
}

CSonyModel::Trailer CModel26::trailer() const {
    if (!newFpga()) return {52, 0, 0};
    return {60, 4, fpgaVersion_ >= 0x500 ? 98.18 : 85.092};
}

int32_t CModel26::put_ExpoTime(uint32_t t) {
    const uint8_t r = std::min<uint8_t>(res(), 2);
    // Example at resolution 0: 10000 us is 480000 clocks, less 209, over a line of 1480 gives 324
    // lines and a shutter of 3404. At 4 us the 192 clocks are below the offset and would wrap if
    // subtracted.
    const uint64_t clocks = uint64_t(t) * 48, k = kShutterOffset26[r];
    // A time shorter than the offset, or no line length, is the shortest exposure.
    uint64_t n = clocks > k && lineLength ? (clocks - k) / lineLength : 4;
    n = std::max<uint64_t>(n, r == 2 ? 8 : 4);
    n = std::min<uint64_t>(n, 0xFFFFFFFFu);
    uint32_t frame, shutter;
    shutterOf(n, kVmax26[r], &frame, &shutter);
    const uint16_t list[] = {p0(0x0B), v(0x0B, uint8_t(shutter)), p0(0x0C), v(0x0C, uint8_t(shutter >> 8)),
                             kFrameLengthHigh, uint16_t(frame >> 16), kFrameLengthLow, uint16_t(frame)};
    return WriteRegList(list);
}

int32_t CModel26::put_ExpoAGain(uint16_t g) {
    const uint16_t c = gainCode(g);
    WriteReg(p0(0x09), v(0x09, uint8_t(c)));
    return WriteReg(p0(0x0A), v(0x0A, uint8_t((c >> 8) & 7)));
}

int32_t CModel26::put_Speed(uint16_t level) {
    const uint8_t r = std::min<uint8_t>(res(), 2);
    const uint16_t l = std::min<uint16_t>(level, 3);
    uint32_t L;
    if (usb3()) L = high() ? kLine26Usb3High[l][r] : kLine26Usb3[l][r];
    else L = kLine26Usb2[l][r] * (high() && l < 3 ? 2u : 1u);
    lineLength = L;
    return WriteReg(kLineLength, uint16_t(L));
}

void CModel26::setSensorMode() {
    const uint8_t r = res();
    // Device versions 0x204 to 0xFFF take the window width in units of four pixels, others in
    // coarser units: 5440 is written as 1360 or as 544, ten pixels each. newFpga() starts lower,
    // at 0x201, so the two tests are not interchangeable.
    const bool fresh = fpgaVersion_ >= 0x204 && fpgaVersion_ <= 0xFFF;
    if (r == 0) {
        const uint16_t a[] = {p0(0x03), v(0x03, 0), p0(0x04), v(0x04, 0), p0(0x05), v(0x05, 0x03), p0(0x06), v(0x06, 0x10),
                              p0(0x07), v(0x07, 0)};
        WriteRegList(a);
        WriteReg(kWinWidth, fresh ? 1360 : 544);
        WriteReg(kWinX, fresh ? 37 : 15);
        const uint16_t b[] = {kWinHeight, 3648, kWinY, 41, kSensorMode, 0};
        WriteRegList(b);
    } else if (r == 1) {
        const uint16_t a[] = {p0(0x03), v(0x03, 0x22), p0(0x04), v(0x04, 0x19), p0(0x05), v(0x05, 0x11), p0(0x06), v(0x06, 0x50),
                              p0(0x07), v(0x07, 0)};
        WriteRegList(a);
        const uint16_t fresh1[] = {kWinWidth, 684, kWinX, 16, kWinY, 15};
        const uint16_t old1[] = {kWinWidth, 456, kWinX, 11, kWinY, 16};
        WriteRegList(fresh ? fresh1 : old1, 6);
        WriteReg(kWinHeight, 1824);
        WriteReg(kSensorMode, 1);
    } else {
        const uint16_t a[] = {p0(0x03), v(0x03, 0x33), p0(0x04), v(0x04, 0x2E), p0(0x05), v(0x05, 0x18), p0(0x06), v(0x06, 0x10),
                              p0(0x07), v(0x07, 0), kWinWidth, 456, kWinHeight, 1216, kWinX, 11, kWinY, 15, kSensorMode, 2};
        WriteRegList(a);
    }
    if (host_) host_->setSpeed(speed(), true);
}

int32_t CModel26::startSensor() {
    {
        std::vector<uint16_t> list = {kPause, 30};
        list.insert(list.end(), std::begin(kSonySetup), std::end(kSonySetup));
        if (int32_t hr = WriteRegList(list.data(), uint32_t(list.size())); hr < 0) return hr;
    }
    WriteReg(kHighBits, high());
    WriteReg(p0(0x02), v(0x02, 0));
    setSensorMode();
    // Registers 0x6F to 0x72, which hold the vertical window in CModel24, are zeroed because this
    // camera reads full frames.
    const uint16_t run[] = {p0(0x08), v(0x08, 0), p0(0x0D), v(0x0D, 0), p0(0x0E), v(0x0E, 0), p0(0x0F), v(0x0F, 0),
                            p0(0x10), v(0x10, 0), p0(0x11), v(0x11, 0), p0(0x1A), v(0x1A, 0), p0(0x6F), v(0x6F, 0),
                            p0(0x70), v(0x70, 0), p0(0x71), v(0x71, 0), p0(0x72), v(0x72, 0), p0(0x00), v(0x00, 0x02),
                            kPause, 10, p0(0x00), v(0x00, 0), kPause, 30, p0(0x01), v(0x01, 0x11)};
    if (int32_t hr = WriteRegList(run); hr < 0) return hr;
    WriteReg(kFrameCount, 0);
    pause(10);
    if (int32_t hr = WriteReg(kFrameCount, kFreeRun); hr < 0) return hr;
    if (int32_t hr = IspSetup(8, 2); hr < 0) return hr;
    if (newFpga()) WriteReg(0xEE00, 1);
    if (fpgaVersion_ >= 0x600 && fpgaVersion_ <= 0xFFF) WriteReg(0xBE00, 14);
    return 0;
}

int32_t CModel26::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    return startSensor();
}

void CModel26::stopCamera() {
    WriteReg(kFrameCount, 0);
    pause(10);
    WriteReg(kFrameCount, 0);
}

void CModel26::stillCapture(uint8_t resolution, bool, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    WriteReg(kFrameCount, 0);
    pause(10);
    WriteReg(kFrameCount, 0);
    // Register 0x00 holds 0x03 while the mode changes; the run list then steps it through 0x02 to
    // 0 as at the start.
    WriteReg(p0(0x00), v(0x00, 0x03));
    setSensorMode();
    if (host_) host_->callExpoProcGain();
    const uint16_t run[] = {p0(0x00), v(0x00, 0x02), kPause, 10, p0(0x00), v(0x00, 0), kPause, 30, p0(0x01), v(0x01, 0x11)};
    WriteRegList(run);
    WriteReg(kFrameCount, 0);
    pause(10);
    WriteReg(kFrameCount, kFreeRun);
}

void CModel26::put_HighBitDepth(bool hb) {
    WriteReg(kHighBits, hb);
    if (host_) host_->setSpeed(speed(), true);
}

int32_t CModel26::put_BlackLevel(uint16_t level) {
    // High bit depth drops two bits, 1023 giving 255; in 8-bit the low six bits are multiplied by
    // four, 10 giving 40 and 63 giving 252.
    const uint8_t b = high() ? uint8_t((level >> 2) & 0xFF) : uint8_t((level & 0x3F) * 4);
    return WriteReg(p0(0x45), v(0x45, b));
}

int32_t CModel26::put_Sharpen(uint16_t level) {
    if (int32_t hr = WriteReg(0xBC00, uint16_t(level / 3)); hr < 0) return hr;
    return WriteReg(0xBD00, uint16_t(level / 3));
}

} // namespace zedra
