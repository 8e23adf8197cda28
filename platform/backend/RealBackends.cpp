// The computer's devices: each seam's real back-end, made on first use and
// kept for the life of the process.
#include "platform/backend/RealBackends.h"
#include "platform/devnode/UdevDevNodeTree.h"
#include "platform/hid/HidBus.h"
#include "platform/usb/LibusbBus.h"
#include "platform/uvc/V4l2Bus.h"
#include "sdk/usb/UsbProtocol.h"

namespace zedra::plat {

UsbBus& realUsbBus() {
    static LibusbBus* const bus = [] {
        LibusbBusConfig c;
        // The maker's cameras and accessories (the guide adapter is reached
        // through hidraw, its driver keeps it).
        c.cameraClass = {{usbproto::kVendorId, 0}};
        c.exclusive = {{usbproto::kVendorId, 0}};
        c.cameraClassGuid = usbproto::kWinUsbClassGuid;
        c.deviceClassGuid = usbproto::kUsbDeviceClassGuid;
        return new LibusbBus(std::move(c));
    }();
    return *bus;
}

DevNodeTree& realDevNodeTree() {
    static UdevDevNodeTree* const tree = new UdevDevNodeTree;
    return *tree;
}

uvc::UvcBus& realUvcBus() {
    static uvc::UvcBus* const bus = uvc::makeV4l2Bus().release();
    return *bus;
}

HidBus& realHidBus() {
    static HidBus* const bus = makeHidrawBus().release();
    return *bus;
}

} // namespace zedra::plat
