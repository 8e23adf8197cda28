#include "sdk/core/CameraRegistry.h"
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace zedra {
namespace {

struct Registry {
    std::shared_mutex mutex;
    std::unordered_set<const void*> live;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

void registerCamera(ICam* cam) {
    if (!cam) return;
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    r.live.insert(cam);
}

bool unregisterCamera(const void* handle) {
    if (!handle) return false;
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    return r.live.erase(handle) != 0;
}

ICam* findCamera(const void* handle) {
    if (!handle) return nullptr;
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    // Only a pointer that was registered is ever converted back and called.
    return r.live.count(handle) ? static_cast<ICam*>(const_cast<void*>(handle)) : nullptr;
}

} // namespace zedra
