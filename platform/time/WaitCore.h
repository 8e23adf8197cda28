// The one lock and condition behind every timed wait of the platform layer, so
// that a manual clock can wake all waiters when it moves. Internal to platform/.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zedra::plat::detail {

std::mutex& waitMutex();
std::condition_variable& waitCondition();
inline constexpr uint64_t kNoDeadline = UINT64_MAX;
// Call with waitMutex() held. Blocks until woken or the deadline (clock ms)
// passes; false once the deadline has passed. Wakes may be spurious.
bool waitUntilLocked(std::unique_lock<std::mutex>& lock, uint64_t deadlineMs);

// The state behind the above and the clock. A module serving a host adopts the
// host's (platform/backend/HostLink.h); null goes back to its own.
struct ClockCore;
ClockCore& clockCore();
void adoptClockCore(ClockCore* core);

} // namespace zedra::plat::detail
