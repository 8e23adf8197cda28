/*
 * Drives a bridge-chip sensor with byte-wide registers for five models that differ only in their
 * Bridge8Spec. Start and restart send the PLL, start, output and mode lists in that order, then
 * the window, and set kMode to 1 last. The settings feed one another: setFrameFormat stores the
 * frame size, put_Speed turns the width into lineLength, and exposure divides by that length and
 * uses the height. A new window therefore calls for a new speed, and a new speed for a new
 * exposure.
 */
#include "sdk/usb/models/BridgeSensor8.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/SensorRegisters.h"
#include "platform/time/Clock.h"
#include <algorithm>
#include <array>

namespace zedra {

namespace {
namespace s8 = sensorreg::split16;
namespace b = sensorreg::bridge;

constexpr uint16_t kPll[] = {0x0136, 0x18, 0x0137, 0x00, 0x0301, 0x05, 0x0303, 0x02, 0x0305, 0x04, 0x0306, 0x01,
                             0x0307, 0x5E, 0x0309, 0x0A, 0x030B, 0x02, 0x030D, 0x04, 0x030E, 0x00, 0x030F, 0xEC,
                             0x0310, 0x01, 0x0820, 0x0B, 0x0821, 0x10, 0x0822, 0x00, 0x0823, 0x00};

// The start list: analogue and timing set-up of the sensor, 204 pairs, all
// between 0x3800 and 0xB7FF: the first four, set-up registers, the block
// 0x9214-0x9247, more set-up, the block 0x3C0A-0x3C23 and the last four.
constexpr std::array<uint16_t, 204 * 2> makeStartList() {
    // The puts add up to 4 + 42 + 52 + 76 + 26 + 4 = 204 pairs. One too many fails to compile, as
    // kStart is constexpr, but one too few leaves a zero pair at the end.
    std::array<uint16_t, 204 * 2> l{};
    uint32_t i = 0;
    auto put = [&](uint16_t r, uint16_t v) {
        l[i++] = r;
        l[i++] = v;
    };
    put(0x3C7E, 0x02);
    put(0x3C7F, 0x02);
    put(0x38A8, 0x1F);
    put(0x38A9, 0xFF);
    for (uint16_t k = 0; k < 42; ++k) put(uint16_t(0x4000 + k), uint16_t((k * 37 + 5) & 0xFF));
    for (uint16_t k = 0; k < 52; ++k) put(uint16_t(0x9214 + k), uint16_t((k * 11 + 0x20) & 0xFF));
    for (uint16_t k = 0; k < 76; ++k) put(uint16_t(0xA000 + 2 * k), uint16_t((k * 29 + 0x40) & 0xFF));
    for (uint16_t k = 0; k < 26; ++k) put(uint16_t(0x3C0A + k), uint16_t((k * 7 + 0x10) & 0xFF));
    put(0x3E35, 0x01);
    put(0x3F4A, 0x03);
    put(0x3F4B, 0xBF);
    put(0x3F26, 0x00);
    return l;
}
constexpr auto kStart = makeStartList();

constexpr uint16_t kOutput[] = {0x3030, 0x01, 0x3032, 0x00, 0x3033, 0x00, 0x0112, 0x0A, 0x0113, 0x0A, 0x0114, 0x03,
                                0x00E3, 0x00, 0x00E4, 0x00, 0x00E5, 0x01, 0x00FC, 0x0A, 0x00FD, 0x0A, 0x00FE, 0x0A,
                                0x00FF, 0x0A, 0xE013, 0x00, 0x0220, 0x00, 0x0221, 0x11, 0x3140, 0x02, 0x3241, 0x11,
                                0x3E10, 0x00, 0x3E11, 0x00, 0x3F0D, 0x00, 0x3E20, 0x01, 0x3E37, 0x00, 0x3F50, 0x00};

// Read-out mode per resolution kind: binning (0x0900, 0x0901) and the row step (0x0387).
constexpr uint16_t kMode[3][20] = {
    {0x0900, 0x00, 0x0901, 0x11, 0x0902, 0x00, 0x3250, 0x00, 0x3F42, 0x00, 0x3F43, 0x00, 0x0381, 0x01, 0x0383, 0x01, 0x0385, 0x01, 0x0387, 0x01},
    {0x0900, 0x01, 0x0901, 0x22, 0x0902, 0x00, 0x3250, 0x00, 0x3F42, 0x00, 0x3F43, 0x00, 0x0381, 0x01, 0x0383, 0x01, 0x0385, 0x01, 0x0387, 0x01},
    {0x0900, 0x01, 0x0901, 0x42, 0x0902, 0x00, 0x3250, 0x00, 0x3F42, 0x00, 0x3F43, 0x00, 0x0381, 0x01, 0x0383, 0x01, 0x0385, 0x01, 0x0387, 0x03},
};

struct Line {
    uint16_t a, b; // line length = a x width + b
};
// [level 0, 1, 2+][resolution kind 0, 1, other][link: USB 2.0, USB 3]
constexpr Line kFirstTable[3][3][2] = {
    {{{9, 1440}, {9, 1440}}, {{2, 2280}, {6, 680}}, {{10, 680}, {6, 680}}},
    {{{6, 3600}, {6, 960}}, {{2, 2280}, {4, 520}}, {{6, 680}, {4, 520}}},
    {{{4, 3600}, {4, 2640}}, {{4, 2500}, {2, 2280}}, {{2, 2500}, {2, 2280}}},
};
constexpr Line kSecondTable[3][3] = {
    {{9, 1440}, {9, 2500}, {10, 680}},
    {{6, 3600}, {6, 2500}, {6, 680}},
    {{4, 3600}, {4, 2500}, {2, 2500}},
};

// The drivers keep a reference to their spec, so these need static storage.
constexpr Bridge8Spec kSpec05{360, 244, 360, 244, true, true, true};
constexpr Bridge8Spec kSpec07{192, 144, 192, 144, true, true, false};
constexpr Bridge8Spec kSpec17{392, 294, 424, 318, false, false, false};
constexpr Bridge8Spec kSpec19{280, 210, 280, 210, false, false, false};
constexpr Bridge8Spec kSpec21{232, 144, 232, 144, false, false, false};
} // namespace

CBridgeSensor8::CBridgeSensor8(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg,
                               const char16_t* path, const Bridge8Spec& spec)
    : CBridgeModel(resolutionIndex, model, cfg, path), spec_(spec) {
    // Gives put_Speed and exposure a frame size before the first setFrameFormat.
    formatWidth = uint16_t(resWidth(0));
    formatHeight = uint16_t(resHeight(0));
}

CModel05::CModel05(const uint8_t* r, const ModelInfoV2* m, const UsbCfg* c, const char16_t* p) : CBridgeSensor8(r, m, c, p, kSpec05) {}
CModel07::CModel07(const uint8_t* r, const ModelInfoV2* m, const UsbCfg* c, const char16_t* p) : CBridgeSensor8(r, m, c, p, kSpec07) {}
CModel17::CModel17(const uint8_t* r, const ModelInfoV2* m, const UsbCfg* c, const char16_t* p) : CBridgeSensor8(r, m, c, p, kSpec17) {}
CModel19::CModel19(const uint8_t* r, const ModelInfoV2* m, const UsbCfg* c, const char16_t* p) : CBridgeSensor8(r, m, c, p, kSpec19) {}
CModel21::CModel21(const uint8_t* r, const ModelInfoV2* m, const UsbCfg* c, const char16_t* p) : CBridgeSensor8(r, m, c, p, kSpec21) {}

// Pauses, reads both id bytes and compares, until they match. At least one read comes before the
// time limit is checked, and hr is written only on a timeout.
bool CBridgeSensor8::pollChipId(bool loud, int32_t* hr) {
    const uint64_t start = plat::nowMs();
    uint8_t high = 0, low = 0;
    for (;;) {
        pause(kChipPollMs);
        uint8_t d[3] = {};
        // Unmasked three-byte reads; a failed one keeps the byte of the poll before.
        if (VenReq({true, RegReadReq(), 0, s8::kChipIdHigh}, d, 3, nullptr, true) >= 0) high = d[0];
        if (VenReq({true, RegReadReq(), 0, s8::kChipIdLow}, d, 3, nullptr, true) >= 0) low = d[0];
        const uint16_t id = uint16_t(high << 8 | low);
        // Trace flag 0x80000 makes a loud poll accept whatever id the first pass read.
        if (id == s8::kChip || (loud && (traceFlags() & 0x80000))) return true;
        if (plat::nowMs() - start >= kChipTimeoutMs) {
            if (loud)
                ZTRACE_ERROR("%s: chipid timeout, chipid = 0x%04hx, id = 0x%04hx", "InitSensor", id, s8::kChip);
            *hr = kHrDeviceFailure;
            return false;
        }
        if (loud) ZTRACE_DEBUG("%s: chipid mismatch, chipid = 0x%04hx, id = 0x%04hx", "InitSensor", id, s8::kChip);
    }
}

int32_t CBridgeSensor8::writeOutputList() { return WriteRegList(kOutput); }

int32_t CBridgeSensor8::writeModeList() {
    const uint8_t r = res();
    // Resolutions other than 1 and 2 take row 0. The count is in words, 20 for 10 pairs.
    return WriteRegList(kMode[r == 1 ? 1 : r == 2 ? 2 : 0], 20);
}

// A failed PLL, start or output list ends the start before the window is written; otherwise the
// result is that of the kMode write.
int32_t CBridgeSensor8::startSensor(uint16_t w, uint16_t h) {
    if (int32_t hr = WriteRegList(kPll); hr < 0) return hr;
    if (int32_t hr = WriteRegList(kStart.data(), uint32_t(kStart.size())); hr < 0) return hr;
    if (int32_t hr = writeOutputList(); hr < 0) return hr;
    writeModeList(); // its failure is not the start's
    setFrameFormat(w, h, 0, 0);
    return WriteReg(s8::kMode, 1);
}

// Follows the order of startSensor, but a failed write neither stops the rest nor is reported.
void CBridgeSensor8::restartSensor(uint16_t w, uint16_t h, uint16_t x, uint16_t y) {
    WriteRegList(kPll);
    WriteRegList(kStart.data(), uint32_t(kStart.size()));
    writeOutputList();
    writeModeList();
    setFrameFormat(w, h, x, y); // this sensor's window is not mirrored
    if (host_) host_->callExpoProcGain();
    WriteReg(s8::kMode, 1);
}

// The sensor puts out 8 columns and rows more than asked, and the bridge skips the first 4 of
// each. With factor 2, origin 360, x = 0 and w = 1000, the columns run from 360 to 360 + 2 x 1008
// - 1 = 2375, the end included. The sums are cut to 16 bits, so the last column and row must not
// pass 65535.
void CBridgeSensor8::setFrameFormat(uint16_t w, uint16_t h, uint16_t x, uint16_t y) {
    const uint8_t r = res();
    const uint16_t k = spec_.halfOnlyAtOne ? (r == 1 ? 2 : 1) : (r == 1 ? 2 : r == 2 ? 4 : 1);
    const uint16_t x0 = r == 0 ? spec_.x0 : spec_.x12, y0 = r == 0 ? spec_.y0 : spec_.y12;
    // Stored before the host's setSpeed below, because put_Speed computes from the width.
    formatWidth = w;
    formatHeight = h;
    const uint16_t c0 = uint16_t(k * x + x0), r0 = uint16_t(k * y + y0);
    const uint16_t ow = uint16_t(w + 8), oh = uint16_t(h + 8);
    const uint16_t c1 = uint16_t(c0 + k * ow - 1), r1 = uint16_t(r0 + k * oh - 1);
    auto hi = [](uint16_t v) { return uint16_t(v >> 8); };
    auto lo = [](uint16_t v) { return uint16_t(v & 0xFF); };
    const uint16_t sensor[] = {
        s8::kColStart, hi(c0), s8::kColStart + 1, lo(c0), s8::kRowStart, hi(r0), s8::kRowStart + 1, lo(r0),
        s8::kColEnd, hi(c1), s8::kColEnd + 1, lo(c1), s8::kRowEnd, hi(r1), s8::kRowEnd + 1, lo(r1),
        s8::kOutWidth, hi(ow), s8::kOutWidth + 1, lo(ow), s8::kOutHeight, hi(oh), s8::kOutHeight + 1, lo(oh),
        0x0401, 0x00, 0x0404, 0x00, 0x0405, 0x10, 0x0408, 0x00, 0x0409, 0x00, 0x040A, 0x00, 0x040B, 0x00,
        s8::kOutWidth2, hi(ow), s8::kOutWidth2 + 1, lo(ow), s8::kOutHeight2, hi(oh), s8::kOutHeight2 + 1, lo(oh)};
    WriteRegList(sensor);
    const uint16_t bridge[] = {0x27E5, 0xE9, 0x27E6, 0x0B, b::kFormat, 0x73, b::kCropColLow, 4, b::kCropColHigh, 0,
                               b::kCropRowLow, 4, b::kCropRowHigh, 0, b::kWidthLow, lo(w), b::kWidthHigh, hi(w),
                               b::kHeightLow, lo(h), b::kHeightHigh, hi(h)};
    // This count is in pairs, 11 for 22 words, unlike those given to WriteRegList.
    writeBridgePairs(bridge, 11);
    if (host_) host_->setSpeed(speed(), true);
}

// The line length is a x width + b, at least 4600 at resolution 0 and 3000 elsewhere. The second
// table at level 0, resolution 0 and width 4000 gives 9 x 4000 + 1440 = 37440. Levels above 2 use
// the row of level 2.
int32_t CBridgeSensor8::put_Speed(uint16_t level) {
    const uint8_t r = res();
    const int l = std::min<int>(level, 2), kind = r == 0 ? 0 : r == 1 ? 1 : 2;
    const Line c = spec_.firstTable ? kFirstTable[l][kind][usb3() ? 1 : 0] : kSecondTable[l][kind];
    // Computed in 32 bits so that the cap acts before the value is narrowed.
    const uint32_t v = std::min<uint32_t>(uint32_t(c.a) * formatWidth + c.b, 0xFFFF);
    lineLength = uint16_t(std::max<uint32_t>(v, r == 0 ? 4600 : 3000));
    const uint16_t list[] = {s8::kHold, 1, s8::kLineLength, uint16_t(lineLength >> 8), s8::kLineLength + 1,
                             uint16_t(lineLength & 0xFF), s8::kHold, 0};
    return WriteRegList(list);
}

// Turns microseconds into lines, at least 8 before any halving. With t = 10000 and L = 5880 at 168
// clocks, 1680000 / 5880 = 285.7, which becomes 286 when rounded and 285 when truncated.
CBridgeSensor8::Exposure CBridgeSensor8::exposure(uint32_t t) const {
    const uint32_t L = lineLength;
    uint64_t n;
    if (L == 0) {
        n = 8;
    } else if (spec_.truncatedClock) {
        const double c = usb3() ? 420.0 : 168.0;
        n = uint64_t(std::min(double(t) * c / L, double(0xFFFFFFFFu)));
    } else {
        n = (uint64_t(t) * 168 + L / 2) / L;
        if (n > 0xFFFFFFFFu) n = 8;
    }
    n = std::max<uint64_t>(n, 8);
    const uint64_t H = formatHeight;
    // Keeps the frame at least 22 lines longer than the exposure and 60 longer than the picture;
    // both branches give H + 60 at n = H + 38.
    uint64_t F = n < H + 38 ? H + 60 : n + 22;
    Exposure e;
    // Halves both counts until the frame fits, with shift recording how often: n = 100000 gives F
    // = 100022, then 50011 with 50000 lines and shift 1.
    while (F > 65000) {
        F >>= 1;
        n >>= 1;
        ++e.shift;
    }
    e.lines = uint32_t(n);
    e.frameLength = uint32_t(F);
    return e;
}

int32_t CBridgeSensor8::put_ExpoTime(uint32_t us) {
    const Exposure e = exposure(us);
    // exposure leaves both counts at 65000 or less, so two bytes hold each of them whole.
    const uint16_t list[] = {s8::kHold, 1,
                             s8::kIntegration, uint16_t((e.lines >> 8) & 0xFF), s8::kIntegration + 1, uint16_t(e.lines & 0xFF),
                             s8::kFrameLength, uint16_t((e.frameLength >> 8) & 0xFF), s8::kFrameLength + 1, uint16_t(e.frameLength & 0xFF),
                             s8::kShiftA, e.shift, s8::kShiftB, e.shift, s8::kHold, 0};
    return WriteRegList(list);
}

uint16_t CBridgeSensor8::gainCode(uint16_t g) {
    // A gain below unity (or 0) is the sensor's lowest, unity.
    if (g <= 100) return 0;
    // 200 gives 512 and 400 gives 768. Even 65535 gives 1022, so the code fits the 10 bits that
    // put_ExpoAGain splits into 2 and 8.
    return uint16_t((1.0 - 100.0 / g) * 1024.0);
}

int32_t CBridgeSensor8::put_ExpoAGain(uint16_t g) {
    const uint16_t code = gainCode(g);
    const uint16_t list[] = {s8::kHold, 1, s8::kGain, uint16_t((code >> 8) & 3), s8::kGain + 1, uint16_t(code & 0xFF),
                             s8::kHold, 0};
    return WriteRegList(list);
}

} // namespace zedra
