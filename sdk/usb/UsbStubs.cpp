// Stand-ins until the accessory objects, lens table,
// ST4 port and firmware update exist.
#include "sdk/core/Implcfg.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/FirmwareUpdate.h"
#include "sdk/usb/LensTable.h"
#include "sdk/usb/ModelFactories.h"
#include "sdk/usb/St4Port.h"
#include <cstddef>

namespace zedra {

// The accessory factories build nothing, so opening an accessory gives no handle.
// A factory owns the store it is given, so it frees it.
namespace {
ICam* noCamera(const char16_t*, Implcfg* store, const ModelInfoV2*)
{
    delete store;
    return nullptr;
}
} // namespace

ModelFactory accessoryFactory(int) { return noCamera; }

const char* lensNameById(uint16_t) { return nullptr; }

int32_t DllST4Connect(int32_t connect) { return connect ? 0 : 1; }
void DllST4PlusGuide(uint32_t, uint32_t) {}
int32_t DllST4PlusGuideState() { return 0; }

HRESULT updateFirmware(const zwchar*, const zwchar*, progressCallback, void*) { return ZC_E_NOTIMPL; }
HRESULT writeFlashBlock(IUpdate*, bool, uint32_t, const void*, int32_t, int32_t, int32_t) { return ZC_E_NOTIMPL; }

} // namespace zedra
