// The library's background threads against the two ways a host lets it go:
// unloading it, or keeping it until the process exits (as a host that links
// it does). Each case runs in a child process, whose exit status tells. The
// simulator is a module of its own, loaded only in a simulated run and never
// unloaded: its threads outlive the library and must never call into it.
#include "../exports/LoadedLibrary.h"
#include <zedracam.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs body in a forked child that then exits through exit(), so the exit
// handlers and static destructors run; the child's status.
template <class Body>
int inChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        std::exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void enableGige(void* lib) {
    auto enable = reinterpret_cast<int32_t (*)(hotplugCallback, void*)>(dlsym(lib, "Zedracam_GigeEnable"));
    if (!enable || enable(nullptr, nullptr) != 0) std::_Exit(3);
}

std::string modulePath() { return ZEDRA_BIN_DIR "/libzedrasim.so"; }
bool mapped(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr; }

// The process's threads and how often each has gone to sleep and woken.
std::map<int, long> threadWakes() {
    std::map<int, long> out;
    DIR* d = opendir("/proc/self/task");
    while (dirent* e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/status");
        long wakes = -1;
        for (std::string line; std::getline(f, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) wakes = std::stol(line.substr(24));
        out[std::atoi(e->d_name)] = wakes;
    }
    if (d) closedir(d);
    return out;
}

template <class Fn>
Fn sym(void* lib, const char* name) {
    void* p = dlsym(lib, name);
    if (!p) std::_Exit(5);
    return reinterpret_cast<Fn>(p);
}

// A flag the library's threads raise and the child's main thread waits for,
// with a deadline only to fail rather than hang.
struct Signal {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    void raise() {
        std::lock_guard lock(m);
        ++count;
        cv.notify_all();
    }
    template <class Pred>
    bool waitFor(Pred pred) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(60), pred);
    }
};

// Opens a camera of the first device `sim` plugs in the loaded library and,
// when asked, starts it and waits for its frames. `enable` names the
// transport's enable export, if it has one.
void openCamera(void* lib, const char* sim, const char* enable, bool streaming) {
    setenv("ZEDRA_SIM", sim, 1);
    // Never destroyed: the library's threads raise them until the process ends.
    static Signal& plugged = *new Signal;
    static Signal& frames = *new Signal;
    const hotplugCallback onPlug = [](void*) { plugged.raise(); };
    if (enable && std::string(enable) == "Zedracam_CtiEnable") {
        if (sym<int32_t (*)(hotplugCallback, void*, const zwchar* const*)>(lib, enable)(onPlug, nullptr, nullptr) < 0)
            std::_Exit(3);
    } else if (enable && sym<int32_t (*)(hotplugCallback, void*)>(lib, enable)(onPlug, nullptr) < 0) {
        std::_Exit(3);
    }
    auto enumerate = sym<uint32_t (*)(DeviceRecordV2*)>(lib, "Zedracam_EnumV2");
    static DeviceRecordV2 list[ZEDRACAM_MAX_DEVICES];
    // A transport with a probe thread lists its camera once a pass found it.
    if (!plugged.waitFor([&] { return enumerate(list) > 0; }) && enumerate(list) == 0) std::_Exit(6);
    HZedracam h = sym<HZedracam (*)(const zwchar*)>(lib, "Zedracam_Open")(list[0].id);
    if (!h) std::_Exit(7);
    if (streaming) {
        auto start = sym<HRESULT (*)(HZedracam, dataCallbackV2, void*)>(lib, "Zedracam_StartPushModeV2");
        if (start(h, [](const void*, const FrameInfoV2*, int32_t, void*) { frames.raise(); }, nullptr) < 0) std::_Exit(8);
        if (!frames.waitFor([] { return frames.count >= 2; })) std::_Exit(9);
    }
}

// A host that exits (through exit(), as a script's end or a Ctrl+C handler
// does) with a camera still open, while the library stays loaded to the end.
void exitWithCameraOpen(const char* sim, const char* enable, bool streaming) {
    void* lib = dlopen(LoadedLibrary::path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) std::_Exit(2);
    openCamera(lib, sim, enable, streaming);
    std::exit(0); // no Zedracam_Close
}

} // namespace

