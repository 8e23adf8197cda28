// Process-lifetime stores for the texts of run-time model rows.
#include "sdk/usb/RunTimeRowTexts.h"
#include <deque>
#include <mutex>

namespace zedra {

RunTimeRowTexts& keepRowTexts()
{
    // A deque keeps its elements in place as it grows; never destroyed, as
    // rows may be read while the process ends.
    static auto* stores = new std::deque<RunTimeRowTexts>;
    static std::mutex lock;
    std::lock_guard guard(lock);
    return stores->emplace_back();
}

} // namespace zedra
