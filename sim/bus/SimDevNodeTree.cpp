/*
 * Answers device-node queries from two sources: a constant table for the machine's fixed nodes and
 * a fresh copy of the hub's port list for the plugged devices. No device state is kept here, so a
 * device node is valid for as long as its port stays in the hub. Queries try the fixed table first
 * and then the ports, while disable and enable become setPresent calls on the hub. The call counts
 * are the only data held here, guarded by mutex_, which is released before the hub is called.
 */
#include "sim/bus/SimDevNodeTree.h"
#include "sim/bus/UsbHub.h"
#include "platform/usb/UsbText.h"
#include <atomic>
#include <cstdio>

namespace zedra::plat {

namespace {

// An empty manufacturer, provider or version means the node has no such property; these three must
// not be null, because property() reads their first character.
struct FixedNode {
    DevInst node;
    DevInst parent; // 0 = none
    const char* instanceId;
    const char* hardwareId;
    const char* friendlyName; // null = none
    const char* description;
    const char* manufacturer;
    const char* provider;
    const char* version;
};

// The chain from the machine's root to the USB root hub the cameras hang on.
constexpr FixedNode kFixed[] = {
    {1, 0, "HTREE\\ROOT\\0", "HTREE\\ROOT", nullptr, "Root", "", "", ""},
    {2, 1, "ACPI\\PNP0A08\\0", "ACPI\\PNP0A08", nullptr, "PCI Express Root Complex", "(Standard system devices)", "Microsoft", "10.0.19041.1"},
    {3, 2, "PCI\\VEN_8086&DEV_A36D&SUBSYS_00000000&REV_10\\3&11583659&0&A0", "PCI\\VEN_8086&DEV_A36D&SUBSYS_00000000&REV_10",
     "USB xHCI Compliant Host Controller", "USB xHCI Compliant Host Controller", "Generic USB xHCI Host Controller", "Microsoft", "10.0.19041.1"},
    {4, 3, "USB\\ROOT_HUB30\\4&2f1c9d0&0&0", "USB\\ROOT_HUB30", nullptr, "USB Root Hub (USB 3.0)", "(Standard USB HUBs)", "Microsoft", "10.0.19041.1"},
};

const FixedNode* fixed(DevInst n) {
    for (auto& f : kFixed)
        if (f.node == n) return &f;
    return nullptr;
}

// Copies the port out, so the result is a snapshot that later hub changes do not touch. Port 7 is
// node 107. Disabled ports are found too, which is what lets enable() reach them.
bool findPort(DevInst node, UsbHub::Port& out) {
    if (node < SimDevNodeTree::kDeviceBase) return false;
    for (auto& p : usbHub().ports())
        if (DevInst(SimDevNodeTree::kDeviceBase + p.number) == node) {
            out = p;
            return true;
        }
    return false;
}

std::string deviceInstanceId(const UsbHub::Port& p) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "USB\\VID_%04X&PID_%04X\\%s", p.info.vid, p.info.pid, p.info.instance.c_str());
    return buf;
}

// The caller holds mutex_, here and in countOf.
void bump(std::vector<std::pair<DevInst, uint32_t>>& v, DevInst n) {
    for (auto& e : v)
        if (e.first == n) {
            ++e.second;
            return;
        }
    v.push_back({n, 1});
}

uint32_t countOf(const std::vector<std::pair<DevInst, uint32_t>>& v, DevInst n) {
    for (auto& e : v)
        if (e.first == n) return e.second;
    return 0;
}

} // namespace

SimDevNodeTree& simDevNodeTree() {
    static SimDevNodeTree tree;
    return tree;
}

CfgRet SimDevNodeTree::presentInstanceIds(std::vector<std::u16string>& out) {
    out.clear();
    for (auto& f : kFixed) out.push_back(toU16(f.instanceId));
    // A disabled device is still present; only an unplugged one is gone.
    for (auto& p : usbHub().ports()) out.push_back(toU16(deviceInstanceId(p)));
    return kCrSuccess;
}

// Ids compare without regard to case. On failure the node is left unwritten.
CfgRet SimDevNodeTree::locate(const std::u16string& id, DevInst* node) {
    if (!node) return kCrInvalidPointer;
    for (auto& f : kFixed)
        if (equalsNoCase(toU16(f.instanceId), id)) {
            *node = f.node;
            return kCrSuccess;
        }
    for (auto& p : usbHub().ports())
        if (equalsNoCase(toU16(deviceInstanceId(p)), id)) {
            *node = kDeviceBase + p.number;
            return kCrSuccess;
        }
    return kCrNoSuchDevnode;
}

