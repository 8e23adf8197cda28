// Process-wide values set at load from the "DllCfg" file and registry values
// and read by the parts of the library that use them.
#pragma once
#include <atomic>
#include <cstdint>

namespace zedra {

struct ProcessConfig {
    // Simulated loss rates of the Ethernet transport, in 1/10000 (0 = none).
    std::atomic<uint16_t> gvspLost{0};
    std::atomic<uint16_t> gvcpLost{0};
};

ProcessConfig& processConfig();

} // namespace zedra
