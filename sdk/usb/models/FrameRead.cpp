/*
 * Forwards a frame read to the device's own reader and returns its result unchanged.
 */
#include "sdk/usb/models/FrameRead.h"
#include "sdk/usb/CUsb.h"

namespace zedra {

int32_t usbGrabFrame(CUsb& dev, uint8_t* data, plat::Event* stop, uint32_t bytes, uint32_t timeoutMs) {
    return dev.UsbGrabFrame(data, stop, bytes, timeoutMs);
}

} // namespace zedra
