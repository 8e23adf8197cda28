/*
 * Opens cameras of the Sony-sensor family and does the work their models share, while each model
 * supplies its registers, chip id and trailer layout through virtual methods. openDevice comes
 * first: it waits for the chip id, then stores the FPGA version that the trailer depends on. After
 * that grabBytes sizes a read so that the trailer is included, and readTrailer takes its values
 * from the end of the same buffer. The flag tecOn_ links the cooler switch with the voltage
 * reading.
 */
#include "sdk/usb/models/SonyModel.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/UsbProtocol.h"
#include "platform/time/Clock.h"
#include <algorithm>
#include <cstring>

namespace zedra {

namespace up = zedra::usbproto;

// Each entry expands to two words, port register and packed value: P(3, 0x12, 0x11) becomes
// 0x1003, 0x1211.
#define P(page, reg, value) sonyPort(page), sonyPortValue(reg, value)
const uint16_t kSonySetup[54] = {
    P(0, 0x58, 0x37), P(0, 0x5A, 0x2B), P(3, 0x12, 0x11), P(3, 0x55, 0x00), P(3, 0x81, 0x00), P(5, 0x2E, 0x02),
    P(5, 0x30, 0x0B), P(5, 0x31, 0x0B), P(5, 0x32, 0x0B), P(5, 0x33, 0x0B), P(5, 0x34, 0x0B), P(5, 0x35, 0x0B),
    P(5, 0x3F, 0x1D), P(5, 0x41, 0x1D), P(5, 0x45, 0x00), P(5, 0x49, 0x02), P(5, 0x4B, 0x00), P(5, 0x55, 0x02),
    P(5, 0x63, 0x05), P(5, 0xA4, 0x00), P(5, 0xA5, 0x07), P(5, 0xAA, 0x00), P(5, 0xD1, 0x16), P(5, 0xD2, 0x15),
    P(5, 0xD3, 0x14), P(6, 0x5C, 0x01), P(6, 0x5E, 0x01),
};
#undef P

CSonyModel::CSonyModel(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg,
                       const char16_t* path)
    : ModelDriver<CSonyCmos>(resolutionIndex, 1, model, cfg, path, 4) {}

int32_t CSonyModel::openDevice() {
    if (int32_t hr = bOpenUSB(true, false); hr < 0) return hr;
    const uint64_t start = plat::nowMs();
    const uint16_t want = chipId();
    for (;;) {
        pause(100);
        uint16_t id = 0;
        // A failed read counts as id 0, so it is retried like a mismatch until the time limit.
        if (bReadReg(chipIdRegister(), &id) < 0) id = 0;
        // Trace flag 0x80000 accepts whatever id was read, which ends the wait after the first
        // try.
        if (id == want || (traceFlags() & 0x80000)) break;
        if (plat::nowMs() - start >= 2000) {
            ZTRACE_ERROR("%s: chipid timeout, chipid = 0x%04hx, id = 0x%04hx", "OpenUSB", id, want);
            return kHrDeviceFailure;
        }
        ZTRACE_DEBUG("%s: chipid mismatch, chipid = 0x%04hx, id = 0x%04hx", "OpenUSB", id, want);
        pause(30);
    }
    // Models without an FPGA register finish here, with both version fields left as they were.
    if (!fpgaRegister()) return 0;
    uint8_t version = 0;
    if (VenReq({true, up::kReqDeviceVersion, 0, 0}, &version, 1, nullptr, true) >= 0) deviceVersion_ = version;
    // The trailer's layout follows the FPGA version: without it the frames
    // cannot be read right, so the open fails.
    uint16_t fpga = 0;
    if (int32_t hr = bReadReg(fpgaRegister(), &fpga); hr < 0) {
        ZTRACE_ERROR("%s: fpga version read failed, hr = 0x%08x", "OpenUSB", uint32_t(hr));
        return hr;
    }
    fpgaVersion_ = fpga;
    return 0;
}

// Without a host one byte a pixel is assumed; with one, its pixel format decides.
uint32_t CSonyModel::grabBytes(int32_t width, int32_t height) const {
    const uint32_t n = host_ ? host_->frameBytes(width, height) : uint32_t(width) * uint32_t(height);
    return n + trailer().bytes;
}

void CSonyModel::readTrailer(const uint8_t* data, uint32_t bytes, TrailerInfo& info) const {
    const Trailer t = trailer();
    // When this returns early, info.flag stays 0 and GrabbedInfo leaves the frame's information
    // alone.
    if (!data || !t.seqFromEnd || bytes < t.bytes) return;
    uint32_t seq;
    uint64_t ticks;
    // Both values are copied bytewise because the offsets need not be aligned. With bytes = 1000
    // and seqFromEnd = 16, the number starts at 984 and the ticks at 988. A model that sets
    // seqFromEnd must also give a nonzero ticksPerUs.
    std::memcpy(&seq, data + bytes - t.seqFromEnd, 4);
    std::memcpy(&ticks, data + bytes - 12, 8);
    info.flag |= 0x3;
    info.seq = seq;
    info.timestamp = uint64_t(double(ticks) / t.ticksPerUs);
}

int32_t CSonyModel::flushRequest() {
    if (revision_ < up::kCurrentFirmwareRevision) {
        uint8_t b = 0;
        return VenReq({true, up::kReqDdrFlush, 0, 0}, &b, 1, nullptr, true);
    }
    return VenReq({false, up::kReqDdrFlush, 0, 0}, nullptr, 0, nullptr, true);
}

int32_t CSonyModel::usbFlush() {
    ZTRACE_DEBUG("%s", "DdrFlush");
    // Register 0xB200 is held at 1 while the flush request runs and goes back to 0 after the
    // pause. A kPause entry is a wait, not a register write.
    const uint16_t list1[] = {0xB200, 1, sensorreg::kPause, 1};
    if (int32_t hr = WriteRegList(list1); hr < 0) return hr;
    if (int32_t hr = flushRequest(); hr < 0) return hr;
    pause(30);
    const uint16_t list2[] = {0xB200, 0, sensorreg::kPause, 1};
    return WriteRegList(list2);
}

int32_t CSonyModel::Reload() {
    if (int32_t hr = WriteReg(0xB400, 0); hr < 0) return hr;
    return WriteReg(0xB400, 1);
}

int32_t CSonyModel::EnableTec(bool on) {
    pause(20);
    // Records the state asked for, before the write; get_TecVoltage reads it to decide whether to
    // trigger a measurement.
    tecOn_ = on;
    if (int32_t hr = WriteReg(0x2700, on); hr < 0) return hr;
    pause(100);
    return 0;
}

int32_t CSonyModel::put_Fan(uint16_t level) {
    pause(20);
    if (level) return WriteReg(0xB000, 0);
    const uint16_t off[] = {sensorreg::kPause, 20, 0xE000, 0, sensorreg::kPause, 20, 0xF000, 0};
    // The cooler goes off before the fan. The second list is sent even if that fails, and the
    // first error is the one returned.
    const int32_t hr = EnableTec(false);
    const int32_t hr2 = WriteRegList(off);
    return hr < 0 ? hr : hr2;
}

int32_t CSonyModel::get_TecVoltage(uint16_t* out) {
    if (!out) return int32_t(0x80004003);
    const uint16_t reg = revision_ >= up::kCurrentFirmwareRevision ? 0x4600 : 0x7200;
    if (!tecOn_) {
        // A cooler that is off measures only when asked to.
        const uint16_t measure[] = {reg, 0, sensorreg::kPause, 1, reg, 0, sensorreg::kPause, 1};
        if (WriteRegList(measure) < 0) return kHrFail;
    }
    uint16_t v = 0;
    if (bReadReg(reg, &v) < 0) return kHrFail;
    *out = v;
    return 0;
}

int32_t CSonyModel::alignWindow(CamRect& rect, const WindowRule& rule) const {
    const uint8_t r = res();
    const int32_t W = int32_t(resWidth(r)), H = int32_t(resHeight(r));
    CamRect a = rect;
    // Edges move outwards, so the window never shrinks here: top 5 becomes 4 and bottom 10 becomes
    // 12; with step 8, left 13 becomes 8 and right 30 becomes 32.
    a.top -= a.top % 4;
    if (a.bottom % 4) a.bottom += 4 - a.bottom % 4;
    a.left -= a.left % rule.step;
    if (a.right % rule.step) a.right += rule.step - a.right % rule.step;
    if (rule.onlyAtZero && r != 0) {
        rect = a;
        return 0;
    }
    if (a.empty()) {
        rect = {0, 0, W, H};
        return 0;
    }
    if (a.right - a.left < rule.minWidth) {
        // Grows towards the side with more room: with W = 1000, minWidth = 200 and columns 100 to
        // 120, 880 > 100 moves the right edge to 300. minWidth has to be a multiple of the step,
        // or the edge loses its alignment.
        if (W - a.right > a.left) a.right = a.left + rule.minWidth;
        else a.left = a.right - rule.minWidth;
    }
    if (a.bottom - a.top < rule.minHeight) {
        if (H - a.bottom > a.top) a.bottom = a.top + rule.minHeight;
        else a.top = a.bottom - rule.minHeight;
    }
    rect = a;
    return 0;
}

uint16_t CSonyModel::gainCode(uint16_t g) {
    // -204800 / g in 11 bits: 0 at unity, 1024 at twice; below unity (and 0)
    // the code of unity, so no division by zero and no wrap past 2048.
    const int32_t c = -204800 / int32_t(std::max<uint16_t>(g, 100));
    // The mask adds 2048 to the negative quotient: g = 400 gives -512 and so 1536. The largest g,
    // 65535, gives -3 and so 2045.
    return uint16_t(c & 0x7FF);
}

} // namespace zedra
