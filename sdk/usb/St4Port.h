// The stand-alone ST4 guide port (a camera's USB guide port or the HID guide device).
#pragma once
#include <cstdint>

namespace zedra {

// connect 0 closes the open port and answers 1; otherwise opens the first port
// that opens and answers 1, or the HID open's result when none does.
int32_t DllST4Connect(int32_t connect);
void DllST4PlusGuide(uint32_t direction, uint32_t durationMs);
// 1 while a guide pulse runs, else 0 (also with no port open).
int32_t DllST4PlusGuideState();

} // namespace zedra
