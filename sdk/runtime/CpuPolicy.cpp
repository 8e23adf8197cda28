#include "sdk/runtime/CpuPolicy.h"

#include "platform/power/PowerScheme.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/sync/Event.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace zedra {
namespace {

constexpr uint32_t kFrameMemoryInCamera = 0x2000000; // model flag bit 25
constexpr uint32_t kNoUsageMonitor = 0x1000000;      // model flag bit 24

std::mutex g_mutex;
std::atomic<int32_t> g_running{0};

// The usage monitor's thread and wake-up are never destroyed: for a host that
// exits with a camera running, the unload hook (which ends the monitor) comes
// after the static destructors, and a joinable thread destroyed ends the process.
std::thread& monitor() {
    static std::thread* const t = new std::thread;
    return *t;
}

// Policy 1: the three processor idle settings, AC then DC.
bool g_changed[6] = {};
uint32_t g_saved[6] = {};
plat::Guid g_changedScheme{};

const plat::Guid& subgroup() {
    static const plat::Guid g = plat::guidFromString("{54533251-82BE-4824-96C1-47B60B740D00}");
    return g;
}

const plat::Guid& setting(int i) {
    static const plat::Guid s[3] = {plat::guidFromString("{6C2993B0-8F48-481F-BCC6-00DD2742AA06}"),
                                    plat::guidFromString("{4B92D758-5A24-4851-A470-815D78AEE119}"),
                                    plat::guidFromString("{7B224883-B3CC-4D79-819F-8374152CBE7C}")};
    return s[i % 3];
}

// The first setting is wanted at 0, the other two at 100.
uint32_t target(int i) { return i % 3 == 0 ? 0 : 100; }

bool detailOn() { return traceDebugOn() && traceDetailOn(); }

void writeValue(plat::PowerScheme& ps, const plat::Guid& scheme, int i, uint32_t value) {
    if (i < 3) ps.writeAc(scheme, subgroup(), setting(i), value);
    else ps.writeDc(scheme, subgroup(), setting(i), value);
}

void start_cpu_powrprof() {
    if (detailOn()) trace_printf("%s", "start_cpu_powrprof");
    std::fill(std::begin(g_changed), std::end(g_changed), false);
    plat::PowerScheme* ps = plat::powerScheme();
    if (!ps) return;
    auto scheme = ps->activeScheme();
    if (!scheme) return;
    bool any = false;
    for (int i = 0; i < 6; ++i) {
        auto v = i < 3 ? ps->readAc(*scheme, subgroup(), setting(i)) : ps->readDc(*scheme, subgroup(), setting(i));
        if (v && *v != target(i)) {
            g_changed[i] = any = true;
            g_saved[i] = *v;
        }
    }
    if (!any) return;
    for (int i = 0; i < 6; ++i)
        if (g_changed[i]) writeValue(*ps, *scheme, i, target(i));
    ps->setActive(*scheme);
    g_changedScheme = *scheme;
}

void stop_cpu_powrprof() {
    if (detailOn()) trace_printf("%s", "stop_cpu_powrprof");
    plat::PowerScheme* ps = plat::powerScheme();
    if (!ps || std::none_of(std::begin(g_changed), std::end(g_changed), [](bool b) { return b; })) return;
    for (int i = 0; i < 6; ++i)
        if (g_changed[i]) writeValue(*ps, g_changedScheme, i, g_saved[i]);
    std::fill(std::begin(g_changed), std::end(g_changed), false);
    if (auto active = ps->activeScheme(); active && *active == g_changedScheme) ps->setActive(g_changedScheme);
}

// The monitor samples the system times on a timer: the stop of the last
// camera (or unload) wakes it at once.
constexpr uint32_t kSamplePeriodMs = 50;
plat::Event& monitorWake() {
    static plat::Event* const e = new plat::Event(false, false);
    return *e;
}

void thread_cpu_usage() {
    if (detailOn()) trace_printf("%s: <--", "thread_cpu_usage");
    sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    constexpr size_t kRing = 50;
    std::vector<plat::SystemTimes> ring(kRing);
    size_t taken = 0;
    while (g_running.load() != 0) {
        ring[taken % kRing] = plat::systemTimes().value_or(plat::SystemTimes{});
        ++taken;
        monitorWake().wait(kSamplePeriodMs);
    }
    if (detailOn()) trace_printf("%s: -->", "thread_cpu_usage");
}

void cleanup_cpu_usage() {
    if (detailOn()) trace_printf("%s", "cleanup_cpu_usage");
    if (!monitor().joinable()) return;
    monitorWake().set();
    monitor().join();
    monitorWake().reset();
}

// One camera less (under g_mutex); true when it was the last. A stop without
// its start (or after unload reset the count) leaves the count at zero, so
// the next start still counts as the first.
bool countStop() {
    if (g_running.load() <= 0) return false;
    return g_running.fetch_sub(1) == 1;
}

} // namespace

void cpuPolicySetup() {
    ProcessConfig& cfg = processConfig();
    if (cfg.cpuPolicy == 1 && !plat::powerScheme()) {
        ZTRACE_ERROR("%s: failed to init powrprof, force cpu policy to usage", "InitDll");
        cfg.cpuPolicy = 2;
    }
}

// Unload ends the policy's work whatever cameras still run: the monitor
// stops, and a power scheme changed for them gets its values back (the
// process may never see their stops).
void cpuPolicyShutdown() {
    const uint32_t policy = processConfig().cpuPolicy;
    if (policy != 1 && policy != 2) return;
    std::lock_guard lock(g_mutex);
    g_running = 0;
    if (policy == 1) stop_cpu_powrprof();
    else cleanup_cpu_usage();
}

void cpu_powrprof(int start, uint32_t modelFlags, int32_t cpuLatency) {
    if ((modelFlags & kFrameMemoryInCamera) || cpuLatency < 0) return;
    const uint32_t policy = processConfig().cpuPolicy;
    if (policy == 1) {
        std::lock_guard lock(g_mutex);
        if (start) {
            if (g_running.fetch_add(1) == 0) start_cpu_powrprof();
        } else if (countStop()) {
            stop_cpu_powrprof();
        }
    } else if (policy == 2) {
        if (processConfig().numberOfProcessors < 2 || (modelFlags & kNoUsageMonitor)) return;
        std::lock_guard lock(g_mutex);
        if (start) {
            if (g_running.fetch_add(1) == 0) monitor() = std::thread(thread_cpu_usage);
        } else if (countStop()) {
            cleanup_cpu_usage();
        }
    }
}

int32_t cpuPolicyRunningCameras() { return g_running.load(); }

bool cpuPolicyMonitorRunning() {
    std::lock_guard lock(g_mutex);
    return monitor().joinable();
}

} // namespace zedra
