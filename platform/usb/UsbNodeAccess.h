// Whether this user may open a USB device's node, for telling a user why a
// listed camera does not open. The node of a device path or camera id
// ("\\?\usb#vid_0547&pid_3005#2-1.4...", the instance being the kernel's
// device name) is found through sysfs; a node the user cannot read and write
// means the udev rule that grants access (kUsbUdevRule) is missing.
#pragma once
#include <string>

namespace zedra::plat {

inline constexpr const char* kUsbUdevRule = "70-zedracam.rules";

// "/dev/bus/usb/BBB/DDD", or "" when the id names no present USB device.
std::string usbNode(const std::u16string& pathOrId);
// The node when this user may not read and write it, else "".
std::string usbNodeWithoutAccess(const std::u16string& pathOrId);

} // namespace zedra::plat
