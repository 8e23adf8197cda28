#include "sim/SimEnv.h"
#include "platform/usb/UsbHub.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/UsbProtocol.h"
#include "sim/usb/SimUsbCamera.h"
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace zedra::sim {

namespace {

std::mutex g_mutex;
std::map<int, std::shared_ptr<SimUsbCamera>> g_cameras;

std::map<std::string, WordHandler>& handlers() {
    static std::map<std::string, WordHandler> h;
    return h;
}

bool parseRow(const std::string& arg, int& row) {
    auto r = std::from_chars(arg.data(), arg.data() + arg.size(), row);
    return r.ec == std::errc() && r.ptr == arg.data() + arg.size() && row >= 1 && row <= usbproto::kRegisteredRows;
}

void registerBuiltins() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& h = handlers();
        h.emplace("usb", [](const std::string& a) {
            int row;
            return parseRow(a, row) && plugUsb(row, false) > 0;
        });
        h.emplace("usbk", [](const std::string& a) {
            int row;
            return parseRow(a, row) && plugUsb(row, true) > 0;
        });
    });
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

} // namespace

int plugUsb(int row, bool kernel) {
    if (row < 1 || row > usbproto::kRegisteredRows) return 0;
    return plugUsb(std::make_shared<SimUsbCamera>(row), kernel);
}

int plugUsb(std::shared_ptr<SimUsbCamera> camera, bool kernel) {
    plat::UsbDeviceInfo info;
    info.vid = usbproto::kVendorId;
    info.pid = camera->productId();
    info.attach = kernel ? plat::UsbAttach::KernelDriver : plat::UsbAttach::WinUsb;
    // Every USB device offers the generic device class; WinUSB devices also
    // the camera interface class.
    if (!kernel) info.interfaceClasses.push_back(usbproto::kWinUsbClassGuid);
    info.interfaceClasses.push_back(u"{A5DCBF10-6530-11D2-901F-00C04FB951ED}");
    int port = plat::usbHub().plug(camera, info);
    std::lock_guard lock(g_mutex);
    g_cameras[port] = std::move(camera);
    return port;
}

std::shared_ptr<SimUsbCamera> usbCamera(int port) {
    std::lock_guard lock(g_mutex);
    auto it = g_cameras.find(port);
    return it == g_cameras.end() ? nullptr : it->second;
}

void unplug(int port) {
    plat::usbHub().unplug(port);
    std::lock_guard lock(g_mutex);
    g_cameras.erase(port);
}

void unplugAll() {
    plat::usbHub().unplugAll();
    std::lock_guard lock(g_mutex);
    g_cameras.clear();
}

void registerWord(const std::string& prefix, WordHandler handler) {
    registerBuiltins();
    handlers()[prefix] = std::move(handler);
}

int plugFromList(const std::string& text) {
    registerBuiltins();
    int used = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string word = trim(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        pos = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (word.empty()) continue;
        size_t colon = word.find(':');
        std::string prefix = word.substr(0, colon);
        std::string arg = colon == std::string::npos ? std::string() : word.substr(colon + 1);
        auto it = handlers().find(prefix);
        if (it != handlers().end() && it->second(arg)) {
            ++used;
            continue;
        }
        std::fprintf(stderr, "ZEDRA_SIM: ignoring \"%s\"\n", word.c_str());
    }
    return used;
}

void plugFromEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const char* v = std::getenv("ZEDRA_SIM")) plugFromList(v);
    });
}

} // namespace zedra::sim
