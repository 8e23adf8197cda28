// The vendor-request primitive and the register, pipe and guide operations
// built on it.
#include "sdk/runtime/Trace.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/SensorFamilies.h"
#include "platform/time/Clock.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace zedra {

namespace up = usbproto;

namespace {
// VenReq turns a request into either a driver ioctl or a USB control transfer, chosen by backend_,
// and maps failures to HRESULTs. Register writes add a layer above it: maskedWrite hides register
// and value with the link mask and picks the direction the firmware revision expects. The sensor
// families reuse that layer with their own request code, while the bulk loads send unmasked tables
// in pieces. Pipe, port and descriptor calls go to the device handle themselves, and all of them
// depend on dev_ having been opened.
constexpr int32_t kHrDeviceFailure = int32_t(0x8007001F);
constexpr int32_t kHrFail = int32_t(0x80004005);
constexpr int32_t kHrInvalidArg = int32_t(0x80070057);
} // namespace

// Success is 0 even when fewer bytes moved than asked, so callers that care must pass transferred;
// it is set to 0 on a failed transfer. raiseLost decides whether a timeout or general failure also
// raises the device failure event.
int32_t CUsb::VenReq(const VenRequest& req, uint8_t* buf, uint32_t len, uint32_t* transferred, bool raiseLost) {
    if (!dev_) return kHrUnexpected;
    if ((traceFlags() & 0x8200) && (traceFlags() & kTraceDetail))
        trace_printf("%s: %s, 0x%02hhx, 0x%04hx, 0x%04hx, %u", "VenReq", req.in ? "IN" : "OUT", req.request, req.index, req.value, len);
    plat::UsbResult r;
    if (backend_ == 1) {
        // Value and index are stored low byte first: value 0x1234 fills bytes 6 and 7 with 0x34,
        // 0x12.
        uint8_t rec[10] = {uint8_t(req.in ? 1 : 0), 2, 0, 0, req.request, 0,
                           uint8_t(req.value), uint8_t(req.value >> 8), uint8_t(req.index), uint8_t(req.index >> 8)};
        r = dev_->ioctl(plat::kIoctlVendorRequest, rec, sizeof rec, buf, len);
    } else {
        plat::UsbSetup s;
        // Both are vendor requests addressed to the device; bit 7 selects the IN direction.
        s.requestType = req.in ? 0xC0 : 0x40;
        s.request = req.request;
        s.value = req.value;
        s.index = req.index;
        s.length = uint16_t(len);
        r = dev_->control(s, buf);
        // Requests without a buffer are not repeated. With one, the device may see the same
        // request twice.
        if (!r.ok && buf) {
            // One more try through a copy of the caller's bytes.
            std::vector<uint8_t> tmp(std::max<uint32_t>(len, 1));
            std::memcpy(tmp.data(), buf, len);
            r = dev_->control(s, tmp.data());
            // The smaller of the two counts keeps the copy inside the caller's buffer.
            if (r.ok && req.in) std::memcpy(buf, tmp.data(), std::min(r.transferred, len));
        }
    }
    if (r.ok) {
        if (transferred) *transferred = r.transferred;
        if ((traceFlags() & kTraceDetail) && (traceFlags() & 0x8200))
            trace_printf("%s: 0x%02hhx, errno = %u", "VenReq", req.request, 0u);
        return 0;
    }
    if (transferred) *transferred = 0;
    ZTRACE_ERROR("%s: 0x%02hhx, errno = %u", "VenReq", req.request, r.error);
    // Both errors collapse into one code, so a caller can't tell a timeout from a general failure.
    if (r.error == plat::kErrSemTimeout || r.error == plat::kErrGenFailure) {
        if (cfg_.god && raiseLost) EvtCallback(uint32_t(kHrDeviceFailure));
        return kHrDeviceFailure;
    }
    return hrFromWin32Failure(r.error);
}

