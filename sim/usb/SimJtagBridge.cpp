// The simulated JTAG bridge and FPGA (device side).
#include "sim/usb/SimJtagBridge.h"
#include "sdk/usb/JtagProtocol.h"
#include <algorithm>
#include <cstring>

namespace zedra::sim {

using plat::GadgetReply;

// An instruction and its answer are two requests: a shift leaves the answer in pending_, and a
// later read fetches it.
std::optional<GadgetReply> SimJtagBridge::handle(const plat::UsbSetup& s, uint8_t* d)
{
    if (s.request == jtag::kReqMode && !s.isIn()) {
        on_ = s.index == 1;
        if (on_) ++entries_;
        // Returns nothing although the mode was taken over, so the caller can still offer the
        // request to its other handlers.
        return std::nullopt;
    }
    if (!on_) return std::nullopt;
    switch (s.request) {
    case jtag::kReqStatus:
        if (!s.isIn() || s.length < 1) return GadgetReply::stall();
        d[0] = bridgeStatus;
        return GadgetReply::ack(1);
    case jtag::kReqShift: {
        if (s.isIn() || s.length < 1) return GadgetReply::stall();
        const uint8_t op = d[0];
        const uint8_t* data = d + 1;
        const size_t n = s.length - 1u;
        opcodes_.push_back(op);
        // Without this, a read after an instruction that has no answer would return the previous
        // one's bytes.
        pending_.clear();
        const auto answer = [&](std::initializer_list<uint8_t> bytes) { pending_.assign(bytes); };
        switch (op) {
        case jtag::kIdCode:
            answer({uint8_t(idcode), uint8_t(idcode >> 8), uint8_t(idcode >> 16), uint8_t(idcode >> 24)});
            break;
        case jtag::kStatusPage:
            pending_.assign(16, 0);
            pending_[7] = pageByte7;
            break;
        case jtag::kKeyFirst:
        case jtag::kKeySecond: keys_.insert(keys_.end(), data, data + n); break;
        // Both key opcodes append to one buffer, and the check looks only at its length: 32 bytes
        // answer 0x01, while 48 or none answer 0x02.
        case jtag::kKeyCheck6:
        case jtag::kKeyCheck7: answer({uint8_t(keys_.size() % 32 == 0 && !keys_.empty() ? 0x01 : 0x02)}); break;
        case jtag::kEnterProgramming:
            programming_ = !refuseProgramming;
            answer({uint8_t(refuseProgramming ? 1 : 0), 0, 0, 0});
            break;
        case jtag::kModeSelect: modeSelected_ = n ? data[0] : -1; break;
        case jtag::kFrame: {
            if (!programming_ || n != jtag::kFrameBytes) return GadgetReply::stall();
            // Counts from 1 over the frames kept so far: with two stored, the next is 3. A stalled
            // frame is not stored, so a retry gets the same number and stalls again while
            // failFrame is unchanged.
            const uint32_t index = uint32_t(frames_.size() / jtag::kFrameBytes) + 1;
            if (failFrame && index == failFrame) return GadgetReply::stall();
            frames_.insert(frames_.end(), data, data + n);
            break;
        }
        case jtag::kFrameError: pending_.assign(8, 0xEE); break;
        case jtag::kVerifyState: answer({0, 0}); break;
        case jtag::kLeaveProgramming:
            // Must be worked out before programming_ is cleared on the next line.
            programmed_ = programming_ && !frames_.empty();
            programming_ = false;
            break;
        default: break;
        }
        return GadgetReply::ack(s.length);
    }
    case jtag::kReqRead: {
        if (!s.isIn() || s.length < 1) return GadgetReply::stall();
        std::memset(d, 0, s.length);
        d[0] = 0; // the bridge's status
        // The answer follows the status byte, cut to the length asked for and zero-filled beyond
        // its end. The default IDCODE read with length 5 gives 00 CF 01 81 1F. pending_ is kept,
        // so a repeated read gives the same bytes.
        std::copy_n(pending_.begin(), std::min<size_t>(pending_.size(), s.length - 1u), d + 1);
        return GadgetReply::ack(s.length);
    }
    default: return std::nullopt;
    }
}

} // namespace zedra::sim
