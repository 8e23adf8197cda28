/*
 * Fills the table of functions and clock state that this copy hands to a module, and holds the
 * host's table when this copy is itself the module.
 */
#include "platform/backend/HostLink.h"
#include "platform/net/AddressWatch.h"
#include "platform/time/WaitCore.h"
#include <atomic>

namespace zedra::plat {

namespace {
std::atomic<const HostLink*> g_host{nullptr};
}

const HostLink& ownHostLink() {
    static const HostLink link = [] {
        HostLink l;
        l.clock = &detail::clockCore();
        l.setAdapterSource = &setAdapterSource;
        l.notifyAddressChange = &notifyAddressChange;
        l.registerDevice = &registerDevice;
        l.unregisterDevice = &unregisterDevice;
        l.plugPcie = &plugPcie;
        l.unplugPcie = &unplugPcie;
        l.unplugAllPcie = &unplugAllPcie;
        return l;
    }();
    return link;
}

const HostLink* hostLink() { return g_host.load(); }

void linkToHost(const HostLink* host) {
    // The clock is adopted before the link is published, so whoever sees the host through
    // hostLink() finds its clock in place.
    if (host && host->clock) detail::adoptClockCore(host->clock);
    g_host.store(host);
}

} // namespace zedra::plat
