// The JTAG bridge of a simulated camera with a programmable FPGA, from the
// device's side: while the bridge's programming mode is on, requests 0x31,
// 0x32 and 0x34 shift instructions into the FPGA and read its answers. The
// FPGA answers its IDCODE and status page, takes key blocks, enters and leaves
// programming and keeps every 128-bit data frame it was sent.
#pragma once
#include "platform/usb/UsbGadget.h"
#include <cstdint>
#include <optional>
#include <vector>

namespace zedra::sim {

class SimJtagBridge {
public:
    // The answer to a bridge request, or nothing for another request (0x35 is
    // also seen by the camera's update requests).
    std::optional<plat::GadgetReply> handle(const plat::UsbSetup& s, uint8_t* data);

    // What the host did (read while no request runs).
    const std::vector<uint8_t>& opcodes() const { return opcodes_; }
    const std::vector<uint8_t>& frames() const { return frames_; } // every data frame, in order
    const std::vector<uint8_t>& keys() const { return keys_; }
    uint32_t modeEntries() const { return entries_; }
    bool bridgeOn() const { return on_; }
    int modeSelected() const { return modeSelected_; }
    bool programmed() const { return programmed_; } // left programming after data frames

    // Knobs.
    uint32_t idcode = 0x1F8101CF;
    uint8_t pageByte7 = 0;           // bit 1: block 6 wanted, bit 2: block 7 wanted
    bool refuseProgramming = false;  // the FPGA refuses programming mode
    uint8_t bridgeStatus = 0;        // answered by request 0x34 (0x99: a bridge error)
    uint32_t failFrame = 0;          // a frame request that stalls (1 = the first); 0: none

private:
    bool on_ = false;
    bool programming_ = false;
    bool programmed_ = false;
    int modeSelected_ = -1;
    uint32_t entries_ = 0;
    std::vector<uint8_t> opcodes_, frames_, keys_, pending_;
};

} // namespace zedra::sim
