/*
 * Answers questions about the machine from the kernel's sysfs and proc text files and from system
 * calls. Nothing is cached: each call reads its source again, so the functions share no state and
 * can run in any order. A source that cannot be read gives a fallback value or nullopt rather than
 * an exception.
 */
#include "platform/sysinfo/SystemInfo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>

namespace zedra::plat {
namespace {

// Gives an empty string for a missing file and for a blank line alike; callers take either as "not
// available".
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

} // namespace

uint32_t logicalProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure; one processor is then assumed, so callers never see 0.
    return n > 0 ? static_cast<uint32_t>(n) : 1;
}

uint32_t processorCoreCount() {
    std::set<std::pair<std::string, std::string>> cores;
    for (uint32_t cpu = 0; cpu < 4096; ++cpu) {
        std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        std::string core = firstLine(base + "core_id");
        if (core.empty()) {
            if (cpu >= logicalProcessorCount()) break;
            continue; // an offline processor has no topology
        }
        // Hardware threads of one core report the same pair, so the set keeps one entry. The
        // package id is needed because core ids repeat between packages: two packages with cores 0
        // and 1 give four entries.
        cores.emplace(firstLine(base + "physical_package_id"), core);
    }
    return static_cast<uint32_t>(cores.size());
}

// Installed memory: the online memory blocks (what the firmware hands over),
// else the total the kernel manages, which leaves out reserved areas.
uint64_t physicalMemoryKiB() {
    const std::string blocks = "/sys/devices/system/memory/";
    const std::string blockSize = firstLine(blocks + "block_size_bytes");
    if (!blockSize.empty()) {
        // The size is hexadecimal text without a prefix. For example, "8000000" is 128 MiB, and 64
        // online blocks of it give 8388608 KiB.
        uint64_t size = std::strtoull(blockSize.c_str(), nullptr, 16), online = 0;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(blocks, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.rfind("memory", 0) == 0 && firstLine(it->path().string() + "/online") == "1") ++online;
        }
        if (online) return online * size / 1024;
    }
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t kib = 0;
    while (in >> key >> kib) {
        if (key == "MemTotal:") return kib;
        // Skips the unit after the number, so the next read starts at the next line's key.
        in.ignore(256, '\n');
    }
    return 0;
}

std::string processorName() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) {
            size_t colon = line.find(':');
            if (colon == std::string::npos) break;
            size_t start = line.find_first_not_of(" \t", colon + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return {};
}

uint32_t currentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

std::optional<OsVersion> osVersion() {
    utsname u{};
    if (uname(&u) != 0) return std::nullopt;
    OsVersion v;
    // Major and minor are required, while build stays 0 when absent. "6.8.0-45-generic" gives 6,
    // 8, 0, as parsing stops at the dash.
    if (std::sscanf(u.release, "%u.%u.%u", &v.major, &v.minor, &v.build) < 2) return std::nullopt;
    return v;
}

DmiIdentity dmiIdentity() {
    const std::string dir = "/sys/class/dmi/id/";
    return {firstLine(dir + "sys_vendor"), firstLine(dir + "product_name"), firstLine(dir + "product_family")};
}

std::optional<SystemTimes> systemTimes() {
    std::ifstream in("/proc/stat");
    std::string cpu;
    uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    if (!(in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq) || cpu != "cpu") return std::nullopt;
    SystemTimes t;
    t.idle = idle + iowait;
    t.user = user + nice;
    // Idle time is added in, so busy time is kernel + user - idle. With user 100, system 50, idle
    // 800, iowait 40, irq 5 and softirq 5, kernel is 900 and idle 840, which leaves 160 busy.
    t.kernel = system + irq + softirq + t.idle;
    return t;
}

} // namespace zedra::plat
