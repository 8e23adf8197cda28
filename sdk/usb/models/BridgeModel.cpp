/*
 * Loads the bridge chip with a list of register pairs and sequences it around the sensor behind
 * it. Start sets the frame format and load state, writes the list, polls the chip id and then
 * starts the sensor. A still or a window change halts the bridge first, goes through the same
 * stages and ends by asking for the stream state. The sensor stages are virtual calls into the
 * model, while AlignIspRect only adjusts a rectangle and touches no hardware.
 */
#include "sdk/usb/models/BridgeModel.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>
#include <array>

namespace zedra {

namespace {
namespace b = sensorreg::bridge;
constexpr uint32_t kBridgePairs = 70;
constexpr uint32_t kEventError = 0x80;

// The bridge start list: its configuration, strobes and the three entries
// that tell the two sensor kinds apart (0x27D0, 0x27F5, 0x275A; filled in).
constexpr std::array<uint16_t, kBridgePairs * 2> kBridgeBase = {
    0x2708, 0xF1, 0x2709, 0xFF, 0x270A, 0x02, 0x2705, 0x00, 0x2706, 0x03,
    0x2600, 0x34, 0x2003, 0xBF, 0x2008, 0x07, 0x20F0, 0x03,
    0x2660, 0x01, 0x2660, 0x00,
    0x2700, 0x00, 0x2701, 0x04, 0x2702, 0x00, 0x2703, 0x10, 0x2704, 0x01,
    0x270B, 0x00, 0x270C, 0x20, 0x270D, 0x00, 0x270E, 0x08, 0x270F, 0x00,
    0x27D0, 0x00, 0x27F5, 0x00, 0x275A, 0x00, // pairs 22-24
    0x2740, 0x01, 0x2741, 0x00, 0x2742, 0x10, 0x2743, 0x00, 0x2744, 0x02,
    0x2745, 0x00, 0x2746, 0x0F, 0x2747, 0x00, 0x2748, 0x01, 0x2749, 0x80,
    0x276C, 0x01, 0x276C, 0x00,
    0x2750, 0x00, 0x2751, 0x00, 0x2752, 0x40, 0x2753, 0x00, 0x2754, 0x00,
    0x2755, 0x04, 0x2756, 0x00, 0x2757, 0x00, 0x2758, 0x11, 0x2759, 0x00,
    0x2600, 0x34, 0x2003, 0xBF, 0x2008, 0x07, 0x20F0, 0x03,
    0x276C, 0x01, 0x276C, 0x00,
    0x2760, 0x00, 0x2761, 0x01, 0x2762, 0x00, 0x2763, 0x02, 0x2764, 0x00, 0x2765, 0x03,
    0x2766, 0x00, 0x2767, 0x04, 0x2768, 0x00, 0x2769, 0x05, 0x276A, 0x00, 0x276B, 0x06,
    0x27E0, 0x0C, 0x27E1, 0x00, 0x27E2, 0x0C, 0x27E3, 0x00,
    0x376C, 0x01, 0x376C, 0x00,
};
// Counted from zero, so pairs 22 to 24 of the list are 21 to 23 here. A pair added or removed
// ahead of 0x27D0 must shift this index, or makeList patches the wrong registers.
constexpr uint32_t kVariantPair = 21; // index of the pair 0x27D0

std::array<uint16_t, kBridgePairs * 2> makeList(uint16_t d0, uint16_t f5, uint16_t a) {
    auto l = kBridgeBase;
    // Registers sit at even places and values at odd ones, so the three values go to elements 43,
    // 45 and 47 of the copy.
    l[kVariantPair * 2 + 1] = d0;
    l[kVariantPair * 2 + 3] = f5;
    l[kVariantPair * 2 + 5] = a;
    return l;
}
} // namespace

CBridgeModel::CBridgeModel(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg,
                           const char16_t* path)
    : ModelDriver<C2630>(resolutionIndex, 1, model, cfg, path, 14) {}

const uint16_t* CBridgeModel::bridgeList(BridgeList kind, uint16_t a, uint32_t* pairs) {
    // Built on first use and kept for the life of the program, so the returned pointer stays
    // valid.
    static const auto s16 = makeList(0x23, 0x20, 0x03);
    static const auto s8 = makeList(0xA3, 0x00, 0x09);
    static const auto s8usb3 = makeList(0xA3, 0x00, 0x03);
    *pairs = kBridgePairs;
    if (kind == BridgeList::Sensor16) return s16.data();
    // Any value of a other than 0x03 selects the list with 0x09; for Sensor16 a is not looked at.
    return a == 0x03 ? s8usb3.data() : s8.data();
}

int32_t CBridgeModel::writeBridgeReg(uint16_t reg, uint16_t value) {
    return VenReq({false, usbproto::kReqBridgeRegWrite, value, reg}, nullptr, 0, nullptr, true);
}

int32_t CBridgeModel::writeBridgePairs(const uint16_t* pairs, uint32_t count) {
    // The order of the list matters: some registers are written 1 and then 0, and some come up
    // twice. A failure leaves the earlier pairs in place.
    for (uint32_t i = 0; i < count; ++i)
        if (const int32_t hr = writeBridgeReg(pairs[2 * i], pairs[2 * i + 1]); hr < 0) return hr;
    return 0;
}

int32_t CBridgeModel::writeBridgeList() {
    uint32_t n = 0;
    const uint16_t* l = bridgeList(listKind(), reg275A(), &n);
    return writeBridgePairs(l, n);
}

int32_t CBridgeModel::InitSensor() {
    const uint8_t r = res();
    const uint16_t w = uint16_t(resWidth(r)), h = uint16_t(resHeight(r));
    if (int32_t hr = Set2630Format(w, h); hr < 0) return hr;
    if (int32_t hr = bLegacyInit(b::kStateLoad); hr < 0) return hr;
    if (int32_t hr = writeBridgeList(); hr < 0) return hr;
    int32_t hr = 0;
    // The sensor is started only after it has identified itself; on failure the poll supplies the
    // error through hr.
    if (!pollChipId(true, &hr)) return hr;
    return startSensor(w, h);
}

int32_t CBridgeModel::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    // InitSensor goes by res(), not by this argument, which is only passed to the host.
    return InitSensor();
}

