// Loads the camera library the way a host program does and lists its cameras:
// display name, camera id and model name of every enumerated device. With
// --net it first starts the Ethernet back end and waits for a discovery pass,
// with --pcie the PCIe back end and its first probe, with --gentl the GenTL
// back end (GENICAM_GENTL64_PATH) and its first scan. Each USB camera is
// opened once: one that cannot be is named with the reason, so a missing
// udev rule shows instead of an empty list.
#include "platform/usb/UsbNodeAccess.h"
#include <zedracam.h>
#include <dlfcn.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const zwchar* s, size_t max) {
    std::string out;
    for (size_t i = 0; s && i < max && s[i]; ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < max && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::mutex g_mutex;
std::condition_variable g_found;
bool g_changed = false;

void onHotplug(void*) {
    std::lock_guard lock(g_mutex);
    g_changed = true;
    g_found.notify_all();
}

// Why a listed USB camera does not open, in words a user can act on.
std::string whyNotOpened(const zwchar* id) {
    const std::u16string path(id, std::find(id, id + 64, zwchar(0)));
    if (const std::string node = zedra::plat::usbNodeWithoutAccess(path); !node.empty())
        return "no permission on " + node + ": the udev rule " + zedra::plat::kUsbUdevRule +
               " is not installed; install it (packaging/udev) and plug the camera in again";
    return "in use by another program, or it does not answer (the library's trace says more)";
}

} // namespace

int main(int argc, char** argv) {
    const bool net = argc > 1 && std::strcmp(argv[1], "--net") == 0;
    const bool gentl = argc > 1 && std::strcmp(argv[1], "--gentl") == 0;
    std::string dir = argv[0];
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    void* lib = dlopen((dir + "libzedracam.so").c_str(), RTLD_NOW);
    if (!lib) {
        std::fprintf(stderr, "cannot load libzedracam.so: %s\n", dlerror());
        return 1;
    }
    using EnumFn = uint32_t (*)(DeviceRecordV2*);
    auto enumV2 = reinterpret_cast<EnumFn>(dlsym(lib, "Zedracam_EnumV2"));
    if (!enumV2) {
        std::fprintf(stderr, "libzedracam.so lacks Zedracam_EnumV2\n");
        return 1;
    }
    if (net) {
        // Cameras answer the first discovery broadcast, a second after the start.
        using GigeFn = int32_t (*)(hotplugCallback, void*);
        if (auto gige = reinterpret_cast<GigeFn>(dlsym(lib, "Zedracam_GigeEnable"))) {
            gige(&onHotplug, nullptr);
            std::unique_lock lock(g_mutex);
            g_found.wait_for(lock, std::chrono::milliseconds(1600), [] { return g_changed; });
            g_found.wait_for(lock, std::chrono::milliseconds(100)); // the others of the same pass
        }
    }
    if (gentl) {
        // The producers' cameras are listed from the first scan on, 3 s after the start.
        using CtiFn = int32_t (*)(hotplugCallback, void*, const zwchar* const*);
        if (auto cti = reinterpret_cast<CtiFn>(dlsym(lib, "Zedracam_CtiEnable"))) {
            if (cti(&onHotplug, nullptr, nullptr) > 0) {
                std::unique_lock lock(g_mutex);
                g_found.wait_for(lock, std::chrono::milliseconds(4000), [] { return g_changed; });
            }
        }
    }
    if (argc > 1 && std::strcmp(argv[1], "--pcie") == 0) {
        // Boards answer the manager's first probe, 3 seconds after the start.
        using PciFn = int32_t (*)(hotplugCallback, void*);
        if (auto pci = reinterpret_cast<PciFn>(dlsym(lib, "Zedracam_PciEnable"))) {
            pci(&onHotplug, nullptr);
            std::unique_lock lock(g_mutex);
            g_found.wait_for(lock, std::chrono::milliseconds(3500), [] { return g_changed; });
        }
    }
    auto openFn = reinterpret_cast<HZedracam (*)(const zwchar*)>(dlsym(lib, "Zedracam_Open"));
    auto closeFn = reinterpret_cast<void (*)(HZedracam)>(dlsym(lib, "Zedracam_Close"));
    std::vector<DeviceRecordV2> list(ZEDRACAM_MAX_DEVICES);
    uint32_t n = enumV2(list.data());
    if (n == 0) std::printf("no camera found\n");
    for (uint32_t i = 0; i < n && i < list.size(); ++i) {
        const DeviceRecordV2& d = list[i];
        std::string model = d.model ? utf8(d.model->name, 256) : std::string("(unknown)");
        const std::string id = utf8(d.id, 64);
        std::printf("%u: %s\n   id: %s\n   model: %s\n", i, utf8(d.displayname, 64).c_str(), id.c_str(), model.c_str());
        if (openFn && closeFn && id.rfind("\\\\?\\usb#", 0) == 0) {
            if (HZedracam h = openFn(d.id)) closeFn(h);
            else std::printf("   cannot be opened: %s\n", whyNotOpened(d.id).c_str());
        }
    }
    dlclose(lib);
    return 0;
}
