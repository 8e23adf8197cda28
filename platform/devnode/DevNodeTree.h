// The device-node tree of the configuration manager: present instance ids,
// node properties, the parent chain, and disabling and enabling a node.
// Results are configuration-manager codes (CONFIGRET). The process uses one
// tree: the simulated one, which follows the simulated USB bus.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zedra::plat {

using DevInst = uint32_t;

enum CfgRet : uint32_t {
    kCrSuccess = 0,
    kCrOutOfMemory = 2,
    kCrInvalidPointer = 3,
    kCrNoSuchDevnode = 13,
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

class DevNodeTree {
public:
    virtual ~DevNodeTree() = default;
    virtual CfgRet presentInstanceIds(std::vector<std::u16string>& out) = 0;
    virtual CfgRet locate(const std::u16string& instanceId, DevInst* node) = 0;
    virtual CfgRet property(DevInst node, DevProp prop, DevPropValue& out) = 0;
    virtual CfgRet parent(DevInst node, DevInst* out) = 0;
    virtual CfgRet disable(DevInst node) = 0;
    virtual CfgRet enable(DevInst node) = 0;
};

DevNodeTree& devNodeTree();
// Replaces the process's tree (tests, another back-end); null restores the simulated one.
void setDevNodeTree(DevNodeTree* tree);

} // namespace zedra::plat
