// The computer's device-node tree, read through libudev: every USB device and
// the chain above it (hubs, the host controller, the PCI root), with instance
// ids and hardware ids made from sysfs in the configuration manager's forms
// ("USB\VID_0547&PID_3005\2-1.4", "PCI\VEN_8086&DEV_A36D&SUBSYS_...&REV_10"),
// so the device core finds and describes a camera's nodes as it does on
// Windows. Disabling a USB device de-authorises it (sysfs "authorized", which
// only root may write); watch() reports USB, video and HID devices coming
// and going, from a udev monitor on a thread of its own.
#pragma once
#include "platform/devnode/DevNodeTree.h"
#include <memory>

namespace zedra::plat {

class UdevDevNodeTree final : public DevNodeTree {
public:
    UdevDevNodeTree();
    ~UdevDevNodeTree() override;

    CfgRet presentInstanceIds(std::vector<std::u16string>& out) override;
    CfgRet locate(const std::u16string& instanceId, DevInst* node) override;
    CfgRet property(DevInst node, DevProp prop, DevPropValue& out) override;
    CfgRet parent(DevInst node, DevInst* out) override;
    CfgRet disable(DevInst node) override;
    CfgRet enable(DevInst node) override;
    std::unique_ptr<DevNodeWatch> watch(DevNodeNotify notify) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace zedra::plat
