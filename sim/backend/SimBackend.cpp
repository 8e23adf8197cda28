// The simulator as the platform's back-end: the simulated buses and the
// hooks of platform/backend/Simulator.h. Linked into a program, it registers
// itself from a static initialiser (the link keeps this file through
// zedra_sim_backend_anchor); the module libzedrasim.so hands it to its host.
#include "platform/backend/HostLink.h"
#include "platform/backend/Simulator.h"
#include "sim/SimEnv.h"
#include "sim/backend/SimBackend.h"
#include "sim/bus/SimDevNodeTree.h"
#include "sim/bus/UsbHub.h"
#include "sim/bus/UvcHub.h"
#include "sim/uvc/SimUvcEnv.h"

namespace zedra::sim {

namespace {

class SimBackend final : public plat::Simulator {
public:
    plat::UsbBus& usbBus() override { return plat::usbHub(); }
    plat::DevNodeTree& devNodeTree() override { return plat::simDevNodeTree(); }
    plat::uvc::UvcBus& uvcBus() override { return plat::uvc::uvcHub(); }
    void plugFromEnvironment() override { sim::plugFromEnvironment(); }
    void syncFromControlFile() override { sim::syncFromControlFile(); }
    void prepareNetwork() override { prepareSimulatedNetwork(); }
    std::vector<std::string> gentlProducers() override { return simulatedGentlProducers(); }
    void plugUvcFromEnvironment() override { sim::plugUvcFromEnvironment(); }
    void syncUvcFromControlFile() override { sim::syncUvcFromControlFile(); }
    void hostLeaving() override { plat::linkToHost(nullptr); }
};

const bool g_registered = (plat::registerSimulator([]() -> plat::Simulator* { return &simulatorBackend(); }), true);

} // namespace

plat::Simulator& simulatorBackend() {
    static SimBackend* const backend = new SimBackend; // lives as long as the process
    return *backend;
}

} // namespace zedra::sim

extern "C" void zedra_sim_backend_anchor() { (void)zedra::sim::g_registered; }
