/*
 * Forwards to the platform layer, where both getters plug in the simulated devices before handing
 * out their object.
 */
#include "sdk/usb/UsbBusAccess.h"
#include "platform/backend/Backends.h"

namespace zedra {

plat::UsbBus& usbBus() {
    plat::plugSimulatedDevices();
    return plat::usbBus();
}

plat::DevNodeTree& devNodeTree() {
    plat::plugSimulatedDevices();
    return plat::devNodeTree();
}

void refreshUsbDevices() { plat::refreshSimulatedDevices(); }

} // namespace zedra
