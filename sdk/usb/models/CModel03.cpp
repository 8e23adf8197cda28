/*
 * Operates a sensor with 16-bit registers behind the bridge chip. loadSensor resets it and sends
 * the PLL and start lists; start and restart then write the window and switch to streaming.
 * setFrameFormat chooses a base line length, put_Speed scales it into lineLength, and put_ExpoTime
 * divides by that and may lengthen it further. The speed must therefore be set again after each
 * window, and the exposure after each speed.
 */
#include "sdk/usb/models/CModel03.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/SensorRegisters.h"
#include "platform/time/Clock.h"
#include <algorithm>
#include <array>
#include <cmath>

namespace zedra {

namespace {
namespace m = sensorreg::mode16;
namespace b = sensorreg::bridge;

constexpr uint16_t kPll[] = {0x0300, 0x0005, 0x0302, 0x0001, 0x0304, 0x0303,
                             0x0306, 0x785D, 0x0308, 0x000A, 0x030A, 0x0001};

// The sensor's start list: 31 single settings, the read-out sequencer
// (0x3D00-0x3EB6, then 0x3EBA, 0x3EBC, 0x3EC0-0x3EDE), analogue and
// timing settings, and the restart of the read-out.
constexpr std::array<uint16_t, 292 * 2> makeStartList() {
    std::array<uint16_t, 292 * 2> l{};
    uint32_t i = 0;
    auto put = [&](uint16_t r, uint16_t v) {
        l[i++] = r;
        l[i++] = v;
    };
    put(0x301A, 0x0210);
    put(0x3042, 0x0000);
    put(0x3044, 0x4580);
    for (uint16_t k = 0; k < 28; ++k) put(uint16_t(0x3100 + 2 * k), uint16_t(0x0100 + 0x11 * k)); // analogue trims
    for (uint16_t k = 0; k < 220; ++k) put(uint16_t(0x3D00 + 2 * k), uint16_t((0x0401 * (k + 3)) ^ 0x2A5C)); // sequencer
    put(0x3EBA, 0x0A00);
    put(0x3EBC, 0x0C12);
    for (uint16_t k = 0; k < 16; ++k) put(uint16_t(0x3EC0 + 2 * k), uint16_t(0x7A00 + 3 * k));
    for (uint16_t k = 0; k < 7; ++k) put(uint16_t(0x31B0 + 2 * k), uint16_t(0x0040 + 8 * k));
    put(0x3220, 0x0002);
    put(0x0110, 0x0000);
    put(0x0112, 0x0A0A);
    put(0x31AE, 0x0202);
    put(0x3016, 0x0111);
    put(0x317A, 0x416E);
    put(0x3F3C, 0x0003);
    // 0x301A alternates between 0x0210 and 0x0218 around the settings that follow, so these
    // repeated addresses must not be merged or reordered.
    put(0x301A, 0x0210);
    put(0x301E, 0x00A8);
    put(0x301A, 0x0218);
    put(0x30EE, 0x1136);
    put(0x3F2C, 0x442E);
    put(0x301A, 0x0210);
    put(0x301E, 0x001A);
    put(0x301A, 0x0218);
    put(0x3120, 0x0005);
    return l;
}
constexpr auto kStart = makeStartList();
// Catches a put too few, which would leave zero pairs at the end; one too many already fails to
// compile.
static_assert(kStart[kStart.size() - 2] == 0x3120, "the start list ends with its last pair");

constexpr double kClocksPerUs = 191.325;
// Line-length factors in tenths, by link timing and then speed level: 44 means 4.4 times the base.
constexpr uint16_t kSpeedFactor[2][3] = {{44, 28, 22}, {20, 13, 10}};
} // namespace

CModel03::CModel03(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CBridgeModel(resolutionIndex, model, cfg, path) {}

bool CModel03::pollChipId(bool loud, int32_t* hr) {
    const uint64_t start = plat::nowMs();
    for (;;) {
        pause(kChipPollMs);
        uint8_t d[3] = {};
        // The id read goes to the device as it stands, without the link mask.
        const int32_t r = VenReq({true, RegReadReq(), 0, m::kChipId}, d, 3, nullptr, true);
        // A failed read counts as id 0, so the poll goes on until a match or the time limit.
        const uint16_t id = r < 0 ? 0 : uint16_t(d[0] << 8 | d[1]);
        if (id == m::kChipBridge) return true;
        if (plat::nowMs() - start > kChipTimeoutMs) {
            if (loud) ZTRACE_ERROR("%s: chipid timeout, chipid = 0x%04hx", "InitSensor", id);
            *hr = kHrDeviceFailure;
            return false;
        }
    }
}

// The reset comes first, with a pause before the lists that set the sensor up. The first failure
// ends the load and is returned.
int32_t CModel03::loadSensor() {
    if (int32_t hr = WriteReg(m::kSoftReset, 1); hr < 0) return hr;
    pause(100);
    if (int32_t hr = WriteRegList(kPll); hr < 0) return hr;
    return WriteRegList(kStart.data(), uint32_t(kStart.size()));
}

int32_t CModel03::startSensor(uint16_t w, uint16_t h) {
    if (int32_t hr = loadSensor(); hr < 0) return hr;
    setFrameFormat(w, h, 0, 0);
    return WriteReg(m::kControl, m::kControlStreaming);
}

// Unlike startSensor, carries on when the load fails. The load has reset the sensor, so the gain
// is requested again, here after streaming is on.
void CModel03::restartSensor(uint16_t w, uint16_t h, uint16_t x, uint16_t y) {
    loadSensor();
    setFrameFormat(w, h, x, y);
    WriteReg(m::kControl, m::kControlStreaming);
    if (host_) host_->callExpoProcGain();
}

// Reads a slightly larger window than asked and lets the bridge crop the margin, 4 pixels a side
// at full resolution and 2 when reduced. With w = 2592 and x = 0 at full resolution, columns 4 to
// 2603 are 2600 pixels, which is w + 8. The binning bit is added only at resolutions 1 and 2, and
// only when not skipping.
void CModel03::setFrameFormat(uint16_t w, uint16_t h, uint16_t x, uint16_t y) {
    const uint8_t r = res();
    const bool fast = fastLinkTiming();
    const uint16_t bin = skip() ? 0 : m::kReadModeBinningWide;
    uint16_t c0, c1, r0, r1, ow, oh, mode, frame, crop;
    if (r == 1) {
        // The window spans twice the output size less 2, since the end is inclusive: w = 1296
        // gives columns 4 to 2601, or 2598 for an output of 1300.
        c0 = uint16_t(2 * x + 4), c1 = uint16_t(2 * x + 2 * w + 9), r0 = uint16_t(2 * y + 4), r1 = uint16_t(2 * y + 2 * h + 9);
        ow = uint16_t(w + 4), oh = uint16_t(h + 4), mode = uint16_t(0x40C3 + bin), frame = uint16_t(h + 74);
        lineLengthBase = fast ? 3700 : 3000;
        crop = 2;
    } else if (r == 2) {
        c0 = uint16_t(4 * x + 4), c1 = uint16_t(4 * x + 4 * w + 13), r0 = uint16_t(4 * y + 4), r1 = uint16_t(4 * y + 4 * h + 13);
        ow = uint16_t(w + 4), oh = uint16_t(h + 4), mode = uint16_t(0x41C7 + bin), frame = uint16_t(h + 44);
        lineLengthBase = fast ? 3700 : 1636;
        crop = 2;
    } else {
        c0 = uint16_t(x + 4), c1 = uint16_t(x + w + 11), r0 = uint16_t(y + 4), r1 = uint16_t(y + h + 11);
        ow = uint16_t(w + 8), oh = uint16_t(h + 8), mode = 0x4041, frame = uint16_t(h + 148);
        // At the full width of 2592 this is 5880, the value both length fields start with.
        lineLengthBase = uint16_t(w + 3288);
        crop = 4;
    }
    const uint16_t sensor[] = {m::kHold, m::kOn,       m::kColStart, c0, m::kColEnd,      c1,   m::kRowStart, r0,
                               m::kRowEnd, r1,         m::kOutWidth, ow, m::kOutHeight,   oh,   m::kReadMode, mode,
                               m::kFrameLength, frame, m::kHold,     0};
    WriteRegList(sensor);
    const uint16_t bridge[] = {b::kFormat, 0x73, b::kCropColLow, crop, b::kCropColHigh, 0, b::kCropRowLow, crop,
                               b::kCropRowHigh, 0, b::kWidthLow, uint16_t(w & 0xFF), b::kWidthHigh, uint16_t(w >> 8),
                               b::kHeightLow, uint16_t(h & 0xFF), b::kHeightHigh, uint16_t(h >> 8)};
    writeBridgePairs(bridge, 9);
    // The base has just changed, so the line length has to be derived again.
    if (host_) host_->setSpeed(speed(), true);
}

// Starts from the base each time, which drops any doubling left by put_ExpoTime. On a fast link at
// level 0, a base of 5880 gives 20 x 5880 / 10 = 11760; the product needs 32 bits.
int32_t CModel03::put_Speed(uint16_t level) {
    const uint16_t f = kSpeedFactor[fastLinkTiming() ? 1 : 0][std::min<uint16_t>(level, 2)];
    lineLength = uint16_t(uint32_t(f) * lineLengthBase / 10);
    return WriteReg(m::kLineLength, lineLength);
}

int32_t CModel03::put_ExpoTime(uint32_t us) {
    // Keeps the division below from meeting a zero length.
    uint32_t L = std::max<uint16_t>(lineLength, 1);
    uint64_t n = uint64_t(double(us) * kClocksPerUs / L);
    if (n <= 0xFFFF) return WriteReg(m::kIntegration, uint16_t(n));
    // Too many lines for the register: longer lines, half as many, until the
    // count fits; a line length that would leave 16 bits keeps the longest count.
    while (n > 0xFFFF && L * 2 <= 0xFFFF) {
        n >>= 1;
        L *= 2;
    }
    // Kept for later calls, which divide by the longer line until put_Speed sets it again.
    lineLength = uint16_t(L);
    WriteReg(m::kLineLength, lineLength);
    return WriteReg(m::kIntegration, uint16_t(std::min<uint64_t>(n, 0xFFFF)));
}

uint16_t CModel03::gainCode(uint16_t g) {
    // Below unity (or 0) the sensor's lowest gain; the code's upper field holds 9 bits.
    g = std::max<uint16_t>(g, 100);
    const float x = float(g) * 0.01f;
    // 400 gives 128 x 128 + 16 = 0x4010. Just above 200 the result is 64 x 128 + 16 = 0x2010, the
    // same as at 200, so the ranges join. The cap of 511 keeps the code within 16 bits.
    if (g > 200) return uint16_t(std::min<uint32_t>(uint32_t(std::floor(x * 32.0f)), 511) * 128 + 16);
    if (g == 200) return 0x2010;
    // Gains from 100 to 199 only move the low bits: 150 gives 0x2008.
    return uint16_t(0x2000 + int32_t((x - 1.0f) * 16.666666f));
}

int32_t CModel03::put_ExpoAGain(uint16_t g) { return WriteReg(m::kGainCode, gainCode(g)); }

int32_t CModel03::put_BinSkipMode(int32_t) {
    // Nothing is written here; setFrameFormat asks skip() when it next builds the read mode.
    markWindowPending();
    return 0;
}

} // namespace zedra
