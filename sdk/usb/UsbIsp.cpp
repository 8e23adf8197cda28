// The image processor in the camera's FPGA and the stream controls beside it:
// white balance, colour matrix, gamma table, statistics rectangles, level
// range, test pattern, frame memory, reload, pause and the sequencer. Each
// operation returns the first failing request's result; list writes stop
// there, leaving the earlier registers written.
#include "platform/time/Clock.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/IspRegisters.h"
#include "sdk/usb/UsbProtocol.h"
#include <zedracam.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zedra {

namespace up = usbproto;
namespace ir = ispreg;

namespace {
// The rectangle writes go as one bulk request from this device version on.
constexpr uint8_t kBulkRectVersion = 50;
const char* tf(bool b) { return b ? "true" : "false"; }

// A coefficient in the register's fixed point (x 1023), clamped into 16 bits:
// a large coefficient must not wrap into one of the opposite sign.
int16_t matrixWord(double m)
{
    // The fraction is cut towards zero: 1.5 gives 1534.5 and is stored as 1534, while 40.0 gives
    // 40920 and is held at 32767.
    const double v = std::trunc(m * 1023.0);
    // NaN is the one value unequal to itself. It would pass through the clamp, and its conversion
    // to an integer is undefined.
    if (!(v == v)) return 0; // NaN
    return int16_t(std::clamp(v, -32768.0, 32767.0));
}
} // namespace

// A set ispCondition decides alone. Otherwise isp 1 means on and -1 means off, and with other
// values processing is on unless rawOutput is 1.
bool CUsb::IspWanted() const
{
    if (ispCondition) return ispCondition();
    return cfg_.isp == 1 || (cfg_.isp != -1 && cfg_.rawOutput != 1);
}

int32_t CUsb::IspEn(bool on)
{
    ZTRACE_DEBUG("%s = %s", "IspEn", tf(on));
    return bWriteReg(ir::kEnable, on ? 1 : 0);
}

int32_t CUsb::IspSetup(uint16_t bayer, uint16_t debayer)
{
    // Raw output without the camera's processing switches it off.
    if (int32_t hr = IspEn(IspWanted()); hr < 0) return hr;
    ZTRACE_DEBUG("%s = %s", "IspEnGamma", "true");
    // Gamma is switched on even when the processor itself has just been switched off.
    if (int32_t hr = bWriteReg(ir::kGammaOn, 1); hr < 0) return hr;
    ZTRACE_DEBUG("%s = %d", "IspSetBayer", int(bayer));
    if (int32_t hr = bWriteReg(ir::kBayer, bayer); hr < 0) return hr;
    ZTRACE_DEBUG("%s = %d", "IspSetDebayer", int(debayer));
    return bWriteReg(ir::kDebayer, debayer);
}

int32_t CUsb::IspSetMatrix(const double* m)
{
    if (!m) return ZC_E_POINTER;
    uint16_t pairs[18];
    int16_t w[9];
    for (int i = 0; i < 9; ++i) {
        w[i] = matrixWord(m[i]);
        pairs[2 * i] = uint16_t(ir::kMatrix + ir::kMatrixStep * i);
        // Negative coefficients travel as two's complement: -1.0 becomes -1023, which is written
        // as 0xFC01.
        pairs[2 * i + 1] = uint16_t(w[i]);
    }
    if (traceDetailOn()) {
        ZTRACE_DEBUG("%s: %f, %f, %f, %f, %f, %f, %f, %f, %f", "IspSetMatrix", m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                     m[7], m[8]);
        ZTRACE_DEBUG("%s: %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd", "IspSetMatrix", w[0], w[1], w[2], w[3], w[4], w[5],
                     w[6], w[7], w[8]);
    } else {
        ZTRACE_DEBUG("%s", "IspSetMatrix");
    }
    // The count here is in 16-bit words, two for a register, whereas bWriteRegBulk takes its size
    // in bytes.
    return bWriteRegs(pairs, 18);
}