// Both fields are XORed with the same mask: with mask 0x1234, register 0x3000 goes out as 0x2234
// and value 0x0005 as 0x1231. Firmware before 0x0100 gets the write as an IN request with one
// answer byte, which is read but not examined.
int32_t CUsb::maskedWrite(uint8_t request, uint16_t reg, uint16_t value) {
    const uint16_t m = mask();
    const VenRequest req{revision_ < up::kCurrentFirmwareRevision, request, uint16_t(value ^ m), uint16_t(reg ^ m)};
    if (req.in) {
        uint8_t ack = 0;
        return VenReq(req, &ack, 1, nullptr, true);
    }
    return VenReq(req, nullptr, 0, nullptr, true);
}

int32_t CUsb::bWriteReg(uint16_t reg, uint16_t value) { return maskedWrite(up::kReqRegWrite, reg, value); }

// words counts 16-bit entries, not pairs, and an odd last entry is ignored. Register 0xFFFF is a
// pause in milliseconds: {0x3000, 1, 0xFFFF, 50} writes once and then sleeps 50 ms. A failure
// stops the list, leaving the earlier writes in place.
int32_t CUsb::bWriteRegs(const uint16_t* pairs, uint32_t words) {
    for (uint32_t i = 0; i + 1 < words; i += 2) {
        if (pairs[i] == 0xFFFF) {
            plat::sleepMs(pairs[i + 1]);
            continue;
        }
        if (int32_t hr = bWriteReg(pairs[i], pairs[i + 1]); hr < 0) return hr;
    }
    return 0;
}

int32_t CUsb::bWriteAccReg(uint16_t reg, uint16_t value) { return maskedWrite(up::kReqAccRegWrite, reg, value); }
int32_t CUsb::bWriteBank2(uint16_t reg, uint16_t value) { return maskedWrite(up::kReqBank2Write, reg, value); }

int32_t CUsb::bReadReg(uint16_t reg, uint16_t* value) {
    const uint16_t m = mask();
    uint8_t buf[2] = {0, 0};
    // The value field carries the bare mask, that is, 0 masked.
    const VenRequest req{true, up::kReqRegRead, m, uint16_t(reg ^ m)};
    if (int32_t hr = VenReq(req, buf, 2, nullptr, true); hr < 0) return hr;
    plat::sleepMs(1);
    // The register is read twice, 1 ms apart, and the second answer overwrites the first. It
    // arrives unmasked, high byte first.
    if (int32_t hr = VenReq(req, buf, 2, nullptr, true); hr < 0) return hr;
    if (value) *value = uint16_t(buf[0] << 8 | buf[1]);
    return 0;
}

int32_t CUsb::bReadFPGA(uint16_t addr, uint16_t* value) {
    uint8_t buf[4] = {};
    if (int32_t hr = VenReq({true, up::kReqFpgaRead, 0, addr}, buf, 4, nullptr, true); hr < 0) return hr;
    // The third byte must be 8 for the answer to count, except on bridge cameras, where it is not
    // looked at.
    if (bridge_ || buf[2] == 8) {
        if (value) *value = uint16_t(buf[0] << 8 | buf[1]);
        return 0;
    }
    ZTRACE_ERROR("%s: err, 0x%02hhx", "bReadFPGA", buf[0]);
    return kHrFail;
}

// The size is in bytes here, unlike bWriteRegs, and 0xFFFF entries are sent like any other instead
// of pausing. A full piece holds 1024 pairs of 4 bytes, so no pair is split.
int32_t CUsb::bWriteRegBulk(uint32_t bytes, const uint16_t* pairs) {
    if (traceDetailOn() && traceDebugOn())
        for (uint32_t i = 0; i + 1 < bytes / 2; i += 2) trace_printf("%s: 0x%04x, 0x%04x", "bWriteRegBulk", pairs[i], pairs[i + 1]);
    auto* p = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(pairs));
    for (uint32_t off = 0; off < bytes; off += up::kPieceSize) {
        const uint32_t n = std::min(up::kPieceSize, bytes - off);
        if (int32_t hr = VenReq({false, up::kReqRegBulk, 0, 0}, p + off, n, nullptr, true); hr < 0) return hr;
    }
    return 0;
}

