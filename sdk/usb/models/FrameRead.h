// The bulk read of one frame, joined to the USB transport's frame reader.
#pragma once
#include <cstdint>

namespace zedra {
namespace plat {
class Event;
}
class CUsb;

inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// Reads one frame of that many bytes: 1 when complete, 0 when the time ran
// out (or stop was signalled), negative on failure.
int32_t usbGrabFrame(CUsb& dev, uint8_t* data, plat::Event* stop, uint32_t bytes, uint32_t timeoutMs);

} // namespace zedra