int32_t CUsb::IspSetWB(const int32_t* g)
{
    if (!g) return ZC_E_POINTER;
    if (traceDetailOn()) ZTRACE_DEBUG("%s: %d, %d, %d", "IspSetWB", g[0], g[1], g[2]);
    else ZTRACE_DEBUG("%s", "IspSetWB");
    // Only the low 16 bits of a gain reach its register.
    const uint16_t pairs[6] = {ir::kWb[0], uint16_t(g[0]), ir::kWb[1], uint16_t(g[1]), ir::kWb[2], uint16_t(g[2])};
    return bWriteRegs(pairs, 6);
}

// No USB camera balances black in its processor.
int32_t CUsb::IspSetBB(const uint16_t* o)
{
    if (o) ZTRACE_DEBUG("%s: %hu, %hu, %hu", "IspSetBB", o[0], o[1], o[2]);
    return kHrNotImpl;
}

int32_t CUsb::IspSetABBRect(const CamRect& r)
{
    ZTRACE_DEBUG("%s: %hu, %hu, %hu, %hu", "IspSetABBRect", uint16_t(r.left), uint16_t(r.top), uint16_t(r.right),
                 uint16_t(r.bottom));
    return kHrNotImpl;
}

// Sends the table in blocks of fixed size, one vendor request for each. The caller's table must
// hold 2 to the power of bitDepth 16-bit entries, as its length is not passed and cannot be
// checked.
int32_t CUsb::IspSetGamma(const uint8_t* table, uint32_t bitDepth)
{
    if (!table) return ZC_E_POINTER;
    // The limits keep the shift below valid and the table at 65536 entries or fewer.
    if (bitDepth == 0 || bitDepth > 16) return ZC_E_INVALIDARG;
    const uint32_t n = 1u << bitDepth;
    ZTRACE_DEBUG("%s: bitdepth = %u, n = %u", "IspSetGamma", bitDepth, n);
    const auto* entries = reinterpret_cast<const uint16_t*>(table);
    uint16_t block[ir::kGammaBlockEntries];
    for (uint32_t k = 0; k < n; k += ir::kGammaBlockEntries) {
        // A table shorter than a block is padded with its last entry, never
        // read past its end.
        const uint32_t have = std::min(ir::kGammaBlockEntries, n - k);
        std::memcpy(block, entries + k, have * sizeof(uint16_t));
        std::fill(block + have, block + ir::kGammaBlockEntries, entries[k + have - 1]);
        // The block's address advances in coarser steps at 16 bits: for k = 2048 it is kGamma + 2
        // there and kGamma + 1024 at lower depths.
        const uint16_t index = uint16_t(ir::kGamma + (bitDepth == 16 ? k / 1024 : k / 2));
        const int32_t hr = VenReq({false, up::kReqGammaBlock, 0, index}, reinterpret_cast<uint8_t*>(block),
                                  sizeof block, nullptr, true);
        if (hr < 0) return hr;
    }
    return ZC_S_OK;
}

namespace {
// (x / 4, y, width / 4, height) into the four registers; r carries
// (x, width, y, height).
void rectPairs(uint16_t (&pairs)[8], const uint16_t (&regs)[4], const CamRect& r)
{
    // The rectangle's fields are not edges here: left 640, top 320, right 200, bottom 100 means x
    // 640, width 320, y 200, height 100, and gives 160, 200, 80, 100.
    const uint16_t v[4] = {uint16_t(uint16_t(r.left) / 4), uint16_t(r.right), uint16_t(uint16_t(r.top) / 4),
                           uint16_t(r.bottom)};
    for (int i = 0; i < 4; ++i) {
        pairs[2 * i] = regs[i];
        pairs[2 * i + 1] = v[i];
    }
}
} // namespace

