// Stand-ins until the accessory objects and the lens table exist.
#include "sdk/core/Implcfg.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/LensTable.h"
#include "sdk/usb/ModelFactories.h"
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

} // namespace zedra
