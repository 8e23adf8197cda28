// The simulated USB bus: devices (UsbGadget) are plugged in and out at run
// time; the host side sees them through UsbBus exactly as it would see real
// hardware: interface paths, driver names, exclusive opens, device-gone.
#pragma once
#include "platform/usb/UsbBus.h"
#include "platform/usb/UsbGadget.h"
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zedra::plat {

class UsbHub : public UsbBus {
public:
    struct Port {
        int number = 0;
        UsbDeviceInfo info;
        std::shared_ptr<UsbGadget> gadget;
        bool present = true;
        uint32_t opens = 0;
        uint32_t generation = 0; // bumped on every unplug / disable
    };

    // Plugs a device; fills the instance text and driver index; returns the port number.
    int plug(std::shared_ptr<UsbGadget> gadget, UsbDeviceInfo info);
    void unplug(int port);
    // Present or absent without losing the port (a disabled device node).
    void setPresent(int port, bool present);
    void unplugAll();
    std::vector<Port> ports() const;

    // Path helpers.
    static std::u16string interfacePath(const UsbDeviceInfo& info, const std::u16string& classGuid);
    static std::u16string driverName(const UsbDeviceInfo& info);

    std::vector<std::u16string> interfacePaths(const std::u16string& classGuid) override;
    bool driverNameExists(const std::u16string& name) override;
    std::shared_ptr<UsbDevice> open(const std::u16string& file, uint32_t* error) override;

    // Internal, for open device files.
    struct Link;
private:
    friend class HubDevice;
    mutable std::mutex mutex_;
    std::vector<Port> ports_;
    int next_ = 1;
    Port* find(int port);
    void closed(int port, uint32_t generation);
};

UsbHub& usbHub();

} // namespace zedra::plat
