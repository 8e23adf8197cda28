// The USB bus and device-node tree as the library uses them: the first use
// plugs in the simulated devices that ZEDRA_SIM names (in a simulated run).
#pragma once
#include "platform/devnode/DevNodeTree.h"
#include "platform/usb/UsbBus.h"

namespace zedra {

plat::UsbBus& usbBus();
plat::DevNodeTree& devNodeTree();
// Called before each enumeration: brings the simulated devices up to date
// with the hot-plug control file, when one is set.
void refreshUsbDevices();

} // namespace zedra
