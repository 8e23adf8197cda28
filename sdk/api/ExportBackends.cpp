// Enabling the network, PCIe and GenTL back-ends with a hot-plug callback.
#include "sdk/devices/DeviceManagement.h"
#include "sdk/api/ExportSupport.h"
#include "sdk/net/NetServices.h"
#include <atomic>

namespace {

std::atomic<int32_t> g_pciInitCalls{0};

zedra::HotplugFn gigeHotplug(hotplugCallback fn, void* ctx) {
    // A null callback installs nothing, so that a later call can still install one.
    return fn ? zedra::wrapHotplug(fn, ctx) : zedra::HotplugFn{};
}

} // namespace

ZEDRACAM_API int32_t Zedracam_GigeEnable(hotplugCallback fn, void* ctx) { return zedra::gige_init(gigeHotplug(fn, ctx)); }
ZEDRACAM_API int32_t DllGigeEnable(hotplugCallback fn, void* ctx) { return zedra::gige_init(gigeHotplug(fn, ctx)); }

ZEDRACAM_API int32_t DllInitPci(hotplugCallback fn, void* ctx) {
    // Only the first call of the process creates the manager.
    if (g_pciInitCalls.fetch_add(1) != 0) return 1;
    ZTRACE_DEBUG("%s", "pcicam_init");
    zedra::pcicam_create(zedra::wrapHotplug(fn, ctx));
    return 0;
}

ZEDRACAM_API int32_t Zedracam_PciEnable(hotplugCallback fn, void* ctx) { return DllInitPci(fn, ctx); }

ZEDRACAM_API int32_t DllInitCti(const zwchar* const* producerPaths, hotplugCallback fn, void* ctx) {
    return zedra::cticam_init(producerPaths, zedra::wrapHotplug(fn, ctx));
}

ZEDRACAM_API int32_t Zedracam_CtiEnable(hotplugCallback fn, void* ctx, const zwchar* const* producerPaths) {
    return DllInitCti(producerPaths, fn, ctx);
}
