// The simulated devices as one back-end of the platform's seams: the USB bus,
// the device-node tree and the UVC bus they sit on, and the hooks the
// transports call where a simulated run differs (plugging what ZEDRA_SIM
// names, the simulated network, the simulated GenTL producer). The simulator
// is linked into test programs and the application, and is a module of its
// own (libzedrasim.so) for the camera library; platform/backend/Backends.h
// picks it when ZEDRA_SIM is set.
#pragma once
#include <string>
#include <vector>

namespace zedra::plat {

class UsbBus;
class DevNodeTree;
namespace uvc {
class UvcBus;
}

class Simulator {
public:
    virtual UsbBus& usbBus() = 0;
    virtual DevNodeTree& devNodeTree() = 0;
    virtual uvc::UvcBus& uvcBus() = 0;
    // ZEDRA_SIM's devices (once per process), then ZEDRA_SIM_CONTROL's changes.
    virtual void plugFromEnvironment() = 0;
    virtual void syncFromControlFile() = 0;
    // The simulated network and its cameras, before the first adapter list.
    virtual void prepareNetwork() = 0;
    // Producer files of the simulated GenTL producer that ZEDRA_SIM names.
    virtual std::vector<std::string> gentlProducers() = 0;
    // The application's UVC cameras: ZEDRA_SIM's, then the control file's.
    virtual void plugUvcFromEnvironment() = 0;
    virtual void syncUvcFromControlFile() = 0;
    // The host is about to unload: stop forwarding into its code.
    virtual void hostLeaving() = 0;

protected:
    ~Simulator() = default; // lives as long as the process
};

// A simulator linked into the program: used instead of the module. Set from a
// static initialiser of the simulator's code.
using SimulatorFactory = Simulator* (*)();
void registerSimulator(SimulatorFactory factory);

// The module's entry point: links the module to the host and answers its
// simulator, or null when the module cannot serve that host.
using SimulatorAttach = Simulator* (*)(const struct HostLink* host);
inline constexpr const char* kSimulatorModule = "libzedrasim.so";
inline constexpr const char* kSimulatorAttach = "zedra_sim_attach";

} // namespace zedra::plat
