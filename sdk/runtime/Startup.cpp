#include "sdk/runtime/Startup.h"

#include "platform/backend/Backends.h"
#include "platform/cpu/CpuFeatures.h"
#include "platform/module/ModulePath.h"
#include "platform/sysinfo/SystemInfo.h"
#include "sdk/runtime/CpuPolicy.h"
#include "sdk/runtime/DllCfg.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/RuntimeSeams.h"
#include "sdk/runtime/Trace.h"
#include "sdk/runtime/TraceLog.h"

#include <clocale>

namespace zedra {
namespace {

constexpr const char* kVersion = "59.28598.20250529";
constexpr const char* kRaw2Hosts[2] = {"ZvCapture", "ZvCaptureRaw"};

bool allAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 128) return false;
    return true;
}

void writeBanner(const std::string& libraryPath, const std::string& executablePath) {
    if (!libraryPath.empty()) {
        auto lib = plat::splitFileName(libraryPath);
        trace_printf("sdk: %s%s, %s", lib.name.c_str(), lib.ext.c_str(), kVersion);
    }
    if (!executablePath.empty()) {
        auto exe = plat::splitFileName(executablePath);
        if (allAscii(exe.name) && allAscii(exe.ext)) trace_printf("exe: %s%s", exe.name.c_str(), exe.ext.c_str());
    }
    const auto dmi = plat::dmiIdentity();
    if (auto computer = computerText(dmi.manufacturer, dmi.product, dmi.family); !computer.empty())
        trace_printf("computer: %s", computer.c_str());
    if (auto cpu = plat::processorName(); !cpu.empty()) trace_printf("cpu: %s", cpu.c_str());
    trace_printf("cpu: cores = %u, threads = %u", plat::processorCoreCount(), processConfig().numberOfProcessors);
    trace_printf("mem: %s", memoryText(plat::physicalMemoryKiB()).c_str());
    if (auto os = plat::osVersion()) trace_printf("os: linux, %u.%u.%u", os->major, os->minor, os->build);
    trace_printf("arch: x64");
}

// Our image-operation layer picks its code by processor; name the best it can use.
const char* ippLevel(const plat::CpuFeatures& f) {
    if (f.avx512f) return "avx512";
    if (f.avx2) return "avx2";
    if (f.avx) return "avx";
    if (f.sse42) return "sse4.2";
    if (f.sse41) return "sse4.1";
    if (f.ssse3) return "ssee3";
    if (f.sse2) return "sse2";
    return nullptr;
}

} // namespace

std::string memoryText(unsigned long long kib) {
    if (kib >= 1048576 && (kib & 0xFFFFF) == 0) return std::to_string(kib >> 20) + "G";
    return std::to_string(kib / 1024) + "M";
}

std::string computerText(const std::string& maker, const std::string& product, const std::string& family) {
    if (product.empty()) return {};
    std::string text = maker.empty() ? product : maker + " " + product;
    if (!family.empty() && text.find(family) == std::string::npos) text += ", " + family;
    return text;
}

bool isRaw2Host(const std::string& executablePath) {
    const auto exe = plat::splitFileName(executablePath);
    if (exe.name.empty()) return false;
    for (const char* host : kRaw2Hosts)
        if (exe.name == host) return true;
    return false;
}

void runStartup(const std::string& libraryPath, const std::string& executablePath) {
    ProcessConfig& cfg = processConfig();
    cfg.numberOfProcessors = plat::logicalProcessorCount();
    // Wide and multi-byte text follow the user's locale; numbers keep the "C"
    // form so the host's and our own number formatting are not changed.
    std::setlocale(LC_CTYPE, "");
    if (!libraryPath.empty()) traceOpenAutoLog(libraryPath);

    const auto& features = plat::cpuFeatures();
    cfg.simdSsse3 = features.ssse3;
    cfg.simdSse41 = features.sse41;
    cfg.simdAvx2 = features.avx2;
    tracePutPrivateFlag(kTraceIppAllowed | kTraceSimdAllowed, 0);

    writeBanner(libraryPath, executablePath);
    trace_printf("simd: %s", (traceFlags() & kTraceSimdAllowed) ? "true" : "false");
    if (const char* level = ippLevel(features)) trace_printf("ipp: %s", level);

    if (isRaw2Host(executablePath)) cfg.raw2 = true;
    trace_printf("raw2: %s", cfg.raw2 ? "true" : "false");

    readDllCfgFile(plat::siblingWithExtension(libraryPath, "ini"));
    readDllCfgRegistry();
    CfgUsbBlockSize(cfg.usbBlockSize);

    usbHandleMapCreate();

    const uint32_t flags = traceFlags();
    trace_printf("log: %s", (flags & kTraceVerbose) ? "verbose"
                            : (flags & kTraceDebug) ? "debug"
                            : (flags & kTraceError) ? "error"
                                                    : "none");
    cpuPolicySetup();
}

void InitDll() {
    // A simulated run's simulator module is loaded with the library, while the
    // loader is ours anyway: loaded later on a manager's thread, it would wait
    // for the loader's lock, which an unload holds while it joins that thread.
    if (plat::simulationRequested()) plat::simulator();
    runStartup(plat::ownModulePath(), plat::executablePath());
}

void FiniDll() {
    cpuPolicyShutdown();
    usbHandleMapDestroy();
    // The trace line comes after the fact: the seams only report whether a manager existed.
    if (gigeManagerShutdown()) ZTRACE_DEBUG("%s", "gige_fini");
    if (pciManagerShutdown()) ZTRACE_DEBUG("%s", "pcicam_fini");
    if (ctiManagerShutdown()) ZTRACE_DEBUG("%s", "cticam_fini");
    plat::releaseSimulator(); // a simulator module outlives the library
}

} // namespace zedra
