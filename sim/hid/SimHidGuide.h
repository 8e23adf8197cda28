// The simulated HID guide adapter, from the device's side: it takes guide
// pulses as output reports, answers the state input report while a pulse runs
// (timed on the platform clock), and records every pulse it was sent.
#pragma once
#include "platform/usb/UsbGadget.h"
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zedra::sim {

class SimHidGuide : public plat::UsbGadget {
public:
    struct Pulse {
        uint8_t code = 0; // the report's direction byte as sent (direction + 130)
        uint16_t durationMs = 0;
        bool operator==(const Pulse&) const = default;
    };

    std::vector<Pulse> pulses() const;
    uint32_t stateQueries() const;
    // Fault knob: the adapter stalls every report.
    void setStalled(bool on);

    plat::GadgetReply control(const plat::UsbSetup& setup, uint8_t* data) override;
    std::array<uint8_t, 18> deviceDescriptor() const override;
    int32_t bulkIn(uint8_t, uint8_t*, uint32_t) override { return -1; }
    int32_t bulkOut(uint8_t, const uint8_t*, uint32_t) override { return -1; }

private:
    mutable std::mutex mutex_;
    std::vector<Pulse> pulses_;
    uint64_t runningUntilMs_ = 0;
    uint32_t stateQueries_ = 0;
    bool stalled_ = false;
};

// Plugs an adapter on the simulated bus (listed under the maker's device
// interface class, as its driver installs it); returns the bus port.
int plugHidGuide(std::shared_ptr<SimHidGuide> adapter);

} // namespace zedra::sim
