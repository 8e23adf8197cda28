// Process-wide trace log: one flag word decides what is written; lines go to
// the trace file or, when none is open, to the debug output sink.
#pragma once
#include <atomic>
#include <cstdint>

namespace zedra {

enum TraceFlag : uint32_t {
    kTraceError = 0x100,
    kTraceDebug = 0x200,
    kTraceDefect = 0x400,
    kTraceGigeDebug = 0x800,
    kTraceLut = 0x1000,
    kTraceIppAllowed = 0x2000,
    kTraceSimdAllowed = 0x4000,
    kTraceVerbose = 0x8000,
    kTraceDetail = 0x10000,
    kTraceWallClock = 0x20000,
    kTraceGenTLDump = 0x40000,
    kTraceMaintenance = 0x80000,
};

extern std::atomic<uint32_t> g_traceFlags;

inline uint32_t traceFlags() { return g_traceFlags.load(std::memory_order_relaxed); }
inline bool traceErrorOn() { return traceFlags() & 0x8300; }
inline bool traceDebugOn() { return traceFlags() & 0x8200; }
inline bool traceVerboseOn() { return traceFlags() & 0x8000; }
inline bool traceDetailOn() { return traceFlags() & kTraceDetail; }

// Writes one line; callers test the level first so a disabled line costs one load.
void trace_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Writes the API-call line "Zedracam_xxx: arg = (...)" for trace name "Orvocam_xxx".
void trace_api(const char* traceName, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Trace control behind the exports Zedracam_log_File, Zedracam_log_Level,
// DllputPrivateFlag and DllgetPrivateFlag.
int32_t traceOpenFile(const char16_t* path);
int32_t traceSetLevel(int level);
void tracePutPrivateFlag(uint32_t set, uint32_t clear);
uint32_t traceGetPrivateFlag();

} // namespace zedra

#define ZTRACE_ERROR(...) do { if (::zedra::traceErrorOn()) ::zedra::trace_printf(__VA_ARGS__); } while (0)
#define ZTRACE_DEBUG(...) do { if (::zedra::traceDebugOn()) ::zedra::trace_printf(__VA_ARGS__); } while (0)
#define ZTRACE_VERBOSE(...) do { if (::zedra::traceVerboseOn()) ::zedra::trace_printf(__VA_ARGS__); } while (0)
#define ZTRACE_DETAIL(...) do { if (::zedra::traceDetailOn()) ::zedra::trace_printf(__VA_ARGS__); } while (0)
