// Scheduling priority of one thread. The camera's threads ask for the four
// levels a Windows thread offers (normal, above normal, highest, time
// critical); here each level is a nice value of the thread's kernel task.
#pragma once
#include <cstdint>

namespace zedra::plat {

// The nice value a level maps to; false for levels outside 0..3, which leave
// the priority alone.
bool niceForLevel(int32_t level, int32_t* nice);

// Sets the priority of the thread with kernel id tid (plat::currentThreadId) to the level. 0 on success or for a level
// outside 0..3 (nothing changes), else the errno of the refusal (EPERM when
// the process may not raise priorities, ESRCH when the thread is gone).
int32_t setThreadPriority(int32_t tid, int32_t level);

// The thread's nice value, or INT32_MIN when it cannot be read.
int32_t threadNice(int32_t tid);

} // namespace zedra::plat
