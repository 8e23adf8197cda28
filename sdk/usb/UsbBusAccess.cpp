#include "sdk/usb/UsbBusAccess.h"
#include "sim/SimEnv.h"

namespace zedra {

plat::UsbBus& usbBus() {
    sim::plugFromEnvironment();
    return plat::usbBus();
}

plat::DevNodeTree& devNodeTree() {
    sim::plugFromEnvironment();
    return plat::devNodeTree();
}

void refreshUsbDevices() {
    sim::plugFromEnvironment();
    sim::syncFromControlFile();
}

} // namespace zedra
