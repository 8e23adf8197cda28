/*
 * Holds the hot-plug function while enumeration adds nothing and the device count stays zero.
 */
#include "sdk/net/PciMngr.h"

namespace zedra {

PciMngr::PciMngr(HotplugFn fn) : hotplug_(std::move(fn)) {}

void PciMngr::enumerate(std::vector<DeviceRecordV2>&) {
    std::lock_guard lock(mutex_);
}

size_t PciMngr::deviceCount() { return 0; }

} // namespace zedra