int32_t CUsb::IspSetAWBRect(const CamRect& r)
{
    ZTRACE_DEBUG("%s = %hu, %hu, %hu, %hu", "IspSetAWBRect", uint16_t(r.left), uint16_t(r.top), uint16_t(r.right),
                 uint16_t(r.bottom));
    uint16_t pairs[8];
    rectPairs(pairs, ir::kAwbRect, r);
    // Versions above 50 get the four pairs in one request. Version 50 and below get a list write,
    // which can stop partway and leave a mix of old and new values.
    return deviceVersion_ > kBulkRectVersion ? bWriteRegBulk(sizeof pairs, pairs) : bWriteRegs(pairs, 8);
}

int32_t CUsb::IspSetAERect(const CamRect& r)
{
    ZTRACE_DEBUG("%s: %hu, %hu, %hu, %hu", "IspSetAERect", uint16_t(r.left), uint16_t(r.top), uint16_t(r.right),
                 uint16_t(r.bottom));
    uint16_t pairs[8];
    rectPairs(pairs, ir::kAeRect, r);
    return deviceVersion_ > kBulkRectVersion ? bWriteRegBulk(sizeof pairs, pairs) : bWriteRegs(pairs, 8);
}

int32_t CUsb::put_Realtime(int32_t mode) { return bWriteReg(ir::kRealtime, uint16_t(mode & 0xFF)); }

int32_t CUsb::Pause(bool on)
{
    // ZC_S_FALSE is not negative, so callers that test for failure carry on as if the pause had
    // worked and must compare with it to tell.
    if (revision_ < up::kCurrentFirmwareRevision) return ZC_S_FALSE; // legacy firmware cannot pause
    ZTRACE_DEBUG("%s: %d", "Pause", int(on));
    return VenReq({false, up::kReqPause, uint16_t(on), uint16_t(on)}, nullptr, 0, nullptr, true);
}

int32_t CUsb::DdrFlush()
{
    ZTRACE_DEBUG("%s", "DdrFlush");
    // The memory is emptied between the two writes of its gate.
    if (int32_t hr = bWriteReg(ir::kDdrFlush, 1); hr < 0) return hr;
    plat::sleepMs(1);
    int32_t hr;
    // The older firmware's flush is a read that returns one byte, and the newer one's is a write
    // without data, so the direction has to follow the revision.
    if (revision_ < up::kCurrentFirmwareRevision) {
        uint8_t ack = 0;
        hr = VenReq({true, up::kReqDdrFlush, 0, 0}, &ack, 1, nullptr, true);
    } else {
        hr = VenReq({false, up::kReqDdrFlush, 0, 0}, nullptr, 0, nullptr, true);
    }
    if (hr < 0) return hr;
    // The flush gets 30 ms before the gate register goes back to 0.
    plat::sleepMs(30);
    if (hr = bWriteReg(ir::kDdrFlush, 0); hr < 0) return hr;
    plat::sleepMs(1);
    return ZC_S_OK;
}

int32_t CUsb::Reload()
{
    // The register is set to 0 in either mode, and the second write of 1 follows only in trigger
    // mode and only if the first succeeded.
    if (int32_t hr = bWriteReg(ir::kReload, 0); hr < 0 || !triggerMode) return hr;
    return bWriteReg(ir::kReload, 1);
}

int32_t CUsb::put_TestPattern(int32_t pattern) { return bWriteReg(ir::kTestPattern, uint16_t(pattern)); }

// The register counts from zero, so a sequence of 5 is written as 4.
int32_t CUsb::put_SequencerNumber(uint32_t n) { return bWriteReg(ir::kSequencerNumber, uint16_t(n - 1)); }

int32_t CUsb::get_SequencerMode(int32_t* on)
{
    if (!on) return ZC_E_POINTER;
    uint16_t v = 0;
    // The caller's value stays untouched when the read fails. On success only bit 0 is reported,
    // whatever the other bits hold.
    if (int32_t hr = bReadReg(ir::kSequencerMode, &v); hr < 0) return hr;
    *on = v & 1;
    return ZC_S_OK;
}

