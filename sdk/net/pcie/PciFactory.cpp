// Building a PCIe camera's object from its open id.
#include "platform/text/TextCodec.h"
#include "sdk/core/Implcfg.h"
#include "sdk/net/NetServices.h"
#include "sdk/net/genicam/TLCamXml.h"
#include "sdk/net/pcie/PciCam.h"
#include "sdk/net/pcie/PciImpl.h"
#include "sdk/net/pcie/PciMngr.h"
#include "sdk/runtime/Trace.h"

namespace zedra {

ICam* new_pcicam(const zwchar* id, const zwchar* options)
{
    const std::shared_ptr<PciMngr> mngr = pciManager();
    if (!mngr || !id) return nullptr;
    std::shared_ptr<PciCam> cam = mngr->find(plat::utf16ToUtf8(id));
    if (!cam) return nullptr;
    const ModelInfoV2* model = cam->model();
    const std::u16string name = model->name;
    ZTRACE_DEBUG("%s: sn = %s, model = %ls", "new_pcicam", cam->desc()->deviceId.c_str(),
                 std::wstring(name.begin(), name.end()).c_str());
    auto* store = new Implcfg(model->name, options ? options : u"");
    auto* obj = new ImplPci(std::move(cam), model, store);
    obj->FirstOpen();
    // The device's part of the first open: pixel format, binning and region written to the camera.
    if (obj->devicePart()->openStatus >= 0) static_cast<PciImpl*>(obj)->put_CLCameraType(0);
    ZTRACE_DEBUG("%s: h = %p", "new_pcicam", static_cast<void*>(static_cast<ICam*>(obj)));
    if (obj->devicePart()->openStatus < 0) {
        // A board another user holds gives no handle.
        static_cast<ICam*>(obj)->close();
        return nullptr;
    }
    return static_cast<ICam*>(obj);
}

} // namespace zedra
