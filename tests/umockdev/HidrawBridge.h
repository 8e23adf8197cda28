// Presents a USB HID gadget (the simulated guide adapter of sim/hid,
// unchanged) as a hidraw node under umockdev, answering as the kernel's HID
// driver would: a write is an output report (SET_REPORT to the device),
// HIDIOCGINPUT an input report (GET_REPORT), HIDIOCGRAWINFO the ids.
#pragma once
#include "platform/usb/UsbGadget.h"
#include "tests/umockdev/UmockdevBed.h"
#include <map>
#include <memory>
#include <string>

namespace zedra::test {

class HidrawBridge {
public:
    struct Plugged {
        std::string devnode; // /dev/hidrawN
        std::string usbPath; // sysfs path of the USB device
        std::string path;    // what the HID layer lists it under
    };
    explicit HidrawBridge(UmockdevBed& bed);
    ~HidrawBridge();
    Plugged plug(std::shared_ptr<plat::UsbGadget> gadget, uint16_t vendorId, uint16_t productId);
    void unplug(const Plugged& p);
    // Every request of the node fails with this errno (0: none does).
    void failWith(const Plugged& p, int error);

    struct Device;

private:
    UmockdevBed& bed_;
    std::map<std::string, std::unique_ptr<Device>> devices_; // the loop thread's
    int next_ = 0;
};

} // namespace zedra::test
