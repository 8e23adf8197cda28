// The devices of one kernel subsystem as udev lists them, for the back-ends
// that find their nodes that way (V4L2 capture devices, hidraw).
#pragma once

#include <functional>

struct udev_device;

namespace zedra::plat {

// Calls visit for each device of the subsystem until it returns false; the
// device is released after the call. False when udev is not available.
bool forEachUdevDevice(const char* subsystem, const std::function<bool(udev_device*)>& visit);

} // namespace zedra::plat
