#include "platform/usb/UsbOpenProblem.h"
#include <mutex>

namespace zedra::plat {

namespace {
std::mutex g_mutex;
std::string& problem() {
    static std::string* const p = new std::string; // read by threads that may outlive the statics
    return *p;
}
} // namespace

std::string lastUsbOpenProblem() {
    std::lock_guard lock(g_mutex);
    return problem();
}

void setUsbOpenProblem(const std::string& text) {
    std::lock_guard lock(g_mutex);
    problem() = text;
}

} // namespace zedra::plat