// The Ethernet manager's threads still run while the process destroys the
// library's static objects; its shutdown comes after them. Without ZEDRA_SIM
// the simulator module is never loaded.
TEST(LibraryLifetime, AHostThatKeepsTheLibraryUntilItExitsEndsCleanly) {
    const int status = inChild([] {
        unsetenv("ZEDRA_SIM"); // the computer's own adapters, as a host has them
        void* lib = dlopen(LoadedLibrary::path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!lib) std::_Exit(2);
        enableGige(lib);
        if (mapped(modulePath())) std::_Exit(5);
        dlclose(lib); // stays: the library ends with the process
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// With the simulated network in use, the library's own threads end at its
// unload; the network's thread, in the simulator module, runs on without the
// library: a thread that still called into it would crash at its next
// wake-up (every 100 ms), so the test waits for a few of them.
TEST(LibraryLifetime, AfterUnloadingTheSimulatorsThreadsRunOnWithoutTheLibrary) {
    const int status = inChild([] {
        setenv("ZEDRA_SIM", "", 1); // the simulated network only, no devices
        // A thread made and ended first: a sanitizer runtime starts its own
        // helper thread with the process's first thread, not with the library's.
        std::thread([] {}).join();
        const std::map<int, long> before = threadWakes();
        void* lib = dlopen(LoadedLibrary::path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) std::_Exit(2);
        enableGige(lib); // the manager's first pass makes the network, before its shutdown ends
        if (!mapped(modulePath())) std::_Exit(5);
        if (dlclose(lib) != 0) std::_Exit(4);
        if (mapped(LoadedLibrary::path())) std::_Exit(6); // really gone, the module not
        if (!mapped(modulePath())) std::_Exit(7);
        // What is left of the threads made since: the module's.
        std::map<int, long> left;
        for (auto [tid, wakes] : threadWakes())
            if (!before.count(tid)) left[tid] = wakes;
        if (left.empty()) std::_Exit(8);
        // The bound only ends a run that is broken.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (bool woken = false; !woken;) {
            if (std::chrono::steady_clock::now() > end) std::_Exit(9);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::map<int, long> now = threadWakes();
            int alive = 0;
            woken = true;
            for (auto [tid, wakes] : left) {
                if (!now.count(tid)) continue; // ended on its own
                ++alive;
                woken = woken && now.at(tid) >= wakes + 3;
            }
            if (alive == 0) std::_Exit(8);
        }
        // Out without exit handlers: the leak checker would count what the
        // unloaded library kept for the life of the process.
        std::_Exit(0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Hosts exit with cameras still open (crashes, Ctrl+C handlers, quick
// scripts): the library's static objects go first, its unload hook after
// them, with the cameras' threads still running.
struct OpenAtExit {
    const char* name;
    const char* sim;
    const char* enable;
    bool streaming;
};
class CamerasOpenAtExit : public ::testing::TestWithParam<OpenAtExit> {};

TEST_P(CamerasOpenAtExit, EndCleanly) {
    const OpenAtExit c = GetParam();
    const int status = inChild([&] { exitWithCameraOpen(c.sim, c.enable, c.streaming); });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

INSTANTIATE_TEST_SUITE_P(LibraryLifetime, CamerasOpenAtExit,
                         ::testing::Values(OpenAtExit{"UsbOpen", "usb:5", nullptr, false},
                                           OpenAtExit{"UsbStreaming", "usb:5", nullptr, true},
                                           OpenAtExit{"KernelDriverStreaming", "usbk:21", nullptr, true},
                                           OpenAtExit{"GentlStreaming", "gentl", "Zedracam_CtiEnable", true},
                                           OpenAtExit{"PcieStreaming", "pcie:2", "Zedracam_PciEnable", true},
                                           OpenAtExit{"GigeStreaming", "gige:3", "Zedracam_GigeEnable", true}),
                         [](const ::testing::TestParamInfo<OpenAtExit>& i) { return std::string(i.param.name); });
