// The update requests of a simulated USB camera, from the device's side: a
// small flash (written at an address, read back, erased in sectors from
// address 0 with a busy flag that holds for a few polls), the firmware image
// moved in 64-byte blocks, the update mode and the request that ends an update.
#pragma once
#include "platform/usb/UsbGadget.h"
#include <cstdint>
#include <optional>
#include <vector>

namespace zedra::sim {

class SimUpdateArea {
public:
    SimUpdateArea();

    // The answer to an update request, or nothing for another request.
    std::optional<plat::GadgetReply> handle(const plat::UsbSetup& s, uint8_t* data);

    std::vector<uint8_t>& flash() { return flash_; }
    std::vector<uint8_t>& firmware() { return firmware_; }
    uint16_t updateMode() const { return mode_; }
    uint32_t endRequests() const { return ends_; }
    // Busy polls an erase answers before it is done; a large number keeps
    // the flash busy (a device that never finishes).
    void setErasePolls(uint32_t n) { erasePolls_ = n; }

private:
    std::vector<uint8_t> flash_, firmware_;
    uint16_t mode_ = 0;
    uint32_t ends_ = 0;
    uint32_t erasePolls_ = 2, busy_ = 0;
};

} // namespace zedra::sim