int32_t CUsb::bEnableLevelRange(bool on)
{
    ZTRACE_DEBUG("%s: %d", "bEnableLevelRange", int(on));
    const uint16_t pair[2] = {ir::kLevelRangeOn, uint16_t(on ? 1 : 0)};
    return bWriteRegBulk(sizeof pair, pair);
}

// Despite the name, the table holds register addresses, which bWriteLevelRange uses as the first
// word of its pairs. For a model without the mono flag nothing is written, so the caller must
// initialise the table.
void CUsb::get_DefaultLevels(uint16_t (&table)[17]) const
{
    if (modelFlags() & mflag::kMono) std::copy(std::begin(ir::kDefaultLevels), std::end(ir::kDefaultLevels), table);
}

// Writes mode, levels and window as one bulk list, with regs and vals matched by position: entry 0
// is the mode, 1 to 8 the levels and 9 to 12 the window.
int32_t CUsb::bWriteLevelRange(uint16_t mode, const CamRect* window, const uint16_t* low, const uint16_t* high)
{
    uint16_t regs[ir::kLevelRangePairs] = {};
    get_DefaultLevels(regs);
    uint16_t vals[ir::kLevelRangePairs] = {};
    vals[0] = mode;
    // Both arrays are needed; if either is null, the eight level values go out as zero.
    if (low && high) {
        if (modelFlags() & mflag::kMono) {
            // A mono camera takes its levels from element 3, repeated four times for low and then
            // four times for high.
            for (int i = 1; i <= 4; ++i) vals[i] = low[3];
            for (int i = 5; i <= 8; ++i) vals[i] = high[3];
        } else {
            for (int c = 0; c < 4; ++c) {
                // Low and high alternate by channel: low 1, 2, 3, 4 with high 5, 6, 7, 8 gives 1,
                // 5, 2, 6, 3, 7, 4, 8.
                vals[1 + 2 * c] = low[c];
                vals[2 + 2 * c] = high[c];
            }
        }
    }
    CamRect w = window ? *window : levelRangeWindow;
    // An empty window is extended to the current resolution's width and height. The index is
    // checked against the table size before it is used.
    if (w.empty() && model && resolutionIndex && *resolutionIndex < ZEDRACAM_MAX_RES) {
        w.right = int32_t(model->res[*resolutionIndex].width);
        w.bottom = int32_t(model->res[*resolutionIndex].height);
    }
    // At least 1, because the next lines divide by it.
    const int32_t step = std::max(1, get_LevelRangeChannels());
    // The window shrinks inwards to multiples of the step: with step 4, edges 10 and 50 become 12
    // and 48, a width of 36.
    w.left = (w.left + step - 1) / step * step;
    w.right = w.right / step * step;
    vals[9] = uint16_t(w.left);
    vals[10] = uint16_t(w.top);
    // Rounding can make a narrow window's edges cross: with step 4, 9 and 11 become 12 and 8. The
    // floor of 0 keeps that from wrapping to a huge width.
    vals[11] = uint16_t(std::max(0, w.right - w.left));
    vals[12] = uint16_t(std::max(0, w.bottom - w.top));
    // Pairs 14-17 take the statistics words 2, 1, 4, 3, which no USB model supplies.
    uint16_t pairs[2 * ir::kLevelRangePairs];
    for (uint32_t k = 0; k < ir::kLevelRangePairs; ++k) {
        pairs[2 * k] = regs[k];
        pairs[2 * k + 1] = vals[k];
        if (traceFlags() & 0x8000) ZTRACE_DEBUG("%s: arr[%u] = %04x, %hu", "bWriteLevelRange", k, regs[k], vals[k]);
    }
    return bWriteRegBulk(sizeof pairs, pairs);
}

} // namespace zedra
