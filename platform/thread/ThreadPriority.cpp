#include "platform/thread/ThreadPriority.h"
#include <cerrno>
#include <climits>
#include <sys/resource.h>

namespace zedra::plat {

bool niceForLevel(int32_t level, int32_t* nice)
{
    // normal, above normal, highest, time critical
    static constexpr int32_t kNice[4] = {0, -5, -10, -20};
    if (level < 0 || level > 3) return false;
    *nice = kNice[level];
    return true;
}

int32_t setThreadPriority(int32_t tid, int32_t level)
{
    int32_t nice = 0;
    if (!niceForLevel(level, &nice) || tid <= 0) return 0;
    // On Linux the "process" of PRIO_PROCESS with a thread id is that thread alone.
    if (::setpriority(PRIO_PROCESS, id_t(tid), nice) != 0) return errno ? errno : EPERM;
    return 0;
}

int32_t threadNice(int32_t tid)
{
    errno = 0;
    const int v = ::getpriority(PRIO_PROCESS, id_t(tid));
    if (v == -1 && errno != 0) return INT32_MIN;
    return v;
}

} // namespace zedra::plat
