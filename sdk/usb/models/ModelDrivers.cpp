// The factories of the model classes: CCmos, bridge-chip and Sony-sensor drivers.
#include "sdk/usb/ModelFactories.h"
#include "sdk/usb/models/CModel01.h"
#include "sdk/usb/models/CModel02.h"
#include "sdk/usb/models/CModel03.h"
#include "sdk/usb/models/BridgeSensor8.h"
#include "sdk/usb/models/CModel04.h"
#include "sdk/usb/models/CModel08.h"
#include "sdk/usb/models/CModel09.h"
#include "sdk/usb/models/CModel10.h"
#include "sdk/usb/models/CModel11.h"
#include "sdk/usb/models/CModel12.h"
#include "sdk/usb/models/CModel13.h"
#include "sdk/usb/models/CModel14.h"
#include "sdk/usb/models/CModel16.h"
#include "sdk/usb/models/CModel22.h"
#include "sdk/usb/models/CModel23.h"
#include "sdk/usb/models/CModel24.h"
#include "sdk/usb/models/CModel25.h"
#include "sdk/usb/models/ImplUsb.tpp.h"
#include "sdk/usb/models/LinearTables.h"

namespace zedra {

namespace {
// The class and the table accessor are template arguments, so each instantiation is a plain
// function of one signature that a ModelFactory pointer can hold. The result is null when the open
// fails, as createUsbModel has then already closed the object.
template <class M, const uint8_t* (*Linear)()> ICam* make(const char16_t* id, Implcfg* store, const ModelInfoV2* model) {
    return createUsbModel<M>(id, store, model, Linear());
}
// A null table makes ImplUsb::installLinear return at once, so the engine's userLinear stays as it
// was.
const uint8_t* none() { return nullptr; }
} // namespace

// Choosing a factory opens nothing; each call of the returned function builds a new camera object.
// Classes that name the same accessor, such as 1, 12 and 13, end up with the same table pointer,
// so a change to that curve reaches all of them.
ModelFactory modelDriverFactory(int cls) {
    switch (cls) {
    case 1: return &make<CModel01, &linearTable01>;
    case 2: return &make<CModel02, &linearTable02>;
    case 3: return &make<CModel03, &none>; // the bridge-chip models install no table
    case 4: return &make<CModel04, &linearTable04>;
    case 5: return &make<CModel05, &none>;
    case 6: return &make<CModel06, &linearTable04>; // shares the table of CModel04
    case 7: return &make<CModel07, &none>;
    case 8: return &make<CModel08, &linearTable08>;
    case 9: return &make<CModel09, &linearTable09>;
    case 10: return &make<CModel10, &linearTable10>;
    case 11: return &make<CModel11, &none>;
    case 12: return &make<CModel12, &linearTable01>;
    case 13: return &make<CModel13, &linearTable01>;
    case 14: return &make<CModel14, &linearTable14>;
    case 15: return &make<CModel15, &none>;
    case 16: return &make<CModel16, &linearTable16>;
    case 17: return &make<CModel17, &none>;
    case 18: return &make<CModel18, &linearTable16>;
    case 19: return &make<CModel19, &none>;
    case 20: return &make<CModel20, &linearTable16>;
    case 21: return &make<CModel21, &none>;
    case 22: return &make<CModel22, &linearTable09>;
    case 23: return &make<CModel23, &none>;          // no table installed
    case 24: return &make<CModel24, &none>;          // the Sony-sensor models install none
    case 25: return &make<CModel25, &none>;
    case 26: return &make<CModel26, &none>;
    case 27: return &make<CModel27, &none>;
    // A number outside 1 to 27 gives a null pointer, which the caller has to test before calling
    // through it.
    default: return nullptr;
    }
}

} // namespace zedra
