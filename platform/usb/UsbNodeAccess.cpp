/*
 * Finds a USB device's /dev node from its path or id through sysfs, and tests whether this user
 * may read and write it.
 */
#include "platform/usb/UsbNodeAccess.h"
#include "platform/usb/UsbText.h"
#include <unistd.h>
#include <cstdio>
#include <fstream>

namespace zedra::plat {

namespace {

// The instance part of "\\?\usb#vid_vvvv&pid_pppp#<instance>[#{class}]"
// when it is a kernel device name ("2-1.4"): anything else could lead the
// sysfs path elsewhere.
std::string instanceOf(const std::u16string& pathOrId) {
    const std::string a = toAscii(lowerAscii(pathOrId));
    if (a.rfind("\\\\?\\usb#vid_", 0) != 0) return {};
    const size_t first = a.find('#', 4);
    const size_t start = first == std::string::npos ? first : a.find('#', first + 1);
    if (start == std::string::npos) return {};
    const size_t end = a.find('#', start + 1);
    const std::string instance = a.substr(start + 1, end == std::string::npos ? end : end - start - 1);
    // Also turns away the bus's fallback instances such as "1-a5", which have no sysfs name.
    if (instance.empty() || instance.find_first_not_of("0123456789-.") != std::string::npos || instance[0] == '.')
        return {};
    return instance;
}

} // namespace

std::string usbNode(const std::u16string& pathOrId) {
    const std::string instance = instanceOf(pathOrId);
    if (instance.empty()) return {};
    const std::string dev = "/sys/bus/usb/devices/" + instance;
    unsigned bus = 0, num = 0;
    std::ifstream(dev + "/busnum") >> bus;
    std::ifstream(dev + "/devnum") >> num;
    // With no such sysfs entry both numbers stay 0; bus 2, device 7 gives "/dev/bus/usb/002/007".
    if (!bus || !num) return {};
    char node[40];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", bus, num);
    return node;
}

std::string usbNodeWithoutAccess(const std::u16string& pathOrId) {
    const std::string node = usbNode(pathOrId);
    // An empty answer can also mean that no node was found, so it does not prove access.
    return !node.empty() && ::access(node.c_str(), R_OK | W_OK) != 0 ? node : std::string();
}

} // namespace zedra::plat
