// A host that exits with the frame-grabber transports running: their
// managers' threads wait on the platform clock while the process destroys
// its static objects, and the exit must end all the same (it once waited
// for good on a condition being destroyed under its waiters).
#include "../exports/LoadedLibrary.h"
#include "tests/support/ChildExit.h"
#include <zedracam.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using zedra::test::waitForExit;

namespace {

TEST(LibraryLifetime, AHostExitsWhileTheTransportManagersWait) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("ZEDRA_SIM", "pcie:1,gentl", 1);
        void* lib = dlopen(LoadedLibrary::path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!lib) std::_Exit(2);
        auto pci = reinterpret_cast<int32_t (*)(hotplugCallback, void*)>(dlsym(lib, "Zedracam_PciEnable"));
        auto cti = reinterpret_cast<int32_t (*)(hotplugCallback, void*, const zwchar* const*)>(dlsym(lib, "Zedracam_CtiEnable"));
        auto count = reinterpret_cast<uint32_t (*)(DeviceRecordV2*)>(dlsym(lib, "Zedracam_EnumV2"));
        if (!pci || !cti || !count) std::_Exit(3);
        pci(nullptr, nullptr);
        cti(nullptr, nullptr, nullptr);
        // Both cameras listed: each manager has made its pass and waits for the next.
        for (int i = 0; i < 2000 && count(nullptr) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (count(nullptr) < 2) std::_Exit(4);
        std::exit(0); // the library stays until the process ends, as in a host that links it
    }
    const std::optional<int> status = waitForExit(pid, std::chrono::seconds(20));
    ASSERT_TRUE(status) << "the exit did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

} // namespace
