// Stand-ins for the model table, lens table, ST4 port, firmware update and the
// 4:2:2 converter until the USB transport lands: empty tables, nothing to drive.
#include "sdk/usb/FirmwareUpdate.h"
#include "sdk/usb/FrameConvert.h"
#include "sdk/usb/LensTable.h"
#include "sdk/usb/ModelLookup.h"
#include "sdk/usb/St4Port.h"

namespace zedra {

const ModelInfoV2* findModelByProductId(uint16_t) { return nullptr; }

const ModelInfoV2* const* registeredModels() {
    static const ModelInfoV2* const none[1] = {nullptr};
    return none;
}

const char* lensNameById(uint16_t) { return nullptr; }

int32_t DllST4Connect(int32_t connect) { return connect ? 0 : 1; }
void DllST4PlusGuide(uint32_t, uint32_t) {}
int32_t DllST4PlusGuideState() { return 0; }

HRESULT updateFirmware(const zwchar*, const zwchar*, progressCallback, void*) { return ZC_E_NOTIMPL; }
HRESULT writeFlashBlock(IUpdate*, bool, uint32_t, const void*, int32_t, int32_t, int32_t) { return ZC_E_NOTIMPL; }

void UyvyToBgr24(const void*, void*, int32_t, int32_t) {}

} // namespace zedra
