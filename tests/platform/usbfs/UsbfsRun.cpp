// zedra-usbfs-run: runs a program against a simulated USB camera presented as
// a real one, as umockdev-run does for a recorded device. A umockdev testbed
// holds the camera's sysfs entry and usbfs node (UsbfsBridge answers the
// node's ioctls from the simulated camera); the program runs as a child with
// umockdev's preload and without ZEDRA_SIM, so the camera library and
// Zorvista take their real back-ends (libusb, udev) and find the camera there.
//
//   zedra-usbfs-run [--row N] [--bare] [--no-access] -- program [arguments]
//
// --row N: the model-table row of the camera (default 5).
// --bare: the device's descriptors only, no node behind them: listed, and
//   every open fails.
// --no-access: the node has no permissions and the child runs without root's
//   override of file permissions, as a user without the udev rule.
// The exit status is the program's (128 + the signal when one ended it).
#include "sim/usb/SimUsbCamera.h"
#include "tests/platform/usbfs/UsbfsBridge.h"
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kAddress = 5; // /dev/bus/usb/002/005

pid_t g_child = 0;

void forward(int signal) {
    if (g_child > 0) ::kill(g_child, signal);
}

int usage() {
    std::fprintf(stderr, "usage: zedra-usbfs-run [--row N] [--bare] [--no-access] -- program [arguments]\n");
    return 2;
}

// In the child before exec (raw system calls only): root's override of file
// permissions goes for good, from the bounding set too, so the program
// checks and opens files as an ordinary user would.
void dropPermissionOverride() {
    // Root gets back at exec what its bounding set holds; a user never had it.
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && ::geteuid() == 0) {
            const char message[] = "zedra-usbfs-run: --no-access needs CAP_SETPCAP to drop root's override\n";
            (void)!::write(2, message, sizeof message - 1);
            ::_exit(126);
        }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) ::_exit(126);
    const uint32_t keep = ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    data[0].effective &= keep;
    data[0].permitted &= keep;
    data[0].inheritable &= keep;
    if (::syscall(SYS_capset, &header, data) != 0) ::_exit(126);
}

} // namespace

int main(int argc, char** argv) {
    int row = 5;
    bool bare = false, noAccess = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--row" && i + 1 < argc) row = std::atoi(argv[++i]);
        else if (a == "--bare") bare = true;
        else if (a == "--no-access") noAccess = true;
        else return usage();
    }
    if (i >= argc || row < 1) return usage();

    using zedra::test::UsbfsBridge;
    UsbfsBridge& bridge = UsbfsBridge::instance(); // the testbed: it sets UMOCKDEV_DIR for the child
    // The camera's memory lives in a folder of this run, removed at its end.
    char folder[] = "/tmp/zedra-usbfs-run-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("zedra-usbfs-run: mkdtemp");
        return 1;
    }
    zedra::sim::SimUsbCamera::Options options;
    options.folderBase = folder;
    bridge.plug(kAddress, std::make_shared<zedra::sim::SimUsbCamera>(row, options), !bare);
    if (noAccess) bridge.denyAccess(kAddress);

    // The child's environment, made before the fork: the child of a threaded
    // process may only make system calls until it executes.
    std::vector<std::string> env;
    std::string preload = "libumockdev-preload.so.0";
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("ZEDRA_SIM=", 0) == 0) continue; // the real back-ends
        // A sanitizer's runtime that is preloaded must stay first.
        if (v.rfind("LD_PRELOAD=", 0) == 0) preload = v.substr(11) + ":" + preload;
        else env.push_back(v);
    }
    env.push_back("LD_PRELOAD=" + preload);
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    std::signal(SIGINT, forward);
    std::signal(SIGTERM, forward);
    g_child = ::fork();
    if (g_child < 0) {
        std::perror("zedra-usbfs-run: fork");
        return 1;
    }
    if (g_child == 0) {
        if (noAccess) dropPermissionOverride();
        ::execvpe(argv[i], argv + i, envp.data());
        const char message[] = "zedra-usbfs-run: cannot run the program\n";
        (void)!::write(2, message, sizeof message - 1);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(g_child, &status, 0) < 0)
        if (errno != EINTR) return 1;
    // The bridge thread serves the testbed until the process ends; the
    // testbed's folder goes at exit.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
