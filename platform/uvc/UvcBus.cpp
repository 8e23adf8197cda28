/*
 * Hands out the bus stored by setUvcBus, or the default back-end's while that pointer is null.
 */
#include "platform/uvc/UvcBus.h"
#include "platform/backend/Backends.h"
#include <atomic>

namespace zedra::plat::uvc {

namespace {
std::atomic<UvcBus*> g_bus{nullptr};
}

UvcBus& uvcBus() {
    UvcBus* b = g_bus.load();
    return b ? *b : defaultUvcBus();
}

void setUvcBus(UvcBus* bus) { g_bus.store(bus); }

} // namespace zedra::plat::uvc
