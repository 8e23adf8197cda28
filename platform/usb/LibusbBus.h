// The USB bus on libusb-1.0: the computer's USB devices as interface paths
// ("\\?\usb#vid_vvvv&pid_pppp#<bus>-<ports>#{class}"), opened with their first
// interface claimed, control transfers, asynchronous bulk IN transfers
// completed by one event thread (it runs while a device is open), pipe abort
// and reset, and the device gone once the kernel says so. Linux has no camera
// kernel driver, so no driver name exists.
#pragma once
#include "platform/usb/UsbOpenProblem.h"
#include "platform/usb/UsbBus.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zedra::plat {

// A device the camera interface class lists: vendor id and product id (0: any).
struct UsbId {
    uint16_t vid = 0;
    uint16_t pid = 0;
};

struct LibusbBusConfig {
    // Devices listed under the camera interface class; every device is
    // listed under the generic USB device class.
    std::vector<UsbId> cameraClass;
    // Devices whose kernel driver is detached at open: the camera path wants
    // the device to itself. Others (the guide adapter, held by its HID
    // driver) are never taken from their driver.
    std::vector<UsbId> exclusive;
    std::u16string cameraClassGuid;
    std::u16string deviceClassGuid;
};

class LibusbBus : public UsbBus {
public:
    explicit LibusbBus(LibusbBusConfig config);
    ~LibusbBus() override;

    std::vector<std::u16string> interfacePaths(const std::u16string& classGuid) override;
    bool driverNameExists(const std::u16string& name) override;
    std::shared_ptr<UsbDevice> open(const std::u16string& file, uint32_t* error) override;

    // Why the last open failed, in words for the trace and the user (which
    // node, which permission), or "" when it did not.
    std::string lastOpenProblem() const;

    struct Core; // the context and the event thread; shared with open devices
private:
    std::shared_ptr<Core> core_;
    LibusbBusConfig config_;
};

} // namespace zedra::plat
