// The update requests of the simulated USB camera (device side).
#include "sim/usb/SimUpdateArea.h"
#include "platform/time/Clock.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>
#include <cstring>

namespace zedra::sim {

namespace up = usbproto;
using plat::GadgetReply;

// Emulates the memory a host updates through control requests: a request's value selects a flash
// area, its direction is checked, and the bytes are then read, written or erased. An erase fills
// its sector at once but starts a poll count and a deadline shared by all areas, and flash writes
// stall until one of them runs out, while reads are still answered. The update mode has to be set
// before the main area is addressed, because it decides which area that value means. The serial
// firmware is a separate byte store that needs no erase.
SimUpdateArea::SimUpdateArea() : firmware_(up::kSerialFirmwareBytes, 0)
{
    for (auto& a : areas_) a.assign(up::kUpdateAreaBytes, 0xFF);
}

std::optional<SimUpdateArea::Area> SimUpdateArea::areaOf(uint16_t value) const
{
    if (value == up::kUpdateAreaSensor) return Sensor;
    if (value == up::kUpdateAreaMain) return mode_ == up::kUpdateModeFpga ? Fpga : Firmware;
    return std::nullopt;
}

// Busy until the polls are used up or the erase time has passed.
bool SimUpdateArea::busy()
{
    if (!pollsLeft_) return false;
    // With eraseMs_ at 0 the deadline is ignored and only polling ends the erase.
    if (eraseMs_ && plat::nowMs() >= busyUntilMs_) pollsLeft_ = 0;
    return pollsLeft_ != 0;
}

std::optional<plat::GadgetReply> SimUpdateArea::handle(const plat::UsbSetup& s, uint8_t* d)
{
    const uint32_t len = s.length;
    switch (s.request) {
    case up::kReqFlashWrite:
    case up::kReqFlashRead: {
        const auto area = areaOf(s.value);
        if (s.isIn() != (s.request == up::kReqFlashRead) || !area) return GadgetReply::stall();
        std::vector<uint8_t>& flash = areas_[*area];
        const uint32_t addr = uint32_t(s.index) * up::kUpdateAddressUnit;
        // A transfer crossing the end is cut short, and one starting past it moves 0 bytes; both
        // are still acknowledged.
        const uint32_t n = addr >= flash.size() ? 0 : std::min<uint32_t>(len, uint32_t(flash.size()) - addr);
        if (s.isIn()) {
            std::memcpy(d, flash.data() + addr, n);
        } else {
            if (busy()) return GadgetReply::stall(); // writing while erasing
            if (dropWrites_) {
                --dropWrites_;
                // The full count is acknowledged, so only reading back reveals the loss.
                return GadgetReply::ack(n);
            }
            // Flash bits only go from 1 to 0 until erased.
            for (uint32_t i = 0; i < n; ++i) flash[addr + i] &= d[i];
        }
        return GadgetReply::ack(n);
    }
    case up::kReqFlashErase: {
        const auto area = areaOf(s.value);
        if (!s.isIn() || len < 1 || !area || eraseFails_) return GadgetReply::stall();
        std::vector<uint8_t>& flash = areas_[*area];
        const uint32_t sector = s.index & 0xFF;
        // A sector past the end erases nothing, yet is recorded and starts the busy period.
        const uint32_t at = std::min<uint32_t>(sector * up::kUpdateSectorBytes, uint32_t(flash.size()));
        const uint32_t end = std::min<uint32_t>(at + up::kUpdateSectorBytes, uint32_t(flash.size()));
        std::fill(flash.begin() + at, flash.begin() + end, 0xFF);
        erased_.emplace_back(*area, sector);
        pollsLeft_ = erasePolls_;
        busyUntilMs_ = plat::nowMs() + eraseMs_;
        d[0] = 0;
        return GadgetReply::ack(1);
    }
    case up::kReqFlashBusy:
        if (!s.isIn() || len < 1) return GadgetReply::stall();
        // Answered before counting down: two polls with no time limit give 1, 1, then 0.
        d[0] = busy() || stuck_ ? 1 : 0;
        if (pollsLeft_) --pollsLeft_;
        return GadgetReply::ack(1);
    case up::kReqUpdateMode:
        if (s.isIn()) return GadgetReply::stall();
        mode_ = s.index;
        return GadgetReply::ack(0);
    case up::kReqUpdateFE:
        if (s.isIn()) return GadgetReply::stall();
        ++ends_;
        return GadgetReply::ack(0);
    case up::kReqFirmwareRead:
    case up::kReqFirmwareWrite: {
        if (s.isIn() != (s.request == up::kReqFirmwareRead) || len > up::kFirmwareBlockBytes) return GadgetReply::stall();
        // Only reads take upper address bits from the index.
        const uint32_t at = s.value | (s.isIn() ? uint32_t(s.index) << 16 : 0);
        if (at >= firmware_.size()) return GadgetReply::stall();
        const uint32_t n = std::min<uint32_t>(len, uint32_t(firmware_.size()) - at);
        if (s.isIn()) std::memcpy(d, firmware_.data() + at, n);
        else std::memcpy(firmware_.data() + at, d, n);
        return GadgetReply::ack(n);
    }
    // No value means the request is not an update request, unlike a stall, which refuses one.
    default: return std::nullopt;
    }
}

} // namespace zedra::sim
