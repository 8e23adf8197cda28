// PCIe camera manager. No PCIe camera driver exists here, so it finds no
// device and starts no thread; it keeps the hot-plug function.
#pragma once
#include "sdk/net/NetServices.h"
#include <mutex>

namespace zedra {

class PciMngr {
public:
    explicit PciMngr(HotplugFn fn);
    void enumerate(std::vector<DeviceRecordV2>& list);
    size_t deviceCount();

private:
    std::mutex mutex_;
    HotplugFn hotplug_;
};

} // namespace zedra
