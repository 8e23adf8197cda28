// The one place that chooses the back-end of each device seam. With ZEDRA_SIM
// unset the real ones serve (USB on libusb, the device-node tree on libudev,
// UVC on V4L2, HID on hidraw); with it set the simulator does: the one linked into the
// program, else the module libzedrasim.so beside this one. No simulator
// object exists in a process that does not ask for one.
#pragma once
#include <string>
#include <vector>

namespace zedra::plat {

class Simulator;
class UsbBus;
class DevNodeTree;
class HidBus;
namespace uvc {
class UvcBus;
}

// Whether ZEDRA_SIM is set (even empty).
bool simulationRequested();
// The simulator when one is requested and could be had, else null (a module
// that cannot be loaded is reported on stderr once).
Simulator* simulator();

// What the seams answer until a test or a host installs another.
UsbBus& defaultUsbBus();
DevNodeTree& defaultDevNodeTree();
uvc::UvcBus& defaultUvcBus();
HidBus& defaultHidBus();

// The transports' hooks; each does nothing without a simulator.
void plugSimulatedDevices();    // ZEDRA_SIM's devices, once
void refreshSimulatedDevices(); // and the control file's changes, before each enumeration
void prepareSimulatedNetwork();
std::vector<std::string> simulatedGentlProducers();
void refreshSimulatedUvcDevices();
// The camera library's unload hook: a module simulator stops calling into it.
void releaseSimulator();

} // namespace zedra::plat
