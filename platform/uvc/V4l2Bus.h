// The UVC layer on Linux: video capture devices through V4L2 (the uvcvideo
// driver for USB cameras), listed through udev; platform/backend chooses it
// when ZEDRA_SIM is unset.
#pragma once
#include "platform/uvc/UvcBus.h"
#include <memory>

namespace zedra::plat::uvc {

std::unique_ptr<UvcBus> makeV4l2Bus();

} // namespace zedra::plat::uvc
