/*
 * Copies the open options from the process configuration into a fresh value, so later edits to the
 * copy leave the source alone.
 */
#include "sdk/core/ImplcfgDefaults.h"

#include "sdk/runtime/ProcessConfig.h"

namespace zedra {

ImplcfgDefaults ImplcfgDefaults::fromProcess()
{
    const ProcessConfig& p = processConfig();
    ImplcfgDefaults d;
    d.tempTint = p.tempTint;
    d.gigeBusy = p.gigeBusy;
    d.hflip = p.hFlip;
    d.vflip = p.vFlip;
    d.ispEnable = p.ispEnable;
    d.cpuLatency = p.cpuLatency;
    return d;
}

} // namespace zedra
