// The simulated UVC bus: capture devices (UvcGadget) are plugged in and out
// at run time, and the host sees them through UvcBus as it would see real
// cameras: device paths with the USB id, friendly names, opened devices that
// report themselves gone once unplugged, and a streaming thread per capture.
#pragma once
#include "platform/uvc/UvcBus.h"
#include "platform/uvc/UvcGadget.h"
#include <memory>
#include <mutex>
#include <vector>

namespace zedra::plat::uvc {

class UvcHub : public UvcBus {
public:
    struct Port {
        int number = 0;
        std::string path;
        std::shared_ptr<UvcGadget> gadget;
    };

    // Plugs a device; returns its port number (its paths stay unique while plugged).
    int plug(std::shared_ptr<UvcGadget> gadget);
    void unplug(int port);
    void unplugAll();
    std::vector<Port> ports() const;
    // The device path a gadget is listed under on a port.
    static std::string devicePath(const UvcGadgetInfo& info, int port);

    std::vector<UvcDeviceEntry> devices() override;
    std::unique_ptr<UvcCapture> open(const std::string& path, HResult* hr) override;

    // Whether the port still holds the device it held when opened.
    bool present(int port, const UvcGadget* gadget) const;

private:
    mutable std::mutex mutex_;
    std::vector<Port> ports_; // guarded by mutex_
    int next_ = 1;
};

UvcHub& uvcHub();

} // namespace zedra::plat::uvc
