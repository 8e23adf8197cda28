// The update requests of a simulated USB camera, from the device's side: the
// flash areas for sensor data, firmware and FPGA image (written at an address,
// read back, erased a sector at a time with a busy flag that holds for a few
// polls or a few milliseconds), the serial firmware image moved in 64-byte
// blocks, the update mode and the request that ends an update.
#pragma once
#include "platform/usb/UsbGadget.h"
#include <cstdint>
#include <optional>
#include <vector>

namespace zedra::sim {

class SimUpdateArea {
public:
    enum Area { Sensor, Firmware, Fpga };

    SimUpdateArea();

    // The answer to an update request, or nothing for another request.
    std::optional<plat::GadgetReply> handle(const plat::UsbSetup& s, uint8_t* data);

    // A flash area (erased bytes read 0xFF).
    std::vector<uint8_t>& flash(Area a = Sensor) { return areas_[a]; }
    std::vector<uint8_t>& firmware() { return firmware_; }
    uint16_t updateMode() const { return mode_; }
    uint32_t endRequests() const { return ends_; }
    // Sectors erased so far, in order, as (area, sector).
    const std::vector<std::pair<Area, uint32_t>>& erased() const { return erased_; }
    // An erase keeps the flash busy for this many polls or this much platform
    // time, whichever ends first (0 ms: only polls end it, so a large poll
    // count makes a device that never finishes).
    void setEraseBusy(uint32_t polls, uint32_t ms) { erasePolls_ = polls, eraseMs_ = ms; }
    // Fault knob: the next n flash writes are acknowledged but not stored
    // (a write the flash did not take).
    void dropWrites(uint32_t n) { dropWrites_ = n; }
    // Fault knobs: erases fail (stall) while set; the busy query answers
    // busy whatever the flash does (a device that never finishes).
    void setEraseFails(bool on) { eraseFails_ = on; }
    void setStuckBusy(bool on) { stuck_ = on; }

private:
    std::optional<Area> areaOf(uint16_t value) const;
    bool busy();

    std::vector<uint8_t> areas_[3];
    std::vector<uint8_t> firmware_;
    std::vector<std::pair<Area, uint32_t>> erased_;
    uint16_t mode_ = 0;
    uint32_t ends_ = 0;
    uint32_t erasePolls_ = 2, eraseMs_ = 10;
    uint32_t pollsLeft_ = 0;
    uint64_t busyUntilMs_ = 0;
    uint32_t dropWrites_ = 0;
    bool eraseFails_ = false;
    bool stuck_ = false;
};

} // namespace zedra::sim
