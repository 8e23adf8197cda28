// Stand-ins for enumeration, opening, device management and the start-up
// seams of RuntimeSeams.h until those land: no device is found, nothing opens,
// management calls are not implemented.
#include "sdk/api/DeviceManagement.h"
#include "sdk/api/Enumerate.h"
#include "sdk/api/OpenCamera.h"
#include "sdk/api/RuntimeSeams.h"

namespace zedra {

std::vector<DeviceRecordV2> enumerateDevices(EnumForm) { return {}; }
std::vector<DeviceRecordV1> enumerateDevicesV1() { return {}; }

ICam* openCamera(const zwchar*) { return nullptr; }
ICam* openCameraByIndex(uint32_t) { return nullptr; }

int32_t replugDevice(const zwchar* id) { return id ? ZC_E_NOTIMPL : ZC_E_INVALIDARG; }
int32_t enableDevice(const zwchar* id, int32_t) { return id ? ZC_E_NOTIMPL : ZC_E_INVALIDARG; }
HRESULT putDeviceName(const zwchar*, const char*) { return ZC_E_NOTIMPL; }
HRESULT getDeviceName(const zwchar*, char*) { return ZC_E_NOTIMPL; }
std::vector<std::u16string> dumpDeviceStack(const zwchar*) { return {}; }

void usbHandleMapCreate() {}
void usbHandleMapDestroy() {}
void forEachModelRow(const std::function<void(uint64_t, uint32_t&)>&) {}

} // namespace zedra
