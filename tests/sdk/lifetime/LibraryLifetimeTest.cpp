// The library's background threads against the two ways a host lets it go:
// unloading it, or keeping it until the process exits (as a host that links
// it does). Each case runs in a child process, whose exit status tells.
#include "../exports/LoadedLibrary.h"
#include <zedracam.h>

#include <chrono>
#include <cstdlib>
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

} // namespace

// The Ethernet manager's threads still run while the process destroys the
// library's static objects; its shutdown comes after them.
TEST(LibraryLifetime, AHostThatKeepsTheLibraryUntilItExitsEndsCleanly) {
    const int status = inChild([] {
        unsetenv("ZEDRA_SIM"); // the computer's own adapters, as a host has them
        void* lib = dlopen(LoadedLibrary::path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!lib) std::_Exit(2);
        enableGige(lib);
        dlclose(lib); // stays: the library ends with the process
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// With the simulated network in use, unloading the library ends its thread:
// a thread left behind crashes at its next wake-up (every 100 ms).
TEST(LibraryLifetime, UnloadingLeavesNoSimulatedNetworkThreadBehind) {
    const int status = inChild([] {
        setenv("ZEDRA_SIM", "", 1); // the simulated network only, no devices
        void* lib = dlopen(LoadedLibrary::path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) std::_Exit(2);
        enableGige(lib); // the manager's first pass makes the network, before its shutdown ends
        if (dlclose(lib) != 0) std::_Exit(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // Out without exit handlers: the leak checker would count what the
        // unloaded library kept for the life of the process.
        std::_Exit(0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
