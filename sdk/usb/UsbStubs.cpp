// Stand-ins until the ST4 port, firmware update and the 4:2:2 converter exist.
#include "sdk/core/Implcfg.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/FirmwareUpdate.h"
#include "sdk/usb/FrameConvert.h"
#include "sdk/usb/ModelFactories.h"
#include "sdk/usb/St4Port.h"
#include <cstddef>

namespace zedra {

int32_t DllST4Connect(int32_t connect) { return connect ? 0 : 1; }
void DllST4PlusGuide(uint32_t, uint32_t) {}
int32_t DllST4PlusGuideState() { return 0; }

HRESULT updateFirmware(const zwchar*, const zwchar*, progressCallback, void*) { return ZC_E_NOTIMPL; }
HRESULT writeFlashBlock(IUpdate*, bool, uint32_t, const void*, int32_t, int32_t, int32_t) { return ZC_E_NOTIMPL; }

void UyvyToBgr24(const void*, void*, int32_t, int32_t) {}

} // namespace zedra