uint16_t CUsb::GetRevision() {
    uint8_t d[18] = {};
    plat::UsbResult r = backend_ == 1 ? dev_->ioctl(plat::kIoctlDeviceDescriptor, nullptr, 0, d, 18) : dev_->deviceDescriptor(d);
    // A result of 0 means the descriptor could not be read in full.
    if (!r.ok || r.transferred < 18) return 0;
    if (backend_ == 1) vid_ = uint16_t(d[8] | d[9] << 8);
    // The descriptor is little-endian: bytes 0x00, 0x01 at offset 12 give revision 0x0100.
    const uint16_t rev = uint16_t(d[12] | d[13] << 8);
    ZTRACE_DEBUG("%s: %hu", "GetRevision", rev);
    return rev;
}

// Once set, lost_ answers every later call. Otherwise only a general failure can mean removal, and
// on the ioctl backend the driver must confirm it first.
bool CUsb::IsDeviceGone(uint32_t error) {
    if (lost_) return true;
    if (error != plat::kErrGenFailure || !dev_) return false;
    if (backend_ == 1) {
        uint8_t gone = 0;
        auto r = dev_->ioctl(plat::kIoctlIsGone, nullptr, 0, &gone, 1);
        if (!r.ok || !gone) return false;
    }
    lost_ = true;
    return true;
}

int32_t CUsb::AbortPipe() {
    ZTRACE_DEBUG("%s", "AbortPipe");
    if (!dev_) return kHrUnexpected;
    const uint32_t zero = 0;
    auto r = backend_ == 1 ? dev_->ioctl(plat::kIoctlAbortPipe, reinterpret_cast<const uint8_t*>(&zero), 4, nullptr, 0)
                           : dev_->abortPipe(uint8_t(bulkEndpoint_ | 0x80));
    return r.ok ? 0 : hrFromWin32Failure(r.error);
}

void CUsb::ResetPipe() {
    ZTRACE_DEBUG("%s", "ResetPipe");
    if (!dev_) return;
    const uint32_t zero = 0;
    if (backend_ == 1) dev_->ioctl(plat::kIoctlResetPipe, reinterpret_cast<const uint8_t*>(&zero), 4, nullptr, 0);
    else dev_->resetPipe(uint8_t(bulkEndpoint_ | 0x80));
}

void CUsb::ResetPort() {
    ZTRACE_DEBUG("%s", "ResetPort");
    // The other backend has no port reset here, so the call does nothing there.
    if (dev_ && backend_ == 1) dev_->ioctl(plat::kIoctlResetPort, nullptr, 0, nullptr, 0);
}

int32_t CUsb::bLegacyInit(uint16_t type) { return VenReq({false, up::kReqLegacyInit, type, 15}, nullptr, 0, nullptr, true); }

int32_t CUsb::bLegacyFini() {
    // Revisions up to 4 get this as an IN request with two bytes, which are discarded.
    if (revision_ <= 4) {
        uint8_t buf[2] = {};
        return VenReq({true, up::kReqLegacyFini, 0, 0}, buf, 2, nullptr, true);
    }
    return VenReq({false, up::kReqLegacyFini, 0, 0}, nullptr, 0, nullptr, true);
}

int32_t CUsb::put_LEDState(uint16_t led, uint16_t state, uint16_t period) {
    // LED and state share the index: led 1 with state 2 gives 258. A state above 255 would spill
    // into the LED number.
    return VenReq({false, up::kReqLed, period, uint16_t(led * 256 + state)}, nullptr, 0, nullptr, true);
}

