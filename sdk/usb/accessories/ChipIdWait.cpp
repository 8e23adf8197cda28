/*
 * Polls a chip-id read supplied by the caller until it matches, the trace bit waives the match, or
 * time runs out.
 */
#include "sdk/usb/accessories/ChipIdWait.h"
#include "platform/time/Clock.h"
#include "sdk/runtime/Trace.h"

namespace zedra {

namespace {
constexpr int32_t kHrDeviceFailure = int32_t(0x8007001F);
constexpr uint64_t kChipIdTimeoutMs = 1999;
} // namespace

int32_t waitChipId(const std::function<bool(uint16_t*)>& read, uint16_t expected)
{
    const uint64_t start = plat::nowMs();
    uint16_t id = 0;
    for (;;) {
        // Sleeping before the read gives the device 100 ms ahead of the first try.
        plat::sleepMs(100);
        uint16_t v = 0;
        if (read(&v)) {
            // Keeps the last valid answer for the traces; it stays 0 if no read succeeded.
            id = v;
            if (id == expected) return 0;
        }
        if (traceFlags() & kTraceMaintenance) return 0;
        if (plat::nowMs() - start > kChipIdTimeoutMs) {
            ZTRACE_ERROR("%s: chipid timeout, chipid = 0x%04hx, id = 0x%04hx", "OpenUSB", id, expected);
            return kHrDeviceFailure;
        }
        ZTRACE_DEBUG("%s: chipid mismatch, chipid = 0x%04hx, id = 0x%04hx", "OpenUSB", id, expected);
    }
}

} // namespace zedra
