/*
 * Lists one subsystem's devices in a udev context that lives only for the call, handing them to
 * the visitor one by one.
 */
#include "platform/devnode/UdevDevices.h"

#include <libudev.h>

namespace zedra::plat {

bool forEachUdevDevice(const char* subsystem, const std::function<bool(udev_device*)>& visit)
{
    udev* u = udev_new();
    if (!u)
        return false;
    udev_enumerate* en = udev_enumerate_new(u);
    udev_enumerate_add_match_subsystem(en, subsystem);
    udev_enumerate_scan_devices(en);
    udev_list_entry* e;
    udev_list_entry_foreach(e, udev_enumerate_get_list_entry(en))
    {
        udev_device* dev = udev_device_new_from_syspath(u, udev_list_entry_get_name(e));
        // A device unplugged since the scan can no longer be opened and is skipped.
        if (!dev)
            continue;
        const bool more = visit(dev);
        udev_device_unref(dev);
        if (!more)
            break;
    }
    udev_enumerate_unref(en);
    udev_unref(u);
    // A visitor's early stop counts as success too.
    return true;
}

} // namespace zedra::plat
