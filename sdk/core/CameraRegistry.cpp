#include "sdk/core/CameraRegistry.h"
#include "sdk/runtime/RuntimeSeams.h"
#include "sdk/runtime/Trace.h"
#include <mutex>
#include <shared_mutex>
#include <unordered_set>
#include <vector>

namespace zedra {
namespace {

struct Registry {
    std::shared_mutex mutex;
    std::unordered_set<const void*> live;
};

// Never destroyed: an open camera stays reachable (and closable by the unload
// hook) whatever order the process destroys its static objects in.
Registry& registry() {
    static Registry* const r = new Registry;
    return *r;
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

// The unload hook's part: the cameras a host left open are closed as
// Zedracam_Close would, so that none of their threads outlives the library.
void closeOpenCameras() {
    std::vector<const void*> open;
    {
        Registry& r = registry();
        std::unique_lock lock(r.mutex);
        open.assign(r.live.begin(), r.live.end());
        r.live.clear();
    }
    for (const void* h : open) {
        ZTRACE_DEBUG("%s: close %p", "FiniDll", h);
        static_cast<ICam*>(const_cast<void*>(h))->close();
    }
}

} // namespace zedra
