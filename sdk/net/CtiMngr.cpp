/*
 * Turns a caller's null-ended array or an environment variable into a list of producer paths,
 * which the constructor keeps; enumeration only takes the lock.
 */
#include "sdk/net/CtiMngr.h"
#include <cstdlib>

namespace zedra {

CtiMngr::CtiMngr(std::vector<std::u16string> producerPaths, HotplugFn fn)
    : paths_(std::move(producerPaths)), hotplug_(std::move(fn)) {}

void CtiMngr::enumerate(std::vector<DeviceRecordV2>&) {
    std::lock_guard lock(mutex_);
}

std::vector<std::u16string> CtiMngr::producerList(const zwchar* const* paths) {
    std::vector<std::u16string> list;
    // An array without entries gives an empty list and does not fall back to the environment.
    if (paths) {
        for (; *paths; ++paths)
            list.emplace_back(*paths);
        return list;
    }
    const char* env = std::getenv("GENICAM_GENTL64_PATH");
    if (!env) return list;
    std::u16string cur;
    for (const char* p = env;; ++p) {
        // The terminator counts as a separator, so the last path is kept; "a::b" gives two paths.
        if (*p == ':' || *p == '\0') {
            if (!cur.empty()) list.push_back(cur);
            cur.clear();
            if (*p == '\0') break;
        } else {
            cur.push_back(static_cast<unsigned char>(*p)); // paths are taken as 8-bit text
        }
    }
    return list;
}

} // namespace zedra
