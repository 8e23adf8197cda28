// Stand-in until the 4:2:2 converter exists.
#include "sdk/usb/FrameConvert.h"

namespace zedra {

void UyvyToBgr24(const void*, void*, int32_t, int32_t) {}

} // namespace zedra
