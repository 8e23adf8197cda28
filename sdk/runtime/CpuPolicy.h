// Process-wide CPU policy while cameras stream: 0 off, 1 keep the processor
// out of deep idle states through the power scheme, 2 an idle-priority
// monitor thread that samples the system's processor times on a timer.
#pragma once
#include <cstdint>

namespace zedra {

// Called by start-up after the configuration was read, and by tear-down.
void cpuPolicySetup();
void cpuPolicyShutdown();

// Every camera reports each start (start = 1) and stop (0) of streaming, with
// the low 32 bits of its model flags and its CPU-latency setting.
void cpu_powrprof(int start, uint32_t modelFlags, int32_t cpuLatency);

int32_t cpuPolicyRunningCameras();
bool cpuPolicyMonitorRunning();

} // namespace zedra
