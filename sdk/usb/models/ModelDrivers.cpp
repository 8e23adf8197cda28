// The factories of the CCmos model classes of the first group.
#include "sdk/usb/ModelFactories.h"
#include "sdk/usb/models/CModel01.h"
#include "sdk/usb/models/CModel02.h"
#include "sdk/usb/models/CModel04.h"
#include "sdk/usb/models/CModel08.h"
#include "sdk/usb/models/CModel23.h"
#include "sdk/usb/models/ImplUsb.tpp.h"
#include "sdk/usb/models/LinearTables.h"

namespace zedra {

namespace {
template <class M, const uint8_t* (*Linear)()> ICam* make(const char16_t* id, Implcfg* store, const ModelInfoV2* model) {
    return createUsbModel<M>(id, store, model, Linear());
}
const uint8_t* none() { return nullptr; }
} // namespace

ModelFactory modelDriverFactory(int cls) {
    switch (cls) {
    case 1: return &make<CModel01, &linearTable01>;
    case 2: return &make<CModel02, &linearTable02>;
    case 4: return &make<CModel04, &linearTable04>;
    case 6: return &make<CModel06, &linearTable04>; // shares the table of CModel04
    case 8: return &make<CModel08, &linearTable08>;
    case 23: return &make<CModel23, &none>;          // no table installed
    default: return nullptr;
    }
}

} // namespace zedra
