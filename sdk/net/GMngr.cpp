#include "sdk/net/GMngr.h"

namespace zedra {

GMngr::GMngr(HotplugFn fn) : hotplug_(std::move(fn)) {}

int GMngr::start() { return 0; }

bool GMngr::installHotplug(HotplugFn fn) {
    std::lock_guard lock(mutex_);
    if (hotplug_ || !fn) return false;
    hotplug_ = std::move(fn);
    return true;
}

void GMngr::enumerate(std::vector<DeviceRecordV2>&) {
    std::lock_guard lock(mutex_);
}

bool GMngr::holds(const zwchar*) { return false; }

} // namespace zedra
