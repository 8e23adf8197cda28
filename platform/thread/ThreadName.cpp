/*
 * Names the calling thread through pthreads.
 */
#include "platform/thread/ThreadName.h"
#include <pthread.h>
#include <string>

namespace zedra::plat {

void setThreadName(const char* name)
{
    // Linux refuses longer names outright, keeping the old one.
    const std::string cut = std::string(name).substr(0, 15);
    pthread_setname_np(pthread_self(), cut.c_str());
}

} // namespace zedra::plat
