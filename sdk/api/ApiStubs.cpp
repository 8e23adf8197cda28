// Stand-ins for the seams of RuntimeSeams.h until their owners build them.
#include "sdk/api/RuntimeSeams.h"

namespace zedra {

void usbHandleMapCreate() {}
void usbHandleMapDestroy() {}
void forEachModelRow(const std::function<void(uint64_t, uint32_t&)>&) {}
bool gigeManagerShutdown() { return false; }
bool pciManagerShutdown() { return false; }
bool ctiManagerShutdown() { return false; }

} // namespace zedra
