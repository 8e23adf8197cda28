// What a module that serves this process's platform layer (the simulator
// module, libzedrasim.so) takes from its host: the clock and wait state, so
// the events it sets wake the host's waiters, and the host's registries that
// its devices join. The module's own copy of the platform layer forwards
// those calls while it is linked to a host.
#pragma once
#include "platform/devio/DeviceFile.h"
#include "platform/net/Adapters.h"
#include "platform/pcie/PcieBus.h"
#include <cstdint>
#include <memory>
#include <string>

namespace zedra::plat {

namespace detail {
struct ClockCore;
}

struct HostLink {
    uint32_t size = sizeof(HostLink); // the module refuses a host built otherwise
    detail::ClockCore* clock = nullptr;
    void (*setAdapterSource)(AdapterSource) = nullptr;
    void (*notifyAddressChange)() = nullptr;
    void (*registerDevice)(const std::string&, DeviceFactory) = nullptr;
    void (*unregisterDevice)(const std::string&) = nullptr;
    std::u16string (*plugPcie)(std::shared_ptr<PcieDevice>) = nullptr;
    void (*unplugPcie)(const std::u16string&) = nullptr;
    void (*unplugAllPcie)() = nullptr;
};

// This side's link, as handed to a module.
const HostLink& ownHostLink();
// The host's link while this copy (a module's) is linked to one, else null.
const HostLink* hostLink();
// Links this copy to a host (adopting its clock state for good) or, with
// null, unlinks it before the host's code goes away. Forwarded calls then run
// on this copy's own registries; the clock state stays the host's (it is on
// the heap and outlives the host's code).
void linkToHost(const HostLink* host);

} // namespace zedra::plat
