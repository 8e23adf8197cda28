// The update requests of the simulated USB camera (device side).
#include "sim/usb/SimUpdateArea.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>
#include <cstring>

namespace zedra::sim {

namespace up = usbproto;
using plat::GadgetReply;

SimUpdateArea::SimUpdateArea() : flash_(up::kUpdateFlashBytes, 0xFF), firmware_(up::kUpdateFlashBytes, 0) {}

std::optional<plat::GadgetReply> SimUpdateArea::handle(const plat::UsbSetup& s, uint8_t* d)
{
    const uint32_t len = s.length;
    switch (s.request) {
    case up::kReqFlashWrite:
    case up::kReqFlashRead: {
        if (s.isIn() != (s.request == up::kReqFlashRead)) return GadgetReply::stall();
        const uint32_t addr = s.index;
        const uint32_t n = std::min<uint32_t>(len, uint32_t(flash_.size()) - addr);
        if (s.isIn()) {
            std::memcpy(d, flash_.data() + addr, n);
        } else {
            if (busy_) return GadgetReply::stall(); // writing while erasing
            // Flash bits only go from 1 to 0 until erased.
            for (uint32_t i = 0; i < n; ++i) flash_[addr + i] &= d[i];
        }
        return GadgetReply::ack(n);
    }
    case up::kReqFlashErase: {
        if (!s.isIn() || len < 1) return GadgetReply::stall();
        const uint32_t bytes = std::min<uint32_t>(uint32_t(s.index & 0xFF) * up::kUpdateSectorBytes, uint32_t(flash_.size()));
        std::fill(flash_.begin(), flash_.begin() + bytes, 0xFF);
        busy_ = erasePolls_;
        d[0] = 0;
        return GadgetReply::ack(1);
    }
    case up::kReqFlashBusy:
        if (!s.isIn() || len < 1) return GadgetReply::stall();
        d[0] = busy_ ? 1 : 0;
        if (busy_) --busy_;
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
        const uint32_t at = s.value | (s.isIn() ? uint32_t(s.index) << 16 : 0);
        if (at >= firmware_.size()) return GadgetReply::stall();
        const uint32_t n = std::min<uint32_t>(len, uint32_t(firmware_.size()) - at);
        if (s.isIn()) std::memcpy(d, firmware_.data() + at, n);
        else std::memcpy(firmware_.data() + at, d, n);
        return GadgetReply::ack(n);
    }
    default: return std::nullopt;
    }
}

} // namespace zedra::sim
