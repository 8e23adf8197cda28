// Simulated device-node tree over the simulated USB bus: a fixed chain
// (root, ACPI root complex, host controller, root hub) with one node per
// plugged USB device below it. Disabling a device node takes the device off
// the bus until it is enabled again.
#pragma once
#include "platform/devnode/DevNodeTree.h"
#include <mutex>

namespace zedra::plat {

class SimDevNodeTree : public DevNodeTree {
public:
    CfgRet presentInstanceIds(std::vector<std::u16string>& out) override;
    CfgRet locate(const std::u16string& instanceId, DevInst* node) override;
    CfgRet property(DevInst node, DevProp prop, DevPropValue& out) override;
    CfgRet parent(DevInst node, DevInst* out) override;
    CfgRet disable(DevInst node) override;
    CfgRet enable(DevInst node) override;

    // Device nodes are numbered from here on: node = kDeviceBase + bus port.
    static constexpr DevInst kDeviceBase = 100;
    // Counts of disable and enable calls per node, for tests.
    uint32_t disables(DevInst node) const;
    uint32_t enables(DevInst node) const;
    void resetCounts();
private:
    mutable std::mutex mutex_;
    std::vector<std::pair<DevInst, uint32_t>> disables_, enables_;
};

SimDevNodeTree& simDevNodeTree();

} // namespace zedra::plat
