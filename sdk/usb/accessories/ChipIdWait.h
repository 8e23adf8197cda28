// The open step the LED light source and the firmware updater share: wait up
// to two seconds for the device's chip id to read back as expected.
#pragma once
#include <cstdint>
#include <functional>

namespace zedra {

// read gives the chip id (false: no valid answer). Polls every 100 ms; 0 once
// the id matches (or the maintenance trace bit is set), else 0x8007001F after
// two seconds, traced as a chip-id time-out.
int32_t waitChipId(const std::function<bool(uint16_t*)>& read, uint16_t expected);

} // namespace zedra
