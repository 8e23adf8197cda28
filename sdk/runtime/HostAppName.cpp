/*
 * Keeps one optional name for the whole process behind a mutex; readers get their own copy, so
 * later changes cannot disturb it.
 */
#include "sdk/runtime/HostAppName.h"
#include <mutex>

namespace zedra {
namespace {

std::mutex g_mutex;
std::optional<std::string> g_name;

} // namespace

void setHostAppName(const char* name) {
    std::lock_guard lock(g_mutex);
    if (name && *name)
        g_name = std::string(name);
    else
        g_name.reset();
}

std::optional<std::string> hostAppName() {
    std::lock_guard lock(g_mutex);
    return g_name;
}

} // namespace zedra