int32_t CUsb::ST4PlusGuide(uint32_t direction, uint32_t durationMs) {
    // The direction is added to the request code, giving 0x82 to 0x86; 5 would already be
    // kReqNewOpen.
    if (direction > 4) return kHrInvalidArg;
    // The duration is split into 30 ms units and a remainder: 1000 ms becomes 33 and 10. The units
    // must fit 16 bits, which allows up to 1966079 ms.
    return VenReq({false, uint8_t(up::kReqSt4Pulse + direction), uint16_t(durationMs / 30), uint16_t(durationMs % 30)}, nullptr, 0,
                  nullptr, true);
}

int32_t CUsb::ST4PlusGuideState() {
    uint8_t b = 0;
    // The result is ignored on purpose of the return type: b stays 0 on an early failure, which
    // reads as not guiding.
    VenReq({true, up::kReqSt4State, 0, 0}, &b, 1, nullptr, true);
    return b ? 1 : 0;
}

int32_t CUsb::get_Heartbeat(uint16_t* out) {
    uint8_t b[2] = {};
    if (int32_t hr = VenReq({true, up::kReqHeartbeatGet, 0, 0}, b, 2, nullptr, true); hr < 0) return hr;
    if (out) *out = uint16_t(b[0] * 256 + b[1]);
    return 0;
}

int32_t CUsb::put_Heartbeat(uint16_t value) { return VenReq({false, up::kReqHeartbeatPut, value, 0}, nullptr, 0, nullptr, true); }

int32_t CUsb::get_HwEventState(uint16_t event) {
    uint8_t b = 0;
    // The event number is masked, but the unused value field stays a plain 0.
    if (int32_t hr = VenReq({true, up::kReqHwEventState, 0, uint16_t(event ^ mask())}, &b, 1, nullptr, true); hr < 0) return hr;
    return b ? 1 : 0;
}

int32_t CUsb::put_HwEventEnable(uint16_t event, uint8_t value) {
    const uint16_t m = mask();
    return VenReq({false, up::kReqHwEventEnable, uint16_t(value ^ m), uint16_t(event ^ m)}, nullptr, 0, nullptr, true);
}

int32_t CUsb::DeviceReset() { return VenReq({false, up::kReqDeviceReset, 0, 0}, nullptr, 0, nullptr, true); }

// Sensor families.

int32_t CCmos::bWriteReg(uint16_t reg, uint16_t value) { return maskedWrite(RegWriteReq(), reg, value); }

// Takes the same list format as CUsb::bWriteRegs, pauses included, but sends each pair with the
// family's own write code.
int32_t CCmos::bWriteRegs(const uint16_t* pairs, uint32_t words) {
    for (uint32_t i = 0; i + 1 < words; i += 2) {
        if (pairs[i] == 0xFFFF) {
            plat::sleepMs(pairs[i + 1]);
            continue;
        }
        if (int32_t hr = maskedWrite(RegWriteReq(), pairs[i], pairs[i + 1]); hr < 0) return hr;
    }
    return 0;
}

int32_t CSonyCmos::bWriteHwBulk(uint32_t bytes, const uint16_t* triples) {
    if (traceDetailOn() && traceDebugOn())
        for (uint32_t i = 0; i + 2 < bytes / 2; i += 3)
            trace_printf("%s: 0x%04x, 0x%04x, 0x%04x", "bWriteHwBulk", triples[i], triples[i + 1], triples[i + 2]);
    auto* p = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(triples));
    // 4092 bytes are 682 triples, whereas 4096 would cut one apart. 6000 bytes go as 4092 and
    // 1908, both divisible by 6.
    constexpr uint32_t piece = 4092; // a whole number of 6-byte triples
    for (uint32_t off = 0; off < bytes; off += piece) {
        const uint32_t n = std::min(piece, bytes - off);
        if (int32_t hr = VenReq({false, up::kReqHwBulk, 0, 0}, p + off, n, nullptr, true); hr < 0) return hr;
    }
    return 0;
}

} // namespace zedra
