// A copy of a registered model row under a product id of its own that opens
// as the generic camera, which programs no sensor, whatever driver the row
// has. Tests that drive the device core alone plug a simulated device without
// a sensor model under that id, whose frames follow setGeometry.
#pragma once
#include "sdk/core/GenericCamera.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>
#include <mutex>
#include <vector>

namespace zedra {
void registerModelRow(const ModelEntry& filled); // the model table's own registration
}

namespace zedra::test {

inline uint16_t genericPid(int row)
{
    static std::mutex m;
    static std::vector<int> done;
    const uint16_t pid = uint16_t(0x3F00 + row);
    std::lock_guard lock(m);
    if (std::find(done.begin(), done.end(), row) == done.end()) {
        ModelEntry e = *findModelByPid(usbproto::kVendorId, usbproto::kRowPids[size_t(row)][0]);
        e.pid[0] = pid;
        e.pid[1] = e.pid[2] = 0;
        e.factory = &GenericCamera::create;
        registerModelRow(e);
        done.push_back(row);
    }
    return pid;
}

} // namespace zedra::test
