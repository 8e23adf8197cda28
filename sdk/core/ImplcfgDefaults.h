// Process-wide defaults of the per-camera open options (from "DllCfg").
#pragma once
#include <cstdint>

namespace zedra {

struct ImplcfgDefaults {
    bool tempTint = true;
    bool gigeBusy = false;
    bool hflip = false;
    bool vflip = false;
    int32_t ispEnable = 0;
    int32_t cpuLatency = 0;

    // The values the library read at load.
    static ImplcfgDefaults fromProcess();
};

} // namespace zedra
