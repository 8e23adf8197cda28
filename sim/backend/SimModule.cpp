// The entry point of the simulator module (libzedrasim.so), which the camera
// library loads when ZEDRA_SIM is set: it links the module's platform copy to
// the library's (clock, registries) and answers the simulator. A module
// serves one host at a time: its devices sit in that host's registries.
#include "platform/backend/HostLink.h"
#include "platform/backend/Simulator.h"
#include "sim/backend/SimBackend.h"

extern "C" __attribute__((visibility("default"))) zedra::plat::Simulator*
zedra_sim_attach(const zedra::plat::HostLink* host) {
    using namespace zedra;
    if (!host || host->size != sizeof(plat::HostLink)) return nullptr;
    const plat::HostLink* current = plat::hostLink();
    if (current && current != host) return nullptr;
    plat::linkToHost(host);
    return &sim::simulatorBackend();
}
