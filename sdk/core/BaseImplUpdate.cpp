// IUpdate: flash and firmware transfer of the camera object. USB cameras
// take vendor requests (the flash area in the request's value, addresses in
// 256-byte units); network and frame-grabber devices take the flash command
// word ((bank << 24) | operation) through the device's flash operation.
#include "sdk/core/BaseImpl.h"
#include "platform/time/Clock.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/FpgaProgrammer.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>

namespace zedra {

namespace {
namespace up = usbproto;

enum FlashOp : uint32_t { kOpSectorSize = 1, kOpStatus = 3, kOpRead = 4, kOpWrite = 5, kOpErase = 6, kOpTimeout = 84 };
// The bank fills the top byte and the operation the rest: erasing bank 3 gives 0x03000006.
constexpr uint32_t command(uint32_t bank, uint32_t op) { return (bank << 24) | op; }
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kFeDelayMs = 30;
// Used when the device answers the time-out query with zero or a failure.
constexpr uint32_t kDefaultEraseTimeoutMs = 30000;
} // namespace

// Remote devices get the full 32-bit address, and their result is returned unchanged. USB devices
// get one request for the whole length, with just the low byte of the bank. A null buffer passes
// when length is 0.
HRESULT BaseImpl::FlashWrite(uint32_t bank, const void* data, uint32_t length, uint32_t address)
{
    if (!data && length) return ZC_E_POINTER;
    if (!dev_) return ZC_E_UNEXPECTED;
    if (isRemote()) return dev_->RwcFlash(command(bank, kOpWrite), address, length, const_cast<void*>(data));
    if (!usb_) return ZC_E_NOTIMPL;
    // The request carries the address in 16 bits: a larger one would land elsewhere.
    if (address > 0xFFFF) return ZC_E_INVALIDARG;
    return usb_->VenReq({false, up::kReqFlashWrite, uint16_t(bank & 0xFF), uint16_t(address)},
                        static_cast<uint8_t*>(const_cast<void*>(data)), length, nullptr, true);
}

// A remote device's status is returned as it came. On USB one byte is read without naming the
// bank: 0 means idle, anything else becomes ZC_E_PENDING.
HRESULT BaseImpl::FlashBusy(uint32_t bank)
{
    if (!dev_) return ZC_E_UNEXPECTED;
    if (isRemote()) return dev_->RwcFlash(command(bank, kOpStatus), 0, 0, nullptr);
    if (!usb_) return ZC_E_NOTIMPL;
    // Starts as busy, so a request that succeeds without filling the byte is not taken for an idle
    // flash.
    uint8_t busy = 0xFF;
    if (const int32_t hr = usb_->VenReq({true, up::kReqFlashBusy, 0, 0}, &busy, 1, nullptr, true); hr < 0) return hr;
    return busy ? ZC_E_PENDING : ZC_S_OK;
}

HRESULT BaseImpl::SetUpdateMode(uint32_t value)
{
    if (isRemote() || !usb_) return ZC_E_NOTIMPL;
    return usb_->VenReq({false, up::kReqUpdateMode, 0, uint16_t(value & 0xFF)}, nullptr, 0, nullptr, true);
}

HRESULT BaseImpl::DeviceReset(uint32_t, uint32_t, uint32_t)
{
    return dev_ ? dev_->DeviceReset() : ZC_E_UNEXPECTED;
}

HRESULT BaseImpl::RequestFE()
{
    if (isRemote() || !usb_) return ZC_E_NOTIMPL;
    // Holds the calling thread for 30 ms before the request goes out.
    plat::sleepMs(kFeDelayMs);
    return usb_->VenReq({false, up::kReqUpdateFE, 0, 0}, nullptr, 0, nullptr, true);
}

// Returns a byte count rather than a plain status. On USB a failed request, a missing USB object
// and an address above 0xFFFF all give 0, while a remote device's result is passed on as it is,
// negative codes included.
int32_t BaseImpl::FlashRead(uint32_t bank, void* data, uint32_t length, uint32_t address)
{
    if (!data && length) return ZC_E_POINTER;
    if (!dev_) return ZC_E_UNEXPECTED;
    if (isRemote()) return dev_->RwcFlash(command(bank, kOpRead), address, length, data);
    if (!usb_ || address > 0xFFFF) return 0;
    uint32_t got = 0;
    if (usb_->VenReq({true, up::kReqFlashRead, uint16_t(bank & 0xFF), uint16_t(address)}, static_cast<uint8_t*>(data), length, &got,
                     true) < 0)
        return 0;
    return got <= length ? int32_t(got) : 0;
}

// Waits for the erase to finish on remote devices only. The USB branch returns once its request is
// done and does not poll; FlashBusy gives the state afterwards.
HRESULT BaseImpl::FlashErase(uint32_t bank, uint32_t sectors)
{
    if (!dev_) return ZC_E_UNEXPECTED;
    if (!isRemote()) {
        if (!usb_) return ZC_E_NOTIMPL;
        uint8_t result = 0;
        return usb_->VenReq({true, up::kReqFlashErase, uint16_t(bank & 0xFF), uint16_t(sectors & 0xFF)}, &result, 1, nullptr, true);
    }
    int32_t hr;
    // These two banks are erased with address and length 0, without asking for a sector size.
    // Others pass a byte length: 16 sectors of 4096 bytes give 65536.
    if (bank == 255 || bank == 3) {
        hr = dev_->RwcFlash(command(bank, kOpErase), 0, 0, nullptr);
    } else {
        const int32_t sector = dev_->RwcFlash(command(bank, kOpSectorSize), 0, 0, nullptr);
        if (sector < 0) return sector;
        hr = dev_->RwcFlash(command(bank, kOpErase), 0, uint32_t(sector) * sectors, nullptr);
    }
    if (hr < 0) return hr;
    // Poll until the device is idle. A device that keeps reporting its own
    // time-out gets that long from its first report; one that stays busy in
    // any other way gets twice its time-out from the erase, so the wait
    // always ends.
    const uint64_t begun = plat::nowMs();
    uint64_t timeoutSince = 0;
    bool timeoutSeen = false;
    for (;;) {
        // Asked again in each round, so both waits below follow the device's latest limit.
        int32_t limit = dev_->RwcFlash(command(bank, kOpTimeout), 0, 0, nullptr);
        if (limit <= 0) limit = int32_t(kDefaultEraseTimeoutMs);
        const int32_t status = dev_->RwcFlash(command(bank, kOpStatus), 0, 0, nullptr);
        if (status == 0) return ZC_S_OK;
        const uint64_t now = plat::nowMs();
        if (status == ZC_E_TIMEOUT) {
            // The first report of an unbroken run starts the clock. With a limit of 5000, time-out
            // reports are tolerated until more than 5000 ms have passed since it.
            if (!timeoutSeen) {
                timeoutSeen = true;
                timeoutSince = now;
            } else if (now - timeoutSince > uint64_t(limit)) {
                return ZC_E_TIMEOUT;
            }
        } else {
            // Another status breaks the run, so a later time-out report starts a fresh clock.
            timeoutSeen = false;
            if (status < 0 && status != ZC_E_PENDING) return status; // the status could not be read
        }
        // With the default limit this ends the wait once more than 60000 ms have passed since the
        // erase command returned.
        if (now - begun > 2 * uint64_t(limit)) {
            ZTRACE_ERROR("%s: bank = %u, timeout", "FlashErase", bank);
            return ZC_E_TIMEOUT;
        }
        plat::sleepMs(kPollMs);
    }
}

// Returns length when all blocks went through, the negative code of a failed request, or 0 when a
// block moved fewer bytes than asked. Blocks sent before a failure are not undone.
int32_t BaseImpl::bFWWrite(uint32_t length, const void* data)
{
    ZTRACE_DEBUG("%s: %u", "bFWWrite", length);
    if (isRemote() || !usb_) return ZC_E_NOTIMPL;
    if (!data && length) return ZC_E_POINTER;
    // The offset travels in 16 bits: beyond them blocks would overwrite the start.
    if (length > 0x10000) return ZC_E_INVALIDARG;
    auto* p = static_cast<uint8_t*>(const_cast<void*>(data));
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = std::min(length - done, up::kFirmwareBlockBytes);
        uint32_t moved = 0;
        if (const int32_t hr = usb_->VenReq({false, up::kReqFirmwareWrite, uint16_t(done), 0}, p + done, n, &moved, true); hr < 0)
            return hr;
        if (moved != n) return 0;
        done += n;
    }
    return int32_t(length);
}

