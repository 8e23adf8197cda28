// What start-up and tear-down do with the USB side: the handle map's life and
// the configured block size of every USB row.
#include "sdk/runtime/RuntimeSeams.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbHandleMap.h"

namespace zedra {

void usbHandleMapCreate() { UsbHandleMap::instance(); }

void usbHandleMapDestroy() { UsbHandleMap::instance().clear(); }

void forEachModelRow(const std::function<void(uint64_t flags, uint32_t& blockSize)>& fn) {
    ensureModelsRegistered();
    ModelEntry* rows = modelTable();
    for (uint32_t i = 0; i < kModelRows && rows[i].info.name; ++i)
        if (rows[i].cls) fn(rows[i].info.flag, rows[i].blocksize);
}

} // namespace zedra
