// The device-node tree of the configuration manager: present instance ids,
// node properties, the parent chain, and disabling and enabling a node.
// Results are configuration-manager codes (CONFIGRET). The process uses one
// tree, chosen by platform/backend/Backends.h: the computer's (udev), or the
// simulated one over the simulated USB bus in a simulated run (ZEDRA_SIM).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zedra::plat {

using DevInst = uint32_t;

enum CfgRet : uint32_t {
    kCrSuccess = 0,
    kCrOutOfMemory = 2,
    kCrInvalidPointer = 3,
    kCrNoSuchDevnode = 13,
    kCrFailure = 19,
    kCrBufferSmall = 26,
    kCrNoSuchValue = 37,
    kCrAccessDenied = 51,
    kCrNotDisableable = 54, // refused: the device is in use
};

enum class DevProp { InstanceId, HardwareIds, FriendlyName, DeviceDesc, Manufacturer, DriverProvider, DriverVersion, DriverDate };

struct DevPropValue {
    std::vector<std::u16string> strings; // one for text, several for a multi-string
    uint64_t fileTime = 0;               // DriverDate: 100 ns units since 1601-01-01
};

// A device came (a USB device, or a video or HID node of one) or went.
enum class DevNodeChange { Arrival, Removal };
using DevNodeNotify = std::function<void(DevNodeChange change, const std::u16string& instanceId)>;

// Reports changes until destroyed. Destroying it waits for a notification in
// progress, so it must not be destroyed from inside one.
class DevNodeWatch {
public:
    virtual ~DevNodeWatch() = default;
};

class DevNodeTree {
public:
    virtual ~DevNodeTree() = default;
    virtual CfgRet presentInstanceIds(std::vector<std::u16string>& out) = 0;
    virtual CfgRet locate(const std::u16string& instanceId, DevInst* node) = 0;
    virtual CfgRet property(DevInst node, DevProp prop, DevPropValue& out) = 0;
    virtual CfgRet parent(DevInst node, DevInst* out) = 0;
    virtual CfgRet disable(DevInst node) = 0;
    virtual CfgRet enable(DevInst node) = 0;
    // Device changes as they happen, notified on a thread of the watch's own;
    // null when this tree cannot report them (the simulated devices' changes
    // come from their control file instead).
    virtual std::unique_ptr<DevNodeWatch> watch(DevNodeNotify) { return nullptr; }
};

DevNodeTree& devNodeTree();
// Replaces the process's tree (tests); null restores the chosen back-end.
void setDevNodeTree(DevNodeTree* tree);

} // namespace zedra::plat
