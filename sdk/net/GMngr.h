// Ethernet camera manager. This form knows no camera yet: it keeps the
// hot-plug function so that discovery can report through it.
#pragma once
#include "sdk/net/NetServices.h"
#include <mutex>

namespace zedra {

class GMngr {
public:
    explicit GMngr(HotplugFn fn);
    int start(); // 0 when the manager runs
    // Installs fn when none is installed yet and fn is set.
    bool installHotplug(HotplugFn fn);
    void enumerate(std::vector<DeviceRecordV2>& list);
    // Whether the manager holds a camera of this id.
    bool holds(const zwchar* id);

private:
    std::mutex mutex_;
    HotplugFn hotplug_;
};

} // namespace zedra
