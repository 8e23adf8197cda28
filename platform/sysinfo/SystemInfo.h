// Facts about the computer for the start-up banner and the CPU policy.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zedra::plat {

uint32_t logicalProcessorCount();
// Physical cores (distinct package/core pairs); 0 when the topology is unreadable.
uint32_t processorCoreCount();
// Installed memory in KiB; 0 when unknown.
uint64_t physicalMemoryKiB();
std::string processorName();
uint32_t currentThreadId();

struct OsVersion {
    uint32_t major = 0, minor = 0, build = 0;
};
std::optional<OsVersion> osVersion();

// Computer maker, model and family from the firmware's DMI table (empty when absent).
struct DmiIdentity {
    std::string manufacturer, product, family;
};
DmiIdentity dmiIdentity();

// Accumulated processor times of the whole system (like GetSystemTimes:
// kernel time includes idle time), in clock ticks.
struct SystemTimes {
    uint64_t kernel = 0, user = 0, idle = 0;
};
std::optional<SystemTimes> systemTimes();

} // namespace zedra::plat
