// Stand-in until the USB transport's frame reader exists: no frame arrives.
#include "sdk/usb/models/FrameRead.h"

namespace zedra {

int32_t usbGrabFrame(CUsb&, uint8_t*, plat::Event*, uint32_t, uint32_t) { return int32_t(0x80004001); }

} // namespace zedra
