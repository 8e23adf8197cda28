/*
 * Waits on a transfer together with an optional abort event, and picks the process's bus: one set
 * through setUsbBus wins over the default.
 */
#include "platform/usb/UsbBus.h"
#include "platform/backend/Backends.h"
#include <atomic>

namespace zedra::plat {

namespace {
std::atomic<UsbBus*> g_bus{nullptr};
}

UsbResult usbWait(UsbTransfer& t, uint32_t timeoutMs, Event* abort) {
    // Neither abort nor time-out cancels the transfer, so its buffer must stay valid.
    switch (waitAny({&t.completion(), abort}, timeoutMs)) {
    case 0: return t.result();
    case 1: return UsbResult::failure(kErrOperationAborted);
    default: return UsbResult::failure(kErrIoPending);
    }
}

UsbBus& usbBus() {
    UsbBus* b = g_bus.load();
    return b ? *b : defaultUsbBus();
}

void setUsbBus(UsbBus* bus) { g_bus.store(bus); }

} // namespace zedra::plat
