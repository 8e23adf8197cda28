// Device slots every USB camera answers: named properties, flash access, HDR
// and readout registers and the lens register.
#include "platform/time/Clock.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/UsbProtocol.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace zedra {

namespace up = usbproto;

namespace {
constexpr int32_t kHrFail = int32_t(0x80004005);
constexpr int32_t kHrInvalidArg = int32_t(0x80070057);
constexpr int32_t kHrPointer = int32_t(0x80004003);
constexpr int32_t kHrPending = int32_t(0x8000000A);
constexpr uint16_t kNoValue = 0x9999; // what a device without the value answers
constexpr uint32_t kFlashPage = 1024;
} // namespace

// Looks the name up by exact comparison; an unknown name, or a value the device lacks, answers
// kHrNotImpl.
int32_t CUsb::GetProperty(const char* name, void* out, int32_t length) {
    if (!name) return kHrPointer;
    const std::string n = name;
    // Every answer is written within the caller's length.
    auto room = [&](int32_t need) { return out && length >= need; };
    // A null buffer answers kHrPointer and a short one kHrInvalidArg, with nothing written in
    // either case.
    auto putU16 = [&](uint16_t v) {
        if (!room(2)) return out ? kHrInvalidArg : kHrPointer;
        std::memcpy(out, &v, 2);
        return 0;
    };
    if (n == "pid") return putU16(pid_);
    if (n == "vid") return putU16(vid_);
    if (n == "name") {
        if (!room(64)) return out ? kHrInvalidArg : kHrPointer;
        return ReadName(static_cast<char*>(out));
    }
    if (n == "oemid") {
        if (!(GetCaps() & 0x80000)) return kHrNotImpl;
        uint16_t a = 0, b = 0;
        if (int32_t hr = bReadReg(0xF700, &a); hr < 0) return hr;
        if (int32_t hr = bReadReg(0xF500, &b); hr < 0) return hr;
        // The value counts as absent only when both halves read 0x9999; one such half is still
        // part of a valid id.
        if (a == kNoValue && b == kNoValue) return kHrNotImpl;
        if (!room(4)) return out ? kHrInvalidArg : kHrPointer;
        // The first register is the high half: 0x1234 and 0x5678 give 0x12345678.
        const uint32_t v = uint32_t(a) << 16 | b;
        std::memcpy(out, &v, 4);
        return 0;
    }
    if (n == "mcuversion") {
        if (!(modelFlags() & 0x30000) || revision_ < up::kCurrentFirmwareRevision) return kHrNotImpl;
        // The write comes 1 ms before the three version registers are read. The qualified call
        // uses this class's own register write, even in a derived camera that overrides it.
        if (int32_t hr = CUsb::bWriteReg(0x4F00, 1); hr < 0) return hr;
        plat::sleepMs(1);
        uint16_t a = 0, b = 0, c = 0;
        for (auto [reg, v] : {std::pair{uint16_t(0xFD00), &a}, {uint16_t(0xFB00), &b}, {uint16_t(0xF900), &c}})
            if (int32_t hr = bReadReg(reg, v); hr < 0) return hr;
        if (a == kNoValue && b == kNoValue && c == kNoValue) return kHrNotImpl;
        // Low and high bytes are separate fields: a = 0x0201, b = 0x1803 and c = 0x0F06 give
        // "1.2.3.20240615". The high byte of b counts years from 2000.
        char text[48];
        const int len = std::snprintf(text, sizeof text, "%d.%d.%d.%04d%02d%02d", a & 0xFF, a >> 8, b & 0xFF, 2000 + (b >> 8),
                                      c & 0xFF, c >> 8);
        // The length must also cover the terminating zero.
        if (!room(len + 1)) return out ? kHrInvalidArg : kHrPointer;
        std::memcpy(out, text, size_t(len) + 1);
        return 0;
    }
    // The revision is the return value itself; the buffer is neither checked nor written.
    if (n == "revision") return revision_;
    if (n == "fwversion" || n == "hwversion") {
        if (!room(16)) return out ? kHrInvalidArg : kHrPointer;
        uint8_t buf[16] = {};
        uint32_t got = 0;
        const uint8_t req = n == "fwversion" ? up::kReqFwVersion : up::kReqHwVersion;
        if (int32_t hr = VenReq({true, req, 0, 0}, buf, 16, &got, true); hr < 0) return hr;
        // A request that succeeds without delivering a byte is treated as a failure, so the caller
        // does not get an empty version.
        if (got == 0) return kHrFail;
        if (got > 16) got = 16;
        std::memcpy(out, buf, got);
        // A zero is added only after an answer shorter than 16 bytes; a full one leaves no room
        // for it.
        if (got < 16) static_cast<char*>(out)[got] = 0;
        return 0;
    }
    return kHrNotImpl;
}