CfgRet SimDevNodeTree::property(DevInst node, DevProp prop, DevPropValue& out) {
    out = {};
    // A null text becomes "no such value", so an absent friendly name needs no check of its own.
    auto text = [&](const char* s) {
        if (!s) return kCrNoSuchValue;
        out.strings.push_back(toU16(s));
        return kCrSuccess;
    };
    if (const FixedNode* f = fixed(node)) {
        switch (prop) {
        case DevProp::InstanceId: return text(f->instanceId);
        case DevProp::HardwareIds: return text(f->hardwareId);
        case DevProp::FriendlyName: return text(f->friendlyName);
        case DevProp::DeviceDesc: return text(f->description);
        case DevProp::Manufacturer: return *f->manufacturer ? text(f->manufacturer) : kCrNoSuchValue;
        case DevProp::DriverProvider: return *f->provider ? text(f->provider) : kCrNoSuchValue;
        case DevProp::DriverVersion: return *f->version ? text(f->version) : kCrNoSuchValue;
        case DevProp::DriverDate:
            if (!*f->version) return kCrNoSuchValue;
            // Counted in 100 ns steps from 1601: 13,222,310,400 seconds times 10,000,000.
            out.fileTime = 132223104000000000ull; // 2020-01-01
            return kCrSuccess;
        }
        return kCrNoSuchValue;
    }
    UsbHub::Port p;
    if (!findPort(node, p)) return kCrNoSuchDevnode;
    char hw[64];
    switch (prop) {
    case DevProp::InstanceId: return text(deviceInstanceId(p).c_str());
    // Two ids, the more specific one with the revision first.
    case DevProp::HardwareIds:
        std::snprintf(hw, sizeof hw, "USB\\VID_%04X&PID_%04X&REV_0100", p.info.vid, p.info.pid);
        out.strings.push_back(toU16(hw));
        std::snprintf(hw, sizeof hw, "USB\\VID_%04X&PID_%04X", p.info.vid, p.info.pid);
        out.strings.push_back(toU16(hw));
        return kCrSuccess;
    case DevProp::FriendlyName: return kCrNoSuchValue;
    case DevProp::DeviceDesc: return text(p.info.attach == UsbAttach::KernelDriver ? "Zedra Camera (kernel driver)" : "Zedra Camera");
    case DevProp::Manufacturer: return text("Zedra");
    case DevProp::DriverProvider: return text("Zedra");
    case DevProp::DriverVersion: return text("3.1.0.0");
    case DevProp::DriverDate: out.fileTime = 133473600000000000ull; return kCrSuccess; // 2023-12-18
    }
    return kCrNoSuchValue;
}

// Walking up from port 3 gives 103, 4, 3, 2, 1; the root then answers kCrNoSuchDevnode, which ends
// the walk.
CfgRet SimDevNodeTree::parent(DevInst node, DevInst* out) {
    if (!out) return kCrInvalidPointer;
    if (const FixedNode* f = fixed(node)) {
        if (!f->parent) return kCrNoSuchDevnode;
        *out = f->parent;
        return kCrSuccess;
    }
    UsbHub::Port p;
    // Devices hang directly on the root hub, node 4 of kFixed, so the number below must follow
    // that table.
    if (!findPort(node, p)) return kCrNoSuchDevnode;
    *out = 4;
    return kCrSuccess;
}

// The call is counted even when the device is already disabled. Reads pending on open files have
// failed by the time this returns.
CfgRet SimDevNodeTree::disable(DevInst node) {
    UsbHub::Port p;
    if (!findPort(node, p)) return fixed(node) ? kCrNotDisableable : kCrNoSuchDevnode;
    {
        std::lock_guard lock(mutex_);
        bump(disables_, node);
    }
    usbHub().setPresent(p.number, false);
    return kCrSuccess;
}

// Fixed nodes cannot be disabled, so enabling one succeeds without being counted. A device comes
// back under the same node number, but files opened before the disable stay gone.
CfgRet SimDevNodeTree::enable(DevInst node) {
    UsbHub::Port p;
    if (!findPort(node, p)) return fixed(node) ? kCrSuccess : kCrNoSuchDevnode;
    {
        std::lock_guard lock(mutex_);
        bump(enables_, node);
    }
    usbHub().setPresent(p.number, true);
    return kCrSuccess;
}

uint32_t SimDevNodeTree::disables(DevInst node) const {
    std::lock_guard lock(mutex_);
    return countOf(disables_, node);
}

uint32_t SimDevNodeTree::enables(DevInst node) const {
    std::lock_guard lock(mutex_);
    return countOf(enables_, node);
}

// Clears the counts only; disabled devices stay disabled.
void SimDevNodeTree::resetCounts() {
    std::lock_guard lock(mutex_);
    disables_.clear();
    enables_.clear();
}

} // namespace zedra::plat
