// The computer's devices: each seam's real back-end, made on first use and
// kept for the life of the process.
#include "platform/backend/RealBackends.h"
#include "platform/devnode/UdevDevNodeTree.h"
#include "platform/usb/LibusbBus.h"
#include "sdk/usb/St4Protocol.h"
#include "sdk/usb/UsbProtocol.h"

namespace zedra::plat {

UsbBus& realUsbBus() {
    static LibusbBus* const bus = [] {
        LibusbBusConfig c;
        // The maker's cameras and accessories, and the guide adapter, which
        // the guide port looks for among the camera class's devices.
        c.cameraClass = {{usbproto::kVendorId, 0}, {st4proto::kHidVendorId, st4proto::kHidProductId}};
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

uvc::UvcBus& realUvcBus() { return noUvcBus(); }

} // namespace zedra::plat