int32_t CUsb::PutProperty(const char* name, const void* value, int32_t length) {
    if (!name) return kHrPointer;
    if (std::strcmp(name, "name") != 0) return kHrNotImpl;
    if (!value) return kHrPointer;
    // The text is taken within the caller's length even when it lacks its zero.
    const char* v = static_cast<const char*>(value);
    // With a length of zero or less the text must be zero-terminated, as its end is then found by
    // the zero alone.
    const std::string text = length > 0 ? std::string(v, strnlen(v, size_t(length))) : std::string(v);
    return WriteName(text.c_str());
}

// A failed read counts as not busy, so operation 3 of RwcFlash then answers 0 and not pending.
bool CUsb::IsRegFlagSet() {
    uint16_t v = 0;
    return bReadReg(up::kRegFlashBusy, &v) >= 0 && v != 0;
}

int32_t CUsb::RwcFlash(uint32_t action, uint32_t offset, uint32_t length, void* data) {
    // The top byte picks the flash and the low 24 bits the operation: 0x01000004 is operation 4 on
    // flash 1.
    const uint32_t op = action & 0xFFFFFF, flash = action >> 24;
    switch (op) {
    case 0: return int32_t(FlashSize(flash));
    case 1: return 0x10000;
    case 2: return int32_t(kFlashPage);
    case 3: return IsRegFlagSet() ? kHrPending : 0;
    case 4:
    case 5:
    case 6: {
        const uint64_t size = FlashSize(flash);
        if (offset % kFlashPage) return kHrInvalidArg;
        // Operations 4 and 5 need a buffer and stay within one page; operation 6 takes no data and
        // may span several pages.
        if (op != 6 && (length > kFlashPage || !data)) return kHrInvalidArg;
        // The sum is made in 64 bits, so an offset near 4 GB plus a length cannot wrap around to
        // pass the size test.
        if (size == 0 || uint64_t(offset) + length > size) return kHrInvalidArg;
        return kHrNotImpl; // no USB camera here carries a flash of its own
    }
    case 84: return 3000;
    default: return kHrInvalidArg;
    }
}

int32_t CUsb::put_HdrKB(uint16_t k, uint16_t b) {
    // Addresses and values alternate, and the size handed on is in bytes. The factor's fraction is
    // dropped: k = 101 gives 129.28 and is written as 129.
    const uint16_t pairs[4] = {0x1F0C, uint16_t(k * 1.28), 0x1F0D, b};
    return bWriteRegBulk(sizeof pairs, pairs);
}

int32_t CUsb::put_HdrThreshold(uint16_t threshold) { return CUsb::bWriteReg(0x1F0E, threshold); }

int32_t CUsb::put_ReadoutMode(int32_t mode) { return CUsb::bWriteReg(0x2F03, uint16_t(mode & 0xFF)); }

int32_t CUsb::WriteLensReg(uint16_t reg, uint16_t value) {
    // The mask is read once so that value and register are encoded with the same one. Only the low
    // byte of the value is kept, before the mask is applied.
    const uint16_t m = mask();
    return VenReq({false, up::kReqHwEventEnable, uint16_t((value & 0xFF) ^ m), uint16_t(reg ^ m)}, nullptr, 0, nullptr, true);
}

} // namespace zedra