// Reports its result as bFWWrite does. The offset is split over two 16-bit fields, so reads can go
// past 64 KiB: 0x12000 travels as 0x2000 and 1.
int32_t BaseImpl::bFWRead(uint32_t length, void* data)
{
    ZTRACE_DEBUG("%s: %u", "bFWRead", length);
    if (isRemote() || !usb_) return ZC_E_NOTIMPL;
    if (!data && length) return ZC_E_POINTER;
    auto* p = static_cast<uint8_t*>(data);
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = std::min(length - done, up::kFirmwareBlockBytes);
        uint32_t moved = 0;
        if (const int32_t hr =
                usb_->VenReq({true, up::kReqFirmwareRead, uint16_t(done), uint16_t(done >> 16)}, p + done, n, &moved, true);
            hr < 0)
            return hr;
        if (moved != n) return 0;
        done += n;
    }
    return int32_t(length);
}

HRESULT BaseImpl::ProgramFpga(int32_t action, const void* image, uint32_t length, progressCallback fn, void* ctx)
{
    if (isRemote() || !usb_) return ZC_E_NOTIMPL;
    if (!image) return ZC_E_POINTER;
    return programFpga(*usb_, uint8_t(action), static_cast<const uint8_t*>(image), length, fn, ctx);
}

} // namespace zedra
