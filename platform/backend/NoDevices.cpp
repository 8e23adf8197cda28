// Back-ends with no device behind them: what a simulated run gets when its
// simulator cannot be loaded (it must not reach real hardware instead).
#include "platform/backend/RealBackends.h"
#include "platform/devnode/DevNodeTree.h"
#include "platform/usb/UsbBus.h"
#include "platform/uvc/UvcBus.h"

namespace zedra::plat {

namespace {

// Lists nothing and fails each open with a file-not-found error, so callers take their ordinary
// path for an absent device.
class NoUsbBus final : public UsbBus {
public:
    std::vector<std::u16string> interfacePaths(const std::u16string&) override { return {}; }
    bool driverNameExists(const std::u16string&) override { return false; }
    std::shared_ptr<UsbDevice> open(const std::u16string&, uint32_t* error) override {
        // The error pointer is optional; the null return alone also signals failure.
        if (error) *error = kErrFileNotFound;
        return nullptr;
    }
};

class NoDevNodeTree final : public DevNodeTree {
public:
    CfgRet presentInstanceIds(std::vector<std::u16string>& out) override {
        // An empty list counts as success here, and clearing it drops entries left from an earlier
        // call.
        out.clear();
        return kCrSuccess;
    }
    // A null output pointer is reported as such, ahead of the missing node; parent() does the
    // same.
    CfgRet locate(const std::u16string&, DevInst* node) override { return node ? kCrNoSuchDevnode : kCrInvalidPointer; }
    CfgRet property(DevInst, DevProp, DevPropValue& out) override {
        // Reset even on failure, so a reused value cannot carry an old property.
        out = {};
        return kCrNoSuchDevnode;
    }
    CfgRet parent(DevInst, DevInst* out) override { return out ? kCrNoSuchDevnode : kCrInvalidPointer; }
    CfgRet disable(DevInst) override { return kCrNoSuchDevnode; }
    CfgRet enable(DevInst) override { return kCrNoSuchDevnode; }
};

class NoUvcBus final : public uvc::UvcBus {
public:
    std::vector<uvc::UvcDeviceEntry> devices() override { return {}; }
    std::unique_ptr<uvc::UvcCapture> open(const std::string&, uvc::HResult* hr) override {
        if (hr) *hr = uvc::kDeviceGone;
        return nullptr;
    }
};

} // namespace

UsbBus& noUsbBus() {
    // Allocated once and never deleted, so the reference stays valid for code that still runs
    // during static destruction. The tree and UVC bus below are held the same way.
    static NoUsbBus* const bus = new NoUsbBus;
    return *bus;
}

DevNodeTree& noDevNodeTree() {
    static NoDevNodeTree* const tree = new NoDevNodeTree;
    return *tree;
}

uvc::UvcBus& noUvcBus() {
    static NoUvcBus* const bus = new NoUvcBus;
    return *bus;
}

} // namespace zedra::plat
