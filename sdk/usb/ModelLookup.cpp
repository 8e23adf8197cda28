// The model queries of the exported interface, over the model table.
#include "sdk/usb/ModelLookup.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

const ModelInfoV2* findModelByProductId(uint16_t productId) {
    const ModelEntry* e = findModelByPid(kMakerVendorId, productId);
    return e ? &e->info : nullptr;
}

const ModelInfoV2* const* registeredModels() {
    ensureModelsRegistered();
    return modelList();
}

} // namespace zedra