void CBridgeModel::stillCapture(uint8_t resolution, bool, bool) {
    // Entering and leaving alike: bridge and sensor restart with the full
    // frame of the new resolution.
    if (host_) host_->setCurrentResolution(resolution);
    bLegacyInit(b::kStateHalt);
    InitSensor();
    // The sensor has just been started afresh, so the host's exposure and gain step runs before
    // streaming resumes.
    if (host_) host_->callExpoProcGain();
    bLegacyInit(b::kStateStream);
}

int32_t CBridgeModel::AlignIspRect(CamRect& rect) {
    const uint8_t r = res();
    const int32_t W = int32_t(resWidth(r)), H = int32_t(resHeight(r));
    CamRect a = rect;
    // Edges move outward, so the request stays covered: top and bottom to even rows, left and
    // right to multiples of 8. Left 13 and right 1005 become 8 and 1008.
    a.top -= a.top & 1;
    a.bottom += a.bottom & 1;
    a.left -= a.left % 8;
    if (a.right % 8) a.right += 8 - a.right % 8;
    if (a.empty()) {
        rect = {0, 0, W, H};
        return 0;
    }
    if ((a.left == 0 && a.right == 0) || a.right - a.left < 320) {
        // A window narrower than 320 grows towards the side with more room. With W = 1920 and
        // edges 1600 and 1704, 216 columns are free on the right and 1600 on the left, so left
        // becomes 1384.
        if (W - a.right > a.left) a.right = a.left + 320;
        else a.left = a.right - 320;
    }
    if (a.bottom - a.top < 32) {
        // The same rule for 32 rows: with H = 1080, top 100 and bottom 110, the bottom becomes
        // 132.
        if (H - a.bottom > a.top) a.bottom = a.top + 32;
        else a.top = a.bottom - 32;
    }
    rect = a;
    return 0;
}

int32_t CBridgeModel::ModelHook160(const CamRect& window) {
    const uint8_t r = res();
    const int32_t W = int32_t(resWidth(r)), H = int32_t(resHeight(r));
    CamRect w = window;
    if (w.empty()) w = {0, 0, W, H};
    // Keep the window inside the frame, so no edge arithmetic (such as the
    // distance from the right edge) can wrap.
    w.left = std::clamp(w.left, 0, W);
    // Clamped against the left edge already corrected, so the width can't be negative. A window
    // wholly outside, such as 2000 to 2400 with W = 1920, shrinks to zero width and becomes the
    // full frame below.
    w.right = std::clamp(w.right, w.left, W);
    w.top = std::clamp(w.top, 0, H);
    w.bottom = std::clamp(w.bottom, w.top, H);
    if (w.right == w.left || w.bottom == w.top) w = {0, 0, W, H};
    const uint16_t width = uint16_t(w.right - w.left), height = uint16_t(w.bottom - w.top);

    // The bridge is halted before its format and list change, and streams again only once the
    // sensor has its new window.
    bLegacyInit(b::kStateHalt);
    Set2630Format(width, height);
    bLegacyInit(b::kStateLoad);
    writeBridgeList();
    int32_t hr = 0;
    if (!pollChipId(false, &hr)) {
        // The sensor stopped answering: the bridge stays halted and no frame
        // will come, so the host hears of it instead of waiting on a silent camera.
        ZTRACE_ERROR("%s: sensor lost in window change", "ModelHook160");
        EvtCallback(kEventError);
        return kHrDeviceFailure;
    }
    // The column goes through windowColumn because a model's sensor may count from the other edge;
    // the row is passed as it is.
    restartSensor(width, height, windowColumn(w, uint16_t(W)), uint16_t(w.top));
    bLegacyInit(b::kStateStream);
    return 0;
}

} // namespace zedra
